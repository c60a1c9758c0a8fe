#pragma once

#include "wordlibformat.h"

#include <cstdint>
#include <functional>
#include <vector>

// The words an operation has already handled. Two words are the same here
// when they have the same characters and, syllable by syllable, the same
// initial and final; tones are not compared.
//
// Hashed mode keeps a reference to each recorded item (its library and its
// offset there, resolved through the resolver), so a million words cost a few
// megabytes and each question one probe. Plain mode keeps a copy of each word
// and scans them all, which is what the hashed mode must answer exactly like.
// Items with more than 32 characters or syllables do not fit a copy and are
// never recorded, in either mode.
class RecordedWords {
public:
    enum class Mode { Hashed, Plain };
    // The start of library n's memory; it may change between calls.
    using Resolver = std::function<const uint8_t*(int n)>;

    RecordedWords(Mode mode, Resolver resolve);

    void Clear();
    // Records the item at `offset` in library n.
    void Record(int n, uint32_t offset);
    bool Contains(const wl::HZ* hz, int hz_count, const wl::tagSYLLABLE* syllables, int syllable_count) const;
    Mode mode() const { return m_mode; }

    static bool Fits(int hz_count, int syllable_count)
    {
        return hz_count >= 0 && hz_count <= wl::WORDLIB_MAX_COUNT && syllable_count >= 0 &&
               syllable_count <= wl::WORDLIB_MAX_COUNT;
    }

private:
    // A reference packs the library (4 bits) and the offset / 2 (28 bits):
    // items lie at even offsets of buffers below 512 MiB.
    static constexpr int LIBRARY_BITS = 4;
    static constexpr int OFFSET_BITS = 32 - LIBRARY_BITS;

    const wl::tagWORDITEM* Resolve(uint32_t ref) const;
    void Insert(uint32_t ref, uint64_t hash);
    void Rehash(size_t capacity);
    void SwitchToPlain();
    void CopyIn(const wl::tagWORDITEM* item);

    Mode m_preferred;
    Mode m_mode;
    Resolver m_resolve;
    std::vector<uint32_t> m_slots;  // 0: empty
    size_t m_used = 0;
    std::vector<wl::tagCiAndSyllable> m_copies;
};
