/*
 * Keeps an open-addressing hash table of item offsets so that a word lookup can be answered
 * without walking page chains. Build walks every (a, b) chain in order and passes each item with
 * an in-range syllable count to Added. Build returns null if a page is out of range, is reached
 * twice, or holds an item outside the expected layout. Added counts candidates per group and
 * inserts only the first item for each word, growing the table first when needed. Find probes
 * linearly from the hashed slot until it reaches an empty slot, where offset 0 marks empty.
 */
#include "candidateindex.h"

#include "ci.h"
#include "wordhash.h"

#include <cstring>

using namespace wl;

namespace {

constexpr int kFirstBits = 10;

bool HasCell(const tagSYLLABLE* syllables)
{
    // Both initials must be valid page_index cells; otherwise Find answers 0 without probing.
    return syllables[0].con() < WORDLIB_INDEX_INITIALS && syllables[1].con() < WORDLIB_INDEX_INITIALS;
}

// The candidates of one lookup: same whole first syllable, same second
// initial (the chain), same syllable count.
uint32_t GroupOf(const tagSYLLABLE* syllables, int syllable_count)
{
    // Packs the code into the low bits, the second initial from bit 16 and the count from bit 21.
    // For example, code 0x1234, initial 3 and count 2 give 0x431234.
    return uint32_t(syllables[0].code) | (uint32_t(syllables[1].con()) << 16) |
           (uint32_t(syllable_count) << 21);
}

uint64_t HashKey(uint32_t group, const HZ* hz, int hz_count)
{
    // The seed carries the group and the character count, so the same characters under different
    // groups usually land in different slots.
    WordHash h(group | (uint64_t(hz_count) << 32));
    for (int i = 0; i < hz_count; ++i)
        h.add(hz[i]);
    return h.value();
}

const tagWORDITEM* ItemAt(const uint8_t* base, uint32_t offset)
{
    return reinterpret_cast<const tagWORDITEM*>(base + offset);
}

}  // namespace

// The table starts with 1024 empty slots, and each chain cell starts with no last page.
CandidateIndex::CandidateIndex(int maxCandidates)
    : m_maxCandidates(maxCandidates),
      m_slots(size_t(1) << kFirstBits, 0),
      m_bits(kFirstBits),
      m_lastPage(WORDLIB_INDEX_INITIALS * WORDLIB_INDEX_INITIALS, -1)
{
}

std::unique_ptr<CandidateIndex> CandidateIndex::Build(const tagWORDLIB* lib, int maxCandidates)
{
    if (!lib || lib->page_count < 0)
        return nullptr;
    std::unique_ptr<CandidateIndex> index(new CandidateIndex(maxCandidates));
    const auto* base = reinterpret_cast<const uint8_t*>(lib);
    const int pageCount = lib->page_count;
    // Marks every page already seen in any chain. A page met twice, whether shared or part of a
    // cycle, rejects the library, which also keeps the walk finite.
    std::vector<char> inChain(static_cast<size_t>(pageCount), 0);
    for (int a = 0; a < WORDLIB_INDEX_INITIALS; ++a) {
        for (int b = 0; b < WORDLIB_INDEX_INITIALS; ++b) {
            int page = lib->page_index[a][b];
            int last = -1;
            while (page != -1) {
                if (page < 0 || page >= pageCount || inChain[page])
                    return nullptr;
                inChain[page] = 1;
                auto* p = const_cast<tagPAGE*>(lib->page(page));
                bool modelled = true;
                Ci::ForEachItem(p, [&](tagWORDITEM* item) {
                    const int s = item->syllable_count();
                    if (s < WORDLIB_MIN_COUNT || s > WORDLIB_MAX_COUNT)
                        return true;  // never a candidate
                    const tagSYLLABLE* syllables = item->syllables();
                    // The page mask must name the count (bit s mod 32), and the item must sit in
                    // the chain of its own first two initials.
                    if (!(p->length_flag & (1u << (s % 32))) || syllables[0].con() != a || syllables[1].con() != b) {
                        modelled = false;
                        return false;
                    }
                    // The offset is taken from the library start, and Find adds it back to the
                    // same kind of base.
                    index->Added(base, static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(item) - base));
                    return true;
                });
                if (!modelled)
                    return nullptr;
                last = page;
                page = p->next_page_no;
            }
            index->SetLastPage(a, b, last);
        }
    }
    return index;
}

uint32_t CandidateIndex::Find(const uint8_t* base, const HZ* hz, int hz_count, const tagSYLLABLE* syllables,
                              int syllable_count) const
{
    if (syllable_count < WORDLIB_MIN_COUNT || syllable_count > WORDLIB_MAX_COUNT || !HasCell(syllables))
        return 0;
    const uint32_t group = GroupOf(syllables, syllable_count);
    // The slot count is always a power of two, so the mask wraps the probe.
    const size_t mask = m_slots.size() - 1;
    // Growth keeps at most three quarters of the slots used, so an empty slot always ends the
    // probe.
    for (size_t i = WordHash::Slot(HashKey(group, hz, hz_count), m_bits);; i = (i + 1) & mask) {
        const uint32_t offset = m_slots[i];
        if (offset == 0)
            return 0;
        const tagWORDITEM* item = ItemAt(base, offset);
        if (item->hz_count() == hz_count && GroupOf(item->syllables(), item->syllable_count()) == group &&
            std::memcmp(item->hz(), hz, sizeof(HZ) * static_cast<size_t>(hz_count)) == 0)
            return offset;
    }
}

void CandidateIndex::Added(const uint8_t* base, uint32_t offset)
{
    const tagWORDITEM* item = ItemAt(base, offset);
    const uint32_t group = GroupOf(item->syllables(), item->syllable_count());
    uint32_t& candidates = m_candidateCounts[group];
    // Once a group holds m_maxCandidates items, later items count for nothing, just as the lookup
    // stops there.
    if (candidates >= static_cast<uint32_t>(m_maxCandidates))
        return;  // beyond the cut-off: no lookup ever reaches it
    ++candidates;
    if (Find(base, item->hz(), item->hz_count(), item->syllables(), item->syllable_count()) != 0)
        return;  // an earlier item with these characters answers first
    // For example, with 1024 slots the 769th insert gives 3076 > 3072 and doubles the table first.
    if ((m_used + 1) * 4 > m_slots.size() * 3)
        Grow(base);
    Insert(base, offset, HashKey(group, item->hz(), item->hz_count()));
}

void CandidateIndex::Insert(const uint8_t* base, uint32_t offset, uint64_t hash)
{
    const size_t mask = m_slots.size() - 1;
    size_t i = WordHash::Slot(hash, m_bits);
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = offset;
    ++m_used;
}

void CandidateIndex::Grow(const uint8_t* base)
{
    // The old entries are reinserted, since each slot depends on m_bits.
    std::vector<uint32_t> old(size_t(1) << (m_bits + 1), 0);
    old.swap(m_slots);
    ++m_bits;
    m_used = 0;
    for (uint32_t offset : old) {
        if (offset == 0)
            continue;
        const tagWORDITEM* item = ItemAt(base, offset);
        Insert(base, offset, HashKey(GroupOf(item->syllables(), item->syllable_count()), item->hz(), item->hz_count()));
    }
}
