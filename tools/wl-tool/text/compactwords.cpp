#include "compactwords.h"

#include <algorithm>

namespace wl {

void CompactWords::Add(const std::string& hanzi, const std::string& pinyin, int hanzi8, int pinyin8)
{
    m_entries.push_back({static_cast<uint32_t>(m_bytes.size()), static_cast<uint16_t>(hanzi.size()),
                         static_cast<uint16_t>(pinyin.size()), static_cast<uint16_t>(hanzi8),
                         static_cast<uint16_t>(pinyin8)});
    m_bytes += hanzi;
    m_bytes += pinyin;
}

void CompactWords::AppendWorkLine(size_t i, int frequency, std::string& out) const
{
    out.append(Hanzi(i).substr(0, m_entries[i].hanzi8));
    out += "  ";
    out.append(Pinyin(i).substr(0, m_entries[i].pinyin8));
    out += "  ";
    out += std::to_string(frequency);
    out += '\n';
}

const std::vector<uint32_t>& CompactWords::GroupedOrder() const
{
    if (m_order.size() == Size())
        return m_order;
    m_order.resize(Size());
    for (uint32_t i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    std::sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
        const int c = Hanzi(a).compare(Hanzi(b));
        return c < 0 || (c == 0 && a < b);
    });
    return m_order;
}

bool CompactWords::ContainsHanzi(std::string_view hanzi) const
{
    const std::vector<uint32_t>& order = GroupedOrder();
    const auto it = std::lower_bound(order.begin(), order.end(), hanzi,
                                     [this](uint32_t i, std::string_view h) { return Hanzi(i) < h; });
    return it != order.end() && Hanzi(*it) == hanzi;
}

std::vector<bool> CompactWords::KeptWords(const std::vector<std::pair<std::string, std::string>>& stored) const
{
    std::vector<bool> kept(Size(), false);
    const std::vector<uint32_t>& order = GroupedOrder();
    std::vector<std::string_view> readings;
    for (size_t start = 0; start < order.size();) {
        const std::string_view hanzi = Hanzi(order[start]);
        size_t end = start + 1;
        while (end < order.size() && Hanzi(order[end]) == hanzi)
            ++end;
        readings.clear();
        auto from = std::lower_bound(stored.begin(), stored.end(), hanzi,
                                     [](const std::pair<std::string, std::string>& s, std::string_view h) {
                                         return std::string_view(s.first) < h;
                                     });
        for (; from != stored.end() && from->first == hanzi; ++from)
            readings.push_back(from->second);
        for (size_t k = start; k < end; ++k) {
            const std::string_view pinyin = Pinyin(order[k]);
            const bool known = std::any_of(readings.begin(), readings.end(), [pinyin](std::string_view reading) {
                return pinyin.substr(0, reading.size()) == reading;
            });
            if (!known) {
                readings.push_back(pinyin);
                kept[order[k]] = true;
            }
        }
        start = end;
    }
    return kept;
}

}  // namespace wl
