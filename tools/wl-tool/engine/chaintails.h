#pragma once

#include "wordlibformat.h"

#include <array>
#include <cstdint>

namespace wl {

// Remembers the last page found for each chain of one library, so that
// placing an item does not walk its whole chain again. The walk starts at the
// remembered page instead of the chain's first: a page that was once on a
// chain stays on it (pages are never freed and a link only ever changes from
// -1 to a new page), so both walks end on the same page.
//
// Belongs to one library's memory: a new or reloaded library needs a new one.
class ChainTails {
public:
    ChainTails() { m_last.fill(-1); }

    // The page a walk of chain (a, b), whose first page is `first`, may start
    // from.
    int StartOf(int a, int b, int first) const
    {
        const int last = m_last[static_cast<size_t>(a * WORDLIB_INDEX_INITIALS + b)];
        return last >= 0 ? last : first;
    }
    void SetLast(int a, int b, int page) { m_last[static_cast<size_t>(a * WORDLIB_INDEX_INITIALS + b)] = page; }

private:
    std::array<int32_t, WORDLIB_INDEX_INITIALS * WORDLIB_INDEX_INITIALS> m_last;
};

}  // namespace wl
