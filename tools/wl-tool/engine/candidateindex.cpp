/*
 * Maps each word, keyed by first syllable, second initial, syllable count and characters, to the
 * offset of its first item in library memory, using an open-addressing table of packed slots. A
 * second table counts each group's items to apply the maxCandidates cut-off. Build walks every
 * chain in order and hands each item to Added, and later appends call Added as well, optionally
 * with the Result of a Find that missed. Slots hold a hash fingerprint above the halved offset, so
 * Rebuild rehashes the items from the same library memory.
 */
#include "candidateindex.h"

#include "ci.h"
#include "wordhash.h"

#include <cstring>

namespace wl {

namespace {

constexpr int kFirstBits = 10;
constexpr int kFirstGroupBits = 8;

bool HasCell(const tagSYLLABLE* syllables)
{
    return syllables[0].con() < WORDLIB_INDEX_INITIALS && syllables[1].con() < WORDLIB_INDEX_INITIALS;
}

// The candidates of one lookup: same whole first syllable, same second
// initial (the chain), same syllable count.
uint32_t GroupOf(const tagSYLLABLE* syllables, int syllable_count)
{
    // Packs the first syllable's code, the second initial shifted by 16 and the count shifted by
    // 21. For example, code 0x1234 with initial 3 and count 2 gives 0x431234.
    return uint32_t(syllables[0].code) | (uint32_t(syllables[1].con()) << 16) |
           (uint32_t(syllable_count) << 21);
}

uint64_t HashKey(uint32_t group, const HZ* hz, int hz_count)
{
    WordHash h(group | (uint64_t(hz_count) << 32));
    for (int i = 0; i < hz_count; ++i)
        h.add(hz[i]);
    return h.value();
}

uint64_t HashItem(const tagWORDITEM* item)
{
    return HashKey(GroupOf(item->syllables(), item->syllable_count()), item->hz(), item->hz_count());
}

const tagWORDITEM* ItemAt(const uint8_t* base, uint32_t offset)
{
    return reinterpret_cast<const tagWORDITEM*>(base + offset);
}

int BitsFor(uint64_t n)
{
    int bits = 0;
    while (bits < 63 && (uint64_t(1) << bits) < n)
        ++bits;
    return bits;
}

uint64_t MixGroup(uint32_t group)
{
    WordHash h(group);
    return h.value();
}

}  // namespace

// Offsets are stored halved, so m_offsetBits must cover length / 2 + 1. A 1 MiB library gives
// BitsFor(524289) = 20, which leaves 12 fingerprint bits.
CandidateIndex::CandidateIndex(int64_t length, int maxCandidates)
    : m_maxCandidates(maxCandidates),
      m_offsetBits(BitsFor(static_cast<uint64_t>(length > 0 ? length : 1) / 2 + 1)),
      m_slots(size_t(1) << kFirstBits, 0),
      m_bits(kFirstBits),
      m_groups(size_t(1) << kFirstGroupBits, 0),
      m_groupBits(kFirstGroupBits)
{
}

std::unique_ptr<CandidateIndex> CandidateIndex::Build(const tagWORDLIB* lib, int64_t length, int maxCandidates,
                                                      size_t extraItems)
{
    // A length below 2^31 caps m_offsetBits at 30, since length / 2 + 1 is at most 2^30. Every
    // slot therefore keeps at least two fingerprint bits, and every offset fits in uint32_t.
    if (!lib || lib->page_count < 0 || length >= (int64_t(1) << 31))
        return nullptr;
    std::unique_ptr<CandidateIndex> index(new CandidateIndex(length, maxCandidates));
    const auto* base = reinterpret_cast<const uint8_t*>(lib);
    const int pageCount = lib->page_count;
    // Each page may be walked only once. A page reached twice, whether shared between chains or
    // looped back to, makes Build return null.
    std::vector<char> inChain(static_cast<size_t>(pageCount), 0);
    std::vector<uint32_t> items;  // the candidates in chain order
    for (int a = 0; a < WORDLIB_INDEX_INITIALS; ++a) {
        for (int b = 0; b < WORDLIB_INDEX_INITIALS; ++b) {
            int page = lib->page_index[a][b];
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
                    // An item whose count its page's length_flag omits, or that sits in another
                    // chain's page, is outside the layout the index models, so Build returns null.
                    if (!(p->length_flag & (1u << (s % 32))) || syllables[0].con() != a || syllables[1].con() != b) {
                        modelled = false;
                        return false;
                    }
                    items.push_back(static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(item) - base));
                    return true;
                });
                if (!modelled)
                    return nullptr;
                page = p->next_page_no;
            }
        }
    }
    index->Reserve(base, items.size() + extraItems);
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < items.size(); ++i) {
        // The first-stage prefetch of the slot eight items ahead overlaps the memory wait with the
        // Added calls in between; it never changes a result.
        if (i + kAhead < items.size())
            index->Prefetch(ItemAt(base, items[i + kAhead]), nullptr);
        index->Added(base, items[i]);
    }
    return index;
}

uint32_t CandidateIndex::Fingerprint(uint64_t hash) const
{
    const int bits = 32 - m_offsetBits;
    return bits <= 0 ? 0u : static_cast<uint32_t>(hash & ((uint64_t(1) << bits) - 1));
}

CandidateIndex::Result CandidateIndex::Find(const uint8_t* base, const HZ* hz, int hz_count,
                                            const tagSYLLABLE* syllables, int syllable_count) const
{
    Result result;
    // A query Build could never index yields searched false, so Added, when given this Result,
    // searches again rather than reusing its hash.
    if (syllable_count < WORDLIB_MIN_COUNT || syllable_count > WORDLIB_MAX_COUNT || !HasCell(syllables))
        return result;
    const uint32_t group = GroupOf(syllables, syllable_count);
    result.hash = HashKey(group, hz, hz_count);
    result.searched = true;
    const uint32_t fingerprint = Fingerprint(result.hash);
    const uint32_t offsetMask = m_offsetBits >= 32 ? ~0u : (1u << m_offsetBits) - 1;
    const size_t mask = m_slots.size() - 1;
    // Linear probing starts from the hash's home slot. Because the table is never more than 3/4
    // full, an empty slot always ends a miss.
    for (size_t i = WordHash::Slot(result.hash, m_bits);; i = (i + 1) & mask) {
        const uint32_t slot = m_slots[i];
        if (slot == 0)
            return result;
        if (m_offsetBits < 32 && (slot >> m_offsetBits) != fingerprint)
            continue;
        const uint32_t offset = (slot & offsetMask) * 2;
        const tagWORDITEM* item = ItemAt(base, offset);
        // Besides the characters and their count, only the group is compared, so of the syllables
        // after the first, just the second initial takes part.
        if (item->hz_count() == hz_count && GroupOf(item->syllables(), item->syllable_count()) == group &&
            std::memcmp(item->hz(), hz, sizeof(HZ) * static_cast<size_t>(hz_count)) == 0) {
            result.offset = offset;
            return result;
        }
    }
}

void CandidateIndex::Added(const uint8_t* base, uint32_t offset, const Result* miss)
{
    const tagWORDITEM* item = ItemAt(base, offset);
    // The rank is taken before the duplicate check because every item of the group uses up one of
    // the lookup's maxCandidates places, whether or not its word was seen before.
    if (!TakeCandidateRank(GroupOf(item->syllables(), item->syllable_count())))
        return;  // beyond the cut-off: no lookup ever reaches it
    uint64_t hash;
    if (miss && miss->searched) {
        // The hash depends only on the word, not on the table size, so a miss's hash stays usable
        // even if a Rebuild ran in between.
        hash = miss->hash;
    } else {
        const Result found = Find(base, item->hz(), item->hz_count(), item->syllables(), item->syllable_count());
        if (found.offset != 0)
            return;  // an earlier item with these characters answers first
        hash = found.hash;
    }
    // The table grows before it would pass 3/4 full: with 1024 slots, adding the 769th entry
    // doubles it to 2048.
    if ((m_used + 1) * 4 > m_slots.size() * 3)
        Rebuild(base, m_bits + 1);
    Place((Fingerprint(hash) << m_offsetBits) | (offset >> 1), hash);
}

void CandidateIndex::Prefetch(const tagWORDITEM* item, const uint8_t* base) const
{
    const int s = item->syllable_count();
    if (s < WORDLIB_MIN_COUNT || s > WORDLIB_MAX_COUNT || !HasCell(item->syllables()))
        return;
    const uint64_t hash = HashItem(item);
    const uint32_t* slot = &m_slots[WordHash::Slot(hash, m_bits)];
    if (!base) {
        __builtin_prefetch(slot);
        return;
    }
    // Second stage: the slot is in the cache by now; fetch the item it names.
    if (*slot != 0 && (m_offsetBits >= 32 || (*slot >> m_offsetBits) == Fingerprint(hash)))
        __builtin_prefetch(base + (*slot & ((1u << m_offsetBits) - 1)) * 2);
}

void CandidateIndex::Reserve(const uint8_t* base, size_t words)
{
    int bits = m_bits;
    // Picks the smallest size that keeps m_used + words within 3/4. For example, 1000 words going
    // into an empty 1024-slot table need 11 bits, or 2048 slots.
    while ((m_used + words) * 4 > (size_t(1) << bits) * 3)
        ++bits;
    if (bits != m_bits)
        Rebuild(base, bits);
}

void CandidateIndex::Place(uint32_t value, uint64_t hash)
{
    WordHash::Insert(m_slots, m_bits, value, hash);
    ++m_used;
}

void CandidateIndex::Rebuild(const uint8_t* base, int bits)
{
    std::vector<uint32_t> old(size_t(1) << bits, 0);
    old.swap(m_slots);
    m_bits = bits;
    m_used = 0;
    const uint32_t offsetMask = m_offsetBits >= 32 ? ~0u : (1u << m_offsetBits) - 1;
    for (uint32_t slot : old) {
        if (slot != 0)
            Place(slot, HashItem(ItemAt(base, (slot & offsetMask) * 2)));
    }
}

bool CandidateIndex::TakeCandidateRank(uint32_t group)
{
    if ((m_groupsUsed + 1) * 2 > m_groups.size()) {
        std::vector<uint64_t> old(m_groups.size() * 2, 0);
        old.swap(m_groups);
        ++m_groupBits;
        m_groupsUsed = 0;
        for (uint64_t entry : old) {
            if (entry == 0)
                continue;
            const size_t mask = m_groups.size() - 1;
            size_t i = WordHash::Slot(MixGroup(static_cast<uint32_t>((entry >> 32) - 1)), m_groupBits);
            while (m_groups[i] != 0)
                i = (i + 1) & mask;
            m_groups[i] = entry;
            ++m_groupsUsed;
        }
    }
    // The group is stored as group + 1 in the high half, so group 0 never looks like an empty
    // entry.
    const uint64_t key = uint64_t(group) + 1;
    const size_t mask = m_groups.size() - 1;
    size_t i = WordHash::Slot(MixGroup(group), m_groupBits);
    while (m_groups[i] != 0 && (m_groups[i] >> 32) != key)
        i = (i + 1) & mask;
    if (m_groups[i] == 0) {
        m_groups[i] = key << 32;
        ++m_groupsUsed;
    }
    // With maxCandidates 3, a group's first three items return true, leaving counts 1, 2 and 3;
    // the fourth sees 3 and returns false without counting.
    if ((m_groups[i] & 0xFFFFFFFFu) >= static_cast<uint64_t>(m_maxCandidates))
        return false;
    m_groups[i] += 1;
    return true;
}

}  // namespace wl
