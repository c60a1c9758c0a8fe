/*
 * Stores many words compactly in blocks: each block concatenates its words' hanzi and pinyin bytes
 * into one string, and index i splits into block i >> kBlockBits and entry i & kBlockMask. Derived
 * words store no pinyin and get readings from m_readings when asked. Group builds, lazily, an
 * open-addressing table from hanzi to the first word of each group of equal hanzi, with m_next
 * links in list order and a set of first UTF-16 units. KeptWords uses the table and then frees it.
 * ReleaseBefore frees whole blocks below an index, after which those words must not be read.
 */
#include "compactwords.h"

#include <algorithm>
#include <functional>

namespace wl {

namespace {

// The first UTF-16 unit of UTF-8 text (a high surrogate for a character
// beyond the first plane).
uint16_t FirstUnit(std::string_view utf8)
{
    // Bytes past the end read as 0, so truncated text still gives a value without reading outside
    // the view.
    const auto byte = [&](size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0u; };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return static_cast<uint16_t>(lead);
    if (lead < 0xE0)
        return static_cast<uint16_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
    if (lead < 0xF0)
        return static_cast<uint16_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    // A four-byte character gives its high surrogate: U+20000 gives 0xD800 + (0x10000 >> 10) =
    // 0xD840.
    const unsigned code = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    return static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10));
}

// The first `count` characters of UTF-8 text.
std::string_view FirstCharacters(std::string_view utf8, int count)
{
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Only bytes not of the form 10xxxxxx start a character; with count 2 on three 3-byte
        // characters, the third start at byte 6 returns the first 6 bytes.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && count-- == 0)
            return utf8.substr(0, i);
    }
    return utf8;
}

// The first `count` readings of pinyin joined by "'".
std::string_view FirstReadings(std::string_view pinyin, int count)
{
    for (size_t i = 0; i < pinyin.size(); ++i) {
        // With count 2, "zhong'guo'ren" stops at the second apostrophe and gives "zhong'guo";
        // fewer separators return the whole text.
        if (pinyin[i] == '\'' && --count == 0)
            return pinyin.substr(0, i);
    }
    return pinyin;
}

}  // namespace

void CompactWords::Add(const std::string& hanzi, const std::string& pinyin, int32_t frequency)
{
    // A new block starts once the last holds kBlockMask + 1 entries, which keeps the
    // shift-and-mask indexing right; the full block's spare capacity is freed.
    if (m_blocks.empty() || m_blocks.back().entries.size() > kBlockMask) {
        if (!m_blocks.empty())
            m_blocks.back().bytes.shrink_to_fit();
        m_blocks.emplace_back();
        m_blocks.back().entries.reserve(kBlockMask + 1);
    }
    Block& block = m_blocks.back();
    // An entry keeps where the hanzi start in the block and both lengths; the pinyin follows the
    // hanzi directly.
    block.entries.push_back({static_cast<uint32_t>(block.bytes.size()), static_cast<uint16_t>(hanzi.size()),
                             static_cast<uint16_t>(pinyin.size()), frequency});
    block.bytes += hanzi;
    block.bytes += pinyin;
    ++m_size;
}

void CompactWords::AddDerived(const std::string& hanzi, int32_t frequency)
{
    Add(hanzi, std::string(), frequency);
    // kDerived in the pinyin length marks a word without stored pinyin, which AppendPinyin and
    // AppendWorkLine test.
    m_blocks.back().entries.back().pinyin = kDerived;
}

void CompactWords::AppendPinyin(size_t i, std::string& out) const
{
    const Entry& e = EntryOf(i);
    if (e.pinyin == kDerived)
        m_readings(Hanzi(i), out);
    else
        out.append(m_blocks[i >> kBlockBits].bytes, e.at + e.hanzi, e.pinyin);
}

void CompactWords::AppendWorkLine(size_t i, int characters, int frequency, std::string& out) const
{
    const Entry& e = m_blocks[i >> kBlockBits].entries[i & kBlockMask];
    const std::string_view hanzi = FirstCharacters(Hanzi(i), characters);
    out.append(hanzi);
    out += "  ";
    if (e.pinyin == kDerived) {
        // The readings of the characters kept are the first readings.
        m_readings(hanzi, out);
    } else {
        const Block& block = m_blocks[i >> kBlockBits];
        out.append(FirstReadings(std::string_view(block.bytes).substr(e.at + e.hanzi, e.pinyin), characters));
    }
    out += "  ";
    // A stored frequency of 0 or less gives way to the caller's value.
    out += std::to_string(e.frequency > 0 ? e.frequency : frequency);
    out += '\n';
}

void CompactWords::Group() const
{
    // The table is rebuilt only when missing or when words were added since it was built.
    if (!m_slots.empty() && m_next.size() == Size())
        return;
    // At most two words in three slots: short probes, little memory.
    m_slots.assign(std::max<size_t>(16, Size() + Size() / 2 + 1), kNone);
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
    const size_t capacity = m_slots.size();
    // A linear probe that wraps to 0 returns the slot holding equal hanzi or the first empty one,
    // so lookup and insertion share it.
    for (size_t slot = std::hash<std::string_view>()(hanzi) % capacity;; slot = slot + 1 == capacity ? 0 : slot + 1) {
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
    std::vector<std::string> readings;
    std::string pinyin;
    // Each filled slot is one distinct hanzi, and its group is walked in list order.
    for (const uint32_t first : m_slots) {
        if (first == kNone)
            continue;
        const std::string_view hanzi = Hanzi(first);
        readings.clear();
        // stored must be sorted by hanzi for lower_bound; all readings stored for this hanzi are
        // collected.
        auto from = std::lower_bound(stored.begin(), stored.end(), hanzi,
                                     [](const std::pair<std::string, std::string>& s, std::string_view h) {
                                         return std::string_view(s.first) < h;
                                     });
        for (; from != stored.end() && from->first == hanzi; ++from)
            readings.push_back(from->second);
        for (uint32_t k = first; k != kNone; k = m_next[k]) {
            pinyin.clear();
            AppendPinyin(k, pinyin);
            const bool known = std::any_of(readings.begin(), readings.end(), [&pinyin](const std::string& reading) {
                // A word is known when some collected reading is a byte prefix of its pinyin.
                return std::string_view(pinyin).substr(0, reading.size()) == reading;
            });
            if (!known) {
                // Only a later word of the group compares with it.
                if (m_next[k] != kNone)
                    readings.push_back(pinyin);
                // Only the first word with a new pinyin is kept; later words of the group with the
                // same pinyin match it and are dropped.
                kept[k] = true;
            }
        }
    }
    // The table is freed once the answer is built; the next query rebuilds it.
    ReleaseGroups();
    return kept;
}

}  // namespace wl
