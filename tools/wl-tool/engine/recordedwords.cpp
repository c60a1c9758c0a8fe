/*
 * Tracks which words an operation has already seen, in one of two stores. Hashed mode is an
 * open-addressing table of 32-bit slots, a power of two in size, kept at most three-quarters full
 * and probed linearly from the word's hash. Each slot packs a library index and half-offset in its
 * low refBits and hash bits above them, so Find resolves an item only when those bits match.
 * SetLimits widens the bit split as libraries are added. A reference that cannot fit makes
 * SwitchToPlain copy every recorded word into m_copies, which later lookups scan; Clear returns to
 * the preferred mode.
 */
#include "recordedwords.h"

#include "wordhash.h"

#include <algorithm>
#include <cstring>

namespace wl {

namespace {

// Masking in both HashWord and SameWord keeps hashing consistent with equality: words that differ
// only in tone hash alike and compare equal.
constexpr uint16_t kInitialAndFinal = 0x7FF;  // tone bits left out
// The first table has 2^10 = 1024 slots.
constexpr int kFirstBits = 10;

uint64_t HashWord(const HZ* hz, int hz_count, const tagSYLLABLE* syllables, int syllable_count)
{
    // The hash is seeded with both counts, the character count in the low byte and the syllable
    // count shifted up by 8, so equal codes split differently start from different states.
    WordHash h(static_cast<uint64_t>(hz_count) | (static_cast<uint64_t>(syllable_count) << 8));
    for (int i = 0; i < syllable_count; ++i)
        h.add(syllables[i].code & kInitialAndFinal);
    for (int i = 0; i < hz_count; ++i)
        h.add(hz[i]);
    return h.value();
}

uint64_t HashItem(const tagWORDITEM* item)
{
    return HashWord(item->hz(), item->hz_count(), item->syllables(), item->syllable_count());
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

// Bits needed for the values 0 .. n - 1.
int BitsFor(uint64_t n)
{
    // Example: n = 5 needs 3 bits (1, 2 and 4 are below 5; 8 is not); n = 1 needs 0. The result is
    // capped at 63.
    int bits = 0;
    while (bits < 63 && (uint64_t(1) << bits) < n)
        ++bits;
    return bits;
}

}  // namespace

// m_preferred is kept so that Clear can leave plain mode again.
RecordedWords::RecordedWords(Mode mode, Resolver resolve)
    : m_preferred(mode), m_mode(mode), m_resolve(std::move(resolve))
{
}

void RecordedWords::Clear()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_bits = 0;
    m_used = 0;
    m_copies.clear();
    m_mode = m_preferred;
}

void RecordedWords::SetLimits(int libraries, int64_t maxLength)
{
    Layout layout;
    // Offsets are halved because only even offsets are encodable. Example: maxLength 100000 gives
    // 50001 values, so 16 offset bits; 3 libraries give 2 library bits.
    layout.libraryBits = BitsFor(static_cast<uint64_t>(libraries > 0 ? libraries : 1));
    layout.offsetBits = BitsFor(static_cast<uint64_t>(maxLength > 0 ? maxLength : 1) / 2 + 1);
    // The layout only widens; Clear keeps it too.
    if (layout.refBits() <= m_layout.refBits() && layout.libraryBits <= m_layout.libraryBits &&
        layout.offsetBits <= m_layout.offsetBits)
        return;
    layout.libraryBits = std::max(layout.libraryBits, m_layout.libraryBits);
    layout.offsetBits = std::max(layout.offsetBits, m_layout.offsetBits);
    // A reference wider than 32 bits cannot share a slot, so the recorded words become copies.
    if (m_mode == Mode::Hashed && layout.refBits() > 32) {
        SwitchToPlain();
        return;
    }
    // The filled slots use the old bit split, so they are re-encoded under the new one at the same
    // capacity; an empty table only takes the new layout.
    if (m_mode == Mode::Hashed && m_used > 0)
        Rebuild(m_slots.size(), layout);
    m_layout = layout;
}

void RecordedWords::Reserve(size_t words)
{
    if (m_mode != Mode::Hashed)
        return;
    // Example: on an empty table, 1000 words need 4000 > 1024 * 3, so capacity doubles to 2048,
    // where 4000 <= 6144 holds.
    size_t capacity = m_slots.empty() ? (size_t(1) << kFirstBits) : m_slots.size();
    while ((m_used + words) * 4 > capacity * 3)
        capacity *= 2;
    if (capacity != m_slots.size())
        Rebuild(capacity, m_layout);
}

bool RecordedWords::Encodable(int n, uint32_t offset) const
{
    // Only offset / 2 is stored, so an odd offset cannot be encoded. The library index and
    // half-offset must also fit their bit widths; otherwise RecordIfNew falls back to plain mode.
    return n >= 0 && !(offset & 1) && uint64_t(n) < (uint64_t(1) << m_layout.libraryBits) &&
           uint64_t(offset >> 1) < (uint64_t(1) << m_layout.offsetBits);
}

uint32_t RecordedWords::Fingerprint(uint64_t hash) const
{
    const int bits = m_layout.fingerprintBits();
    return bits <= 0 ? 0u : static_cast<uint32_t>(hash & ((uint64_t(1) << bits) - 1));
}

// Reference part never 0: items lie past the 3072-byte header.
uint32_t RecordedWords::Encode(int n, uint32_t offset, uint64_t hash) const
{
    // Example: with libraryBits 4 and offsetBits 16, library 2 at offset 4000 gives ref = (2 <<
    // 16) | 2000 = 133072, and the top 12 bits hold the fingerprint.
    const uint32_t ref = (static_cast<uint32_t>(n) << m_layout.offsetBits) | (offset >> 1);
    const int refBits = m_layout.refBits();
    // With all 32 bits taken by the reference there is no fingerprint. The branch also avoids a
    // shift by 32, which C++ leaves undefined.
    return refBits >= 32 ? ref : (Fingerprint(hash) << refBits) | ref;
}

const tagWORDITEM* RecordedWords::Resolve(uint32_t slot) const
{
    const int refBits = m_layout.refBits();
    const uint32_t ref = refBits >= 32 ? slot : slot & ((1u << refBits) - 1);
    const int n = static_cast<int>(ref >> m_layout.offsetBits);
    const uint32_t offset = (ref & ((1u << m_layout.offsetBits) - 1)) * 2;
    // The resolver is asked on every resolve, since a library's memory may move between calls.
    return reinterpret_cast<const tagWORDITEM*>(m_resolve(n) + offset);
}

RecordedWords::Probe RecordedWords::Find(const HZ* hz, int hz_count, const tagSYLLABLE* syllables,
                                         int syllable_count) const
{
    // The hash is kept in the probe so that RecordIfNew can encode the fingerprint without hashing
    // again.
    Probe probe{HashWord(hz, hz_count, syllables, syllable_count), 0, false};
    if (m_slots.empty())
        return probe;
    const int refBits = m_layout.refBits();
    const uint32_t fingerprint = Fingerprint(probe.hash);
    const size_t mask = m_slots.size() - 1;
    // The loop ends because the load never exceeds three quarters, so an empty slot always lies
    // ahead.
    for (size_t i = WordHash::Slot(probe.hash, m_bits);; i = (i + 1) & mask) {
        const uint32_t slot = m_slots[i];
        if (slot == 0) {
            probe.slot = i;
            return probe;
        }
        // A fingerprint mismatch proves a different word without touching the item's memory.
        if (refBits < 32 && (slot >> refBits) != fingerprint)
            continue;
        const tagWORDITEM* item = Resolve(slot);
        if (SameWord(item->hz(), item->hz_count(), item->syllables(), item->syllable_count(), hz, hz_count,
                     syllables, syllable_count)) {
            probe.slot = i;
            probe.found = true;
            return probe;
        }
    }
}

bool RecordedWords::RecordIfNew(int n, uint32_t offset)
{
    const auto* item = reinterpret_cast<const tagWORDITEM*>(m_resolve(n) + offset);
    // A word too long for a copy is reported as new but not recorded, alike in both modes.
    if (!Fits(item->hz_count(), item->syllable_count()))
        return true;
    if (m_mode == Mode::Hashed && !Encodable(n, offset))
        SwitchToPlain();
    if (m_mode == Mode::Plain) {
        if (Contains(item->hz(), item->hz_count(), item->syllables(), item->syllable_count()))
            return false;
        CopyIn(item);
        return true;
    }
    // Growing first matters: the empty slot that Find returns must belong to the table the word
    // goes into.
    if ((m_used + 1) * 4 > m_slots.size() * 3)
        Reserve(1);
    const Probe probe = Find(item->hz(), item->hz_count(), item->syllables(), item->syllable_count());
    if (probe.found)
        return false;
    m_slots[probe.slot] = Encode(n, offset, probe.hash);
    ++m_used;
    return true;
}

void RecordedWords::Record(int n, uint32_t offset) { RecordIfNew(n, offset); }

void RecordedWords::RecordCopy(const tagWORDITEM* item)
{
    if (!Fits(item->hz_count(), item->syllable_count()))
        return;
    // An item from no known library has no reference to encode, so only plain mode can hold it.
    if (m_mode == Mode::Hashed)
        SwitchToPlain();
    CopyIn(item);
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
    if (m_used == 0 || !Fits(hz_count, syllable_count))
        return false;
    return Find(hz, hz_count, syllables, syllable_count).found;
}

void RecordedWords::Prefetch(const tagWORDITEM* item, bool second) const
{
    if (m_mode != Mode::Hashed || m_slots.empty() || !Fits(item->hz_count(), item->syllable_count()))
        return;
    const uint64_t hash = HashItem(item);
    const uint32_t* slot = &m_slots[WordHash::Slot(hash, m_bits)];
    if (!second) {
        __builtin_prefetch(slot);
        return;
    }
    // Second stage: the slot is in the cache by now; fetch the item it names.
    const int refBits = m_layout.refBits();
    // Only when the home slot is filled and its fingerprint matches, the same test Find applies
    // before resolving.
    if (*slot != 0 && (refBits >= 32 || (*slot >> refBits) == Fingerprint(hash)))
        __builtin_prefetch(Resolve(*slot));
}

void RecordedWords::Place(uint32_t value, uint64_t hash)
{
    WordHash::Insert(m_slots, m_bits, value, hash);
    ++m_used;
}

// A new table of `capacity` slots (a power of two) in `layout`, holding the
// words recorded so far.
void RecordedWords::Rebuild(size_t capacity, const Layout& layout)
{
    std::vector<const tagWORDITEM*> items;
    std::vector<std::pair<int, uint32_t>> refs;
    refs.reserve(m_used);
    // References are decoded under the old layout before m_layout is replaced; decoding afterwards
    // would misread the bits.
    for (uint32_t slot : m_slots) {
        if (slot == 0)
            continue;
        const int refBits = m_layout.refBits();
        const uint32_t ref = refBits >= 32 ? slot : slot & ((1u << refBits) - 1);
        refs.emplace_back(static_cast<int>(ref >> m_layout.offsetBits),
                          (ref & ((1u << m_layout.offsetBits) - 1)) * 2);
    }
    m_slots.assign(capacity, 0);
    // Example: capacity 2048 gives m_bits = 11.
    m_bits = BitsFor(capacity);
    m_used = 0;
    m_layout = layout;
    for (const auto& ref : refs) {
        const auto* item = reinterpret_cast<const tagWORDITEM*>(m_resolve(ref.first) + ref.second);
        const uint64_t hash = HashItem(item);
        // Both the home slot and the fingerprint depend on the new layout, so each word is hashed
        // and placed again.
        Place(Encode(ref.first, ref.second, hash), hash);
    }
}

// A library or offset that a reference cannot hold: the words recorded so
// far become copies, and the rest of the operation scans them.
void RecordedWords::SwitchToPlain()
{
    // This must run before the slots are cleared, since Resolve reads them with the current
    // layout.
    for (uint32_t slot : m_slots) {
        if (slot != 0)
            CopyIn(Resolve(slot));
    }
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_bits = 0;
    m_used = 0;
    m_mode = Mode::Plain;
}

void RecordedWords::CopyIn(const tagWORDITEM* item)
{
    tagCiAndSyllable word;
    // The unused tails of the fixed arrays are left zero.
    std::memset(&word, 0, sizeof word);
    word.ci_count = item->hz_count();
    word.syllable_count = item->syllable_count();
    // Every caller passed Fits first, which keeps both counts within the copy's arrays.
    std::memcpy(word.hz, item->hz(), sizeof(HZ) * static_cast<size_t>(word.ci_count));
    std::memcpy(word.syllable, item->syllables(), sizeof(tagSYLLABLE) * static_cast<size_t>(word.syllable_count));
    m_copies.push_back(word);
}

}  // namespace wl
