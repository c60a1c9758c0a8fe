#include "compactwords.h"

#include <algorithm>
#include <functional>

namespace wl {

namespace {

// The first UTF-16 unit of UTF-8 text (a high surrogate for a character
// beyond the first plane).
uint16_t FirstUnit(std::string_view utf8)
{
    const auto byte = [&](size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u; };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return static_cast<uint16_t>(lead);
    if (lead < 0xE0)
        return static_cast<uint16_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
    if (lead < 0xF0)
        return static_cast<uint16_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    const unsigned code = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    return static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10));
}

}  // namespace

void CompactWords::Add(const std::string& hanzi, const std::string& pinyin, int hanzi8, int pinyin8,
                       int32_t frequency)
{
    if (m_blocks.empty() || m_blocks.back().entries.size() > kBlockMask) {
        if (!m_blocks.empty())
            m_blocks.back().bytes.shrink_to_fit();
        m_blocks.emplace_back();
        m_blocks.back().entries.reserve(kBlockMask + 1);
    }
    Block& block = m_blocks.back();
    block.entries.push_back({static_cast<uint32_t>(block.bytes.size()), static_cast<uint16_t>(hanzi.size()),
                             static_cast<uint16_t>(pinyin.size()), static_cast<uint16_t>(hanzi8),
                             static_cast<uint16_t>(pinyin8), frequency});
    block.bytes += hanzi;
    block.bytes += pinyin;
    ++m_size;
}

void CompactWords::AppendWorkLine(size_t i, int frequency, std::string& out) const
{
    const Entry& e = m_blocks[i >> kBlockBits].entries[i & kBlockMask];
    out.append(Hanzi(i).substr(0, e.hanzi8));
    out += "  ";
    out.append(Pinyin(i).substr(0, e.pinyin8));
    out += "  ";
    out += std::to_string(e.frequency > 0 ? e.frequency : frequency);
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
    m_firstUnits.assign(0x10000, false);
    // Backwards, each word in front of its group: the slot ends with the
    // group's first word and the links run in list order.
    for (uint32_t i = static_cast<uint32_t>(Size()); i-- > 0;) {
        const std::string_view hanzi = Hanzi(i);
        uint32_t& first = m_slots[SlotOf(hanzi)];
        m_next[i] = first;
        first = i;
        m_firstUnits[FirstUnit(hanzi)] = true;
    }
}

void CompactWords::ReleaseGroups()
{
    std::vector<uint32_t>().swap(m_slots);
    std::vector<uint32_t>().swap(m_next);
    std::vector<bool>().swap(m_firstUnits);
}

void CompactWords::ReleaseBefore(size_t i)
{
    for (size_t b = 0; b < (i >> kBlockBits) && b < m_blocks.size(); ++b) {
        std::string().swap(m_blocks[b].bytes);
        std::vector<Entry>().swap(m_blocks[b].entries);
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

bool CompactWords::MayStartWith(uint16_t unit) const
{
    Group();
    return m_firstUnits[unit];
}

std::vector<bool> CompactWords::KeptWords(const std::vector<std::pair<std::string, std::string>>& stored)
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
    ReleaseGroups();
    return kept;
}

}  // namespace wl
