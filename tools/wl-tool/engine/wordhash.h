#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // Puts a non-zero value into the first free slot from the hash's own on
    // (0 marks a free slot); the table must have one.
    static void Insert(std::vector<uint32_t>& slots, int bits, uint32_t value, uint64_t hash)
    {
        const size_t mask = slots.size() - 1;
        size_t i = Slot(hash, bits);
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = value;
    }

private:
    uint64_t m_h;
};

}  // namespace wl
