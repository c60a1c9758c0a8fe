#include "compactwords.h"

#include <algorithm>
#include <functional>

namespace wl {

void CompactWords::Add(const std::string& hanzi, const std::string& pinyin, int hanzi8, int pinyin8,
                       int32_t frequency)
{
    m_entries.push_back({static_cast<uint32_t>(m_bytes.size()), static_cast<uint16_t>(hanzi.size()),
                         static_cast<uint16_t>(pinyin.size()), static_cast<uint16_t>(hanzi8),
                         static_cast<uint16_t>(pinyin8), frequency});
    m_bytes += hanzi;
    m_bytes += pinyin;
}

void CompactWords::AppendWorkLine(size_t i, int frequency, std::string& out) const
{
    out.append(Hanzi(i).substr(0, m_entries[i].hanzi8));
    out += "  ";
    out.append(Pinyin(i).substr(0, m_entries[i].pinyin8));
    out += "  ";
    out += std::to_string(m_entries[i].frequency > 0 ? m_entries[i].frequency : frequency);
    out += '\n';
}

void CompactWords::Group() const
{
    if (!m_slots.empty() && m_next.size() == Size())
        return;
    size_t capacity = 16;
    while (capacity < 2 * Size())
        capacity *= 2;
    m_slots.assign(capacity, kNone);
    m_next.assign(Size(), kNone);
    std::vector<uint32_t> last(Size(), kNone);  // by first word: the group's last word so far
    for (uint32_t i = 0; i < Size(); ++i) {
        uint32_t& first = m_slots[SlotOf(Hanzi(i))];
        if (first == kNone) {
            first = i;
            last[i] = i;
        } else {
            m_next[last[first]] = i;
            last[first] = i;
        }
    }
}

size_t CompactWords::SlotOf(std::string_view hanzi) const
{
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = std::hash<std::string_view>()(hanzi) & mask;; slot = (slot + 1) & mask) {
        if (m_slots[slot] == kNone || Hanzi(m_slots[slot]) == hanzi)
            return slot;
    }
}

bool CompactWords::ContainsHanzi(std::string_view hanzi) const
{
    Group();
    return m_slots[SlotOf(hanzi)] != kNone;
}

std::vector<bool> CompactWords::KeptWords(const std::vector<std::pair<std::string, std::string>>& stored) const
{
    std::vector<bool> kept(Size(), false);
    Group();
    std::vector<std::string_view> readings;
    for (const uint32_t first : m_slots) {
        if (first == kNone)
            continue;
        const std::string_view hanzi = Hanzi(first);
        readings.clear();
        auto from = std::lower_bound(stored.begin(), stored.end(), hanzi,
                                     [](const std::pair<std::string, std::string>& s, std::string_view h) {
                                         return std::string_view(s.first) < h;
                                     });
        for (; from != stored.end() && from->first == hanzi; ++from)
            readings.push_back(from->second);
        for (uint32_t k = first; k != kNone; k = m_next[k]) {
            const std::string_view pinyin = Pinyin(k);
            const bool known = std::any_of(readings.begin(), readings.end(), [pinyin](std::string_view reading) {
                return pinyin.substr(0, reading.size()) == reading;
            });
            if (!known) {
                readings.push_back(pinyin);
                kept[k] = true;
            }
        }
    }
    return kept;
}

}  // namespace wl
