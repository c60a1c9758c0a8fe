#pragma once

// Records of the .uwl word library. A library is read whole into one buffer
// and written back whole, so these records are the file layout itself: all
// integers little-endian, texts UTF-16LE. Only little-endian hosts are
// supported (the static_asserts below pin the layout).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wl {

using HZ = uint16_t;

constexpr uint32_t WORDLIB_SIGNATURE = 0x14091994;
constexpr int WORDLIB_VERSION = 66;
constexpr int WORDLIB_HEADER_SIZE = 3072;
constexpr int WORDLIB_INFO_SIZE = 2388;  // up to the end of page_index
constexpr int WORDLIB_PAGE_SIZE = 1024;
constexpr int WORDLIB_PAGE_DATA_LENGTH = 1008;
constexpr int WORDLIB_CREATION_MARK = 6;
constexpr int WORDLIB_NAME_UNITS = 16;
constexpr int WORDLIB_INDEX_INITIALS = 24;  // initials 0..23 have a row and column
constexpr int WORDLIB_MIN_COUNT = 2;        // characters and syllables per stored item
constexpr int WORDLIB_MAX_COUNT = 32;
constexpr int WORDLIB_MAX_FREQUENCY = 0x7FFFF;
constexpr int WORDLIB_MAX_ITEM_LENGTH = 4 + 2 * (WORDLIB_MAX_COUNT + WORDLIB_MAX_COUNT);
constexpr int WORDLIB_EMPTY_FILE_SIZE = WORDLIB_HEADER_SIZE + WORDLIB_PAGE_SIZE;

constexpr int CON_EMPTY = 24;
constexpr int CON_WILDCARD = 25;
constexpr int VOW_WILDCARD = 35;
constexpr int CON_COUNT = 26;
constexpr int VOW_COUNT = 36;

// One syllable: initial (bits 0-4), final (bits 5-10), tone bits (11-15).
struct tagSYLLABLE {
    uint16_t code;

    int con() const { return code & 0x1F; }
    int vow() const { return (code >> 5) & 0x3F; }
    int tone() const { return (code >> 11) & 0x1F; }
    void set(int con, int vow, int tone)
    {
        code = static_cast<uint16_t>((con & 0x1F) | ((vow & 0x3F) << 5) | ((tone & 0x1F) << 11));
    }
    static tagSYLLABLE make(int con, int vow, int tone = 0)
    {
        tagSYLLABLE s{0};
        s.set(con, vow, tone);
        return s;
    }
    tagSYLLABLE withoutTone() const { return tagSYLLABLE{static_cast<uint16_t>(code & 0x7FF)}; }
    bool operator==(const tagSYLLABLE& o) const { return code == o.code; }
    bool operator!=(const tagSYLLABLE& o) const { return code != o.code; }
};
using SYLLABLE = tagSYLLABLE;
static_assert(sizeof(tagSYLLABLE) == 2, "syllable code is 16 bits");

// A word item sits at any 2-byte boundary of a page's data area, so its
// 32-bit head is kept as two 16-bit halves: reading it never needs more
// than 2-byte alignment.
struct tagWORDITEM {
    uint16_t head_lo;
    uint16_t head_hi;

    uint32_t head() const { return uint32_t(head_lo) | (uint32_t(head_hi) << 16); }
    void setHead(uint32_t h)
    {
        head_lo = static_cast<uint16_t>(h & 0xFFFF);
        head_hi = static_cast<uint16_t>(h >> 16);
    }
    int valid() const { return head() & 1; }
    int hz_count() const { return (head() >> 1) & 0x3F; }
    int syllable_count() const { return (head() >> 7) & 0x3F; }
    int frequency() const { return static_cast<int>(head() >> 13); }
    void setValid(int v) { setHead((head() & ~1u) | (v ? 1u : 0u)); }
    void setFrequency(int f) { setHead((head() & 0x1FFFu) | ((static_cast<uint32_t>(f) & 0x7FFFFu) << 13)); }

    tagSYLLABLE* syllables() { return reinterpret_cast<tagSYLLABLE*>(this + 1); }
    const tagSYLLABLE* syllables() const { return reinterpret_cast<const tagSYLLABLE*>(this + 1); }
    HZ* hz() { return reinterpret_cast<HZ*>(syllables() + syllable_count()); }
    const HZ* hz() const { return reinterpret_cast<const HZ*>(syllables() + syllable_count()); }
    int length() const { return 4 + 2 * (hz_count() + syllable_count()); }

    // Head of a valid item; the frequency is clamped above and keeps its low
    // 19 bits when negative.
    static uint32_t makeHead(int hz_count, int syllable_count, int frequency)
    {
        uint32_t f = frequency > WORDLIB_MAX_FREQUENCY ? uint32_t(WORDLIB_MAX_FREQUENCY)
                                                      : (static_cast<uint32_t>(frequency) & 0x7FFFFu);
        return 1u | (uint32_t(hz_count & 0x3F) << 1) | (uint32_t(syllable_count & 0x3F) << 7) | (f << 13);
    }
};
static_assert(sizeof(tagWORDITEM) == 4 && alignof(tagWORDITEM) == 2, "item head");

struct tagPAGE {
    int32_t page_no;
    int32_t next_page_no;
    uint32_t length_flag;
    int32_t data_length;
    uint8_t data[WORDLIB_PAGE_DATA_LENGTH];

    tagWORDITEM* firstItem() { return reinterpret_cast<tagWORDITEM*>(data); }
    const tagWORDITEM* firstItem() const { return reinterpret_cast<const tagWORDITEM*>(data); }
};
static_assert(sizeof(tagPAGE) == WORDLIB_PAGE_SIZE, "page size");

// The header; pages follow it in the same buffer (see page()).
struct tagWORDLIB {
    uint32_t signature;
    HZ name[WORDLIB_NAME_UNITS];
    HZ author[WORDLIB_NAME_UNITS];
    int32_t word_count;
    int32_t page_count;
    int32_t editable;
    int32_t creation_mark;
    int32_t page_index[WORDLIB_INDEX_INITIALS][WORDLIB_INDEX_INITIALS];
    uint8_t reserved[WORDLIB_HEADER_SIZE - WORDLIB_INFO_SIZE];

    tagPAGE* page(int n)
    {
        return reinterpret_cast<tagPAGE*>(reinterpret_cast<uint8_t*>(this) + WORDLIB_HEADER_SIZE +
                                          static_cast<int64_t>(WORDLIB_PAGE_SIZE) * n);
    }
    const tagPAGE* page(int n) const
    {
        return reinterpret_cast<const tagPAGE*>(reinterpret_cast<const uint8_t*>(this) + WORDLIB_HEADER_SIZE +
                                                static_cast<int64_t>(WORDLIB_PAGE_SIZE) * n);
    }
};
using WORDLIB = tagWORDLIB;
static_assert(sizeof(tagWORDLIB) == WORDLIB_HEADER_SIZE, "header size");
static_assert(offsetof(tagWORDLIB, word_count) == 68 && offsetof(tagWORDLIB, page_index) == 84, "header layout");

// One result of a word lookup.
struct tagCANDIDATE {
    tagWORDITEM* word;
    int type;    // always 1
    int source;  // always 0
    tagSYLLABLE* syllable;
    HZ* hz;
    int reserved[4];
};

// A copy of one item, kept while a library is rebuilt.
struct tagCiAndSyllable {
    int32_t syllable_count;
    int32_t ci_count;
    HZ hz[WORDLIB_MAX_COUNT];
    tagSYLLABLE syllable[WORDLIB_MAX_COUNT];
};

// The index cell of a run's first two initials, or null when the pair has no
// cell (the empty marker 24 and the wildcard 25 have none).
inline int32_t* PageIndexCell(tagWORDLIB* lib, tagSYLLABLE first, tagSYLLABLE second)
{
    if (first.con() >= WORDLIB_INDEX_INITIALS || second.con() >= WORDLIB_INDEX_INITIALS)
        return nullptr;
    return &lib->page_index[first.con()][second.con()];
}

inline int GetItemLength(int hz_count, int syllable_count) { return 4 + 2 * (hz_count + syllable_count); }

}  // namespace wl
