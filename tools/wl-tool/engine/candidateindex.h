#pragma once

#include "wordlibformat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace wl {

// Answers a library's word lookup without walking its chains, with the same
// answer: the lookup takes, in chain order, the items whose syllable count
// and whole first syllable (tone included) are those asked for, stops after
// `maxCandidates` of them, and returns the first with the asked characters.
// The index therefore keeps, for every (first syllable, second initial,
// syllable count), how many such items there are, and for each word the
// offset of its first item when that item was among the first
// `maxCandidates`. Items only ever join at the end of their chain, so both
// stay true as the library grows.
//
// That model holds for libraries in which every chain has its own pages,
// every item sits in the chain of its first two initials and every page's
// mask names its items' syllable counts: all libraries this system writes.
// Build() returns null for any other layout; the caller then walks.
class CandidateIndex {
public:
    // `length`: the most bytes the library will ever occupy; `extraItems`:
    // how many items are expected to join.
    static std::unique_ptr<CandidateIndex> Build(const tagWORDLIB* lib, int64_t length, int maxCandidates,
                                                 size_t extraItems = 0);

    // What a lookup found: the item's offset (0: none) and what Added()
    // needs to enter an item of the same word after a miss.
    struct Result {
        uint32_t offset = 0;
        uint64_t hash = 0;
        bool searched = false;
    };
    Result Find(const uint8_t* base, const HZ* hz, int hz_count, const tagSYLLABLE* syllables,
                int syllable_count) const;
    // The item at `offset` was just appended to the end of its chain. With
    // the result of a lookup of the same word that found nothing, the table
    // is not searched again.
    void Added(const uint8_t* base, uint32_t offset, const Result* miss = nullptr);
    // Starts loading the slot where a lookup of this item's word begins;
    // given the library's memory, the item that slot names instead.
    void Prefetch(const tagWORDITEM* item, const uint8_t* base) const;
    // Room for `words` more items without growing.
    void Reserve(const uint8_t* base, size_t words);

private:
    CandidateIndex(int64_t length, int maxCandidates);

    uint32_t Fingerprint(uint64_t hash) const;
    void Place(uint32_t value, uint64_t hash);
    void Rebuild(const uint8_t* base, int bits);
    // Counts one more candidate of the group; false once the group has
    // `maxCandidates`, the later ones being out of every lookup's reach.
    bool TakeCandidateRank(uint32_t group);

    int m_maxCandidates;
    int m_offsetBits;                 // offset / 2 fits here; the rest of a slot is fingerprint
    std::vector<uint32_t> m_slots;    // 0: empty
    int m_bits;
    size_t m_used = 0;
    std::vector<uint64_t> m_groups;   // (group + 1) << 32 | candidate count; 0: empty
    int m_groupBits;
    size_t m_groupsUsed = 0;
};

}  // namespace wl
