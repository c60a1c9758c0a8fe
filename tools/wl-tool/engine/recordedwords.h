#pragma once

#include "wordlibformat.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace wl {

// The words an operation has already handled. Two words are the same here
// when they have the same characters and, syllable by syllable, the same
// initial and final; tones are not compared.
//
// Hashed mode keeps, per word, one 32-bit slot: a reference to the recorded
// item (its library and its offset there, resolved through the resolver) and
// in the bits the references leave free a few bits of the word's hash, so
// that most probes never touch the item. Plain mode keeps a copy of each word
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
    // The libraries that items may come from: their number and the largest
    // buffer length. Called whenever a library is added.
    void SetLimits(int libraries, int64_t maxLength);
    // Room for `words` more recorded words without growing.
    void Reserve(size_t words);

    // Records the item at `offset` in library n.
    void Record(int n, uint32_t offset);
    // Records the item unless an equal word is recorded already; false then.
    bool RecordIfNew(int n, uint32_t offset);
    // Records an item that lies in no library the resolver knows (the rest
    // of the operation then scans copies).
    void RecordCopy(const tagWORDITEM* item);
    bool Contains(const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count) const;
    // Starts loading the slot where the search for this item's word begins;
    // as the second stage, the item that slot names.
    void Prefetch(const tagWORDITEM* item, bool second = false) const;
    Mode mode() const { return m_mode; }

    static bool Fits(int hz_count, int syllable_count)
    {
        return hz_count >= 0 && hz_count <= WORDLIB_MAX_COUNT && syllable_count >= 0 &&
               syllable_count <= WORDLIB_MAX_COUNT;
    }

private:
    struct Layout {
        int offsetBits = 0;  // offset / 2
        int libraryBits = 0;
        int refBits() const { return offsetBits + libraryBits; }
        int fingerprintBits() const { return 32 - refBits(); }
    };
    struct Probe {
        uint64_t hash;
        size_t slot;  // where the word is, or the empty slot that ends its search
        bool found;
    };

    Probe Find(const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count) const;
    const tagWORDITEM* Resolve(uint32_t slot) const;
    uint32_t Encode(int n, uint32_t offset, uint64_t hash) const;
    uint32_t Fingerprint(uint64_t hash) const;
    void Place(uint32_t value, uint64_t hash);
    void Rebuild(size_t capacity, const Layout& layout);
    void SwitchToPlain();
    void CopyIn(const tagWORDITEM* item);
    bool Encodable(int n, uint32_t offset) const;

    Mode m_preferred;
    Mode m_mode;
    Resolver m_resolve;
    Layout m_layout;
    std::vector<uint32_t> m_slots;  // 0: empty
    int m_bits = 0;
    size_t m_used = 0;
    std::vector<tagCiAndSyllable> m_copies;
};

}  // namespace wl
