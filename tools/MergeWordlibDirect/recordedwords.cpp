/*
 * Keeps the set of words an operation has handled, as references into the libraries' memory in an
 * open-addressing table, or as copies scanned one by one. Each table slot holds a reference
 * packing a library number and half an item offset; a word is re-read through the resolver
 * whenever it is compared or rehashed, so the table follows buffers that move. Record adds a word
 * and Contains asks about one. A reference that cannot be packed turns the whole set into copies
 * until Clear restores the preferred mode.
 */
#include "recordedwords.h"

#include "wordhash.h"

#include <cstring>

using namespace wl;

namespace {

constexpr uint16_t kInitialAndFinal = 0x7FF;  // tone bits left out
constexpr size_t kFirstCapacity = 1024;

uint64_t HashWord(const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count)
{
    // The counts seed the hash, so words that differ only in length start from different states.
    WordHash h(static_cast<uint64_t>(hz_count) | (static_cast<uint64_t>(syllable_count) << 8));
    for (int i = 0; i < syllable_count; ++i)
        h.add(syllables[i].code & kInitialAndFinal);
    for (int i = 0; i < hz_count; ++i)
        h.add(hz[i]);
    return h.value();
}

bool SameWord(const HZ* hz1, int c1, const tagSYLLABLE* s1, int n1, const HZ* hz2, int c2,
              const tagSYLLABLE* s2, int n2)
{
    if (c1 != c2 || n1 != n2)
        return false;
    for (int i = 0; i < n1; ++i) {
        if ((s1[i].code & kInitialAndFinal) != (s2[i].code & kInitialAndFinal))
            return false;
    }
    return std::memcmp(hz1, hz2, sizeof(HZ) * static_cast<size_t>(c1)) == 0;
}

// The smallest power of two at or above the capacity. Capacities here are 1024 doubled, so `size -
// 1` is a full mask; 1024 gives 10.
int BitsOf(size_t capacity)
{
    int bits = 0;
    while ((size_t(1) << bits) < capacity)
        ++bits;
    return bits;
}

}  // namespace

RecordedWords::RecordedWords(Mode mode, Resolver resolve)
    : m_preferred(mode), m_mode(mode), m_resolve(std::move(resolve))
{
}

void RecordedWords::Clear()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_used = 0;
    m_copies.clear();
    // Clear also undoes a switch to plain mode, so one oversized offset affects only the operation
    // that met it.
    m_mode = m_preferred;
}

const tagWORDITEM* RecordedWords::Resolve(uint32_t ref) const
{
    const int n = static_cast<int>(ref >> OFFSET_BITS);
    // Undoes the packing of Record: ref 0x20000080 gives library 2 and offset 0x80 * 2 = 0x100.
    const uint32_t offset = (ref & ((1u << OFFSET_BITS) - 1)) * 2;
    return reinterpret_cast<const tagWORDITEM*>(m_resolve(n) + offset);
}

void RecordedWords::Record(int n, uint32_t offset)
{
    const auto* item = reinterpret_cast<const tagWORDITEM*>(m_resolve(n) + offset);
    if (!Fits(item->hz_count(), item->syllable_count()))
        return;
    // A reference holds 4 bits of library and offset / 2 in 28 bits. A library outside 0 to 15, an
    // odd offset, or a half-offset of 2^28 or more cannot be packed.
    if (m_mode == Mode::Hashed && (n < 0 || n >= (1 << LIBRARY_BITS) || (offset & 1) ||
                                   (offset >> 1) >= (1u << OFFSET_BITS)))
        SwitchToPlain();
    if (m_mode == Mode::Plain) {
        CopyIn(item);
        return;
    }
    // A word already present is not stored twice, so a library's repeated words take one slot.
    if (Contains(item->hz(), item->hz_count(), item->syllables(), item->syllable_count()))
        return;
    // Library 2 at offset 0x100 packs to (2 << 28) | 0x80 = 0x20000080.
    const uint32_t ref = (static_cast<uint32_t>(n) << OFFSET_BITS) | (offset >> 1);
    // This keeps the table at most three quarters full. The first record finds no slots and makes
    // 1024. With 768 used, the next record gives 769 * 4 = 3076 > 3072, so the table doubles to
    // 2048 before the insert.
    if ((m_used + 1) * 4 > m_slots.size() * 3)
        Rehash(m_slots.empty() ? kFirstCapacity : m_slots.size() * 2);
    Insert(ref, HashWord(item->hz(), item->hz_count(), item->syllables(), item->syllable_count()));
}

bool RecordedWords::Contains(const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count) const
{
    if (m_mode == Mode::Plain) {
        for (const tagCiAndSyllable& word : m_copies) {
            if (SameWord(word.hz, word.ci_count, word.syllable, word.syllable_count, hz, hz_count, syllables,
                         syllable_count))
                return true;
        }
        return false;
    }
    // Words that do not fit are never recorded, so they need no probe.
    if (m_used == 0 || !Fits(hz_count, syllable_count))
        return false;
    const int bits = BitsOf(m_slots.size());
    const size_t mask = m_slots.size() - 1;
    // Linear probing from the hash's slot. The three-quarter load bound guarantees an empty slot,
    // so the loop ends.
    for (size_t i = WordHash::Slot(HashWord(hz, hz_count, syllables, syllable_count), bits);; i = (i + 1) & mask) {
        const uint32_t ref = m_slots[i];
        if (ref == 0)
            return false;
        const tagWORDITEM* item = Resolve(ref);
        if (SameWord(item->hz(), item->hz_count(), item->syllables(), item->syllable_count(), hz, hz_count,
                     syllables, syllable_count))
            return true;
    }
}

void RecordedWords::Insert(uint32_t ref, uint64_t hash)
{
    const int bits = BitsOf(m_slots.size());
    const size_t mask = m_slots.size() - 1;
    size_t i = WordHash::Slot(hash, bits);
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = ref;
    ++m_used;
}

void RecordedWords::Rehash(size_t capacity)
{
    // The old references are read through the resolver as they are reinserted, so moved buffers
    // are followed.
    std::vector<uint32_t> old;
    old.swap(m_slots);
    m_slots.assign(capacity, 0);
    m_used = 0;
    for (uint32_t ref : old) {
        if (ref == 0)
            continue;
        const tagWORDITEM* item = Resolve(ref);
        Insert(ref, HashWord(item->hz(), item->hz_count(), item->syllables(), item->syllable_count()));
    }
}

// A library or offset that a reference cannot hold: the words recorded so
// far become copies, and the rest of the operation scans them.
void RecordedWords::SwitchToPlain()
{
    // The references are resolved before the table is cleared, because a copy can only be taken
    // while the reference still leads to the item.
    for (uint32_t ref : m_slots) {
        if (ref != 0)
            CopyIn(Resolve(ref));
    }
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_used = 0;
    m_mode = Mode::Plain;
}

void RecordedWords::CopyIn(const tagWORDITEM* item)
{
    tagCiAndSyllable word;
    // The zeroed tail past the counts leaves no stale bytes in the copy.
    std::memset(&word, 0, sizeof word);
    word.ci_count = item->hz_count();
    word.syllable_count = item->syllable_count();
    std::memcpy(word.hz, item->hz(), sizeof(HZ) * static_cast<size_t>(word.ci_count));
    std::memcpy(word.syllable, item->syllables(), sizeof(tagSYLLABLE) * static_cast<size_t>(word.syllable_count));
    m_copies.push_back(word);
}
