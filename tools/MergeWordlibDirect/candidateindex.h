#pragma once

#include "wordlibformat.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// Answers a library's word lookup without walking its chains, with the same
// answer: the lookup takes, in chain order, the items whose syllable count
// and whole first syllable (tone included) are those asked for, stops after
// `maxCandidates` of them, and returns the first with the asked characters.
// The index therefore keeps, for every (first syllable, second initial,
// syllable count), how many such items there are, and for each word the
// offset of its first item when that item was among the first
// `maxCandidates`. Items only ever join at the end of their chain, so both
// stay true as the library grows. It also remembers the last page of each
// chain.
//
// That model holds for libraries in which every chain has its own pages,
// every item sits in the chain of its first two initials and every page's
// mask names its items' syllable counts: all libraries this system writes.
// Build() returns null for any other layout; the caller then walks.
class CandidateIndex {
public:
    static std::unique_ptr<CandidateIndex> Build(const wl::tagWORDLIB* lib, int maxCandidates);

    // Offset of the item in the library's memory, or 0 when the lookup
    // finds none.
    uint32_t Find(const uint8_t* base, const wl::HZ* hz, int hz_count, const wl::tagSYLLABLE* syllables,
                  int syllable_count) const;
    // The item at `offset` was just appended to the end of its chain.
    void Added(const uint8_t* base, uint32_t offset);

    // Last page of the chain of cell (a, b), -1 for none.
    int LastPage(int a, int b) const { return m_lastPage[a * wl::WORDLIB_INDEX_INITIALS + b]; }
    void SetLastPage(int a, int b, int page) { m_lastPage[a * wl::WORDLIB_INDEX_INITIALS + b] = page; }

private:
    explicit CandidateIndex(int maxCandidates);

    void Insert(const uint8_t* base, uint32_t offset, uint64_t hash);
    void Grow(const uint8_t* base);

    int m_maxCandidates;
    std::unordered_map<uint32_t, uint32_t> m_candidateCounts;  // (first syllable, second initial, count)
    std::vector<uint32_t> m_slots;                              // item offsets, 0: empty
    int m_bits = 0;
    size_t m_used = 0;
    std::vector<int32_t> m_lastPage;
};
