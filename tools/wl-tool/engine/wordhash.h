#pragma once

#include <cstdint>

namespace wl {

// Hashing of word keys for the merge tool's tables: a multiply-xorshift mix
// of 16-bit units, good enough for open addressing with linear probing.
class WordHash {
public:
    explicit WordHash(uint64_t seed) : m_h(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

    void add(uint64_t value)
    {
        m_h = (m_h ^ value) * 0xFF51AFD7ED558CCDull;
        m_h ^= m_h >> 32;
    }
    uint64_t value() const
    {
        uint64_t h = m_h * 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }

    // The slot of a hash in a table of 2^bits slots.
    static size_t Slot(uint64_t hash, int bits) { return static_cast<size_t>(hash >> (64 - bits)); }

private:
    uint64_t m_h;
};

}  // namespace wl
