#include "syllabletexttable.h"

#include "syllabletable.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace wl {

namespace {

constexpr int kMaxTextLength = 7;  // longer texts are in no row
constexpr int kBits = 11;          // 2048 slots for 460 rows
constexpr size_t kSlots = size_t(1) << kBits;

// The bytes of a text of at most 7 bytes and its length, as one number.
uint64_t KeyOf(const char* text, int len)
{
    uint64_t key = static_cast<uint64_t>(len) << 56;
    for (int i = 0; i < len; ++i)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return key;
}

size_t SlotOf(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)); }

struct Table {
    std::array<uint64_t, kSlots> keys{};
    std::array<int16_t, kSlots> rows{};

    Table()
    {
        rows.fill(-1);
        for (int row = 0; row < SYLLABLE_MAP_COUNT; ++row) {
            const tagSYLLABLEMAP& entry = g_syllable_map[row];
            if (entry.pinyin_length < 1 || entry.pinyin_length > kMaxTextLength)
                continue;
            const uint64_t key = KeyOf(entry.pinyin, entry.pinyin_length);
            size_t slot = SlotOf(key);
            while (rows[slot] >= 0 && keys[slot] != key)
                slot = (slot + 1) & (kSlots - 1);
            if (rows[slot] < 0) {  // the first row of a text wins, as in the sorted search
                keys[slot] = key;
                rows[slot] = static_cast<int16_t>(row);
            }
        }
    }
};

}  // namespace

int SyllableTextTable::Find(const char* text, int len)
{
    static const Table table;
    if (len < 1 || len > kMaxTextLength)
        return -1;
    const uint64_t key = KeyOf(text, len);
    for (size_t slot = SlotOf(key);; slot = (slot + 1) & (kSlots - 1)) {
        if (table.rows[slot] < 0)
            return -1;
        if (table.keys[slot] == key)
            return table.rows[slot];
    }
}

}  // namespace wl
