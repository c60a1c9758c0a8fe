#pragma once

#include "wordlibformat.h"

#include <cstdint>

namespace wl {

class ChainTails;

// The one rule by which new items enter a library: the item goes to the end
// of the chain of its first two initials, on a new page when the last page of
// the chain has no room. Every writer uses it, so equal inputs give equal
// bytes.
class WordLibPlacement {
public:
    // Allocates page `page_count` when it fits into a buffer of `buffer_size`
    // bytes; its number, or -1.
    static int NewPage(tagWORDLIB* lib, int64_t buffer_size);
    // Last page of the chain that starts at `first`, or -1 for a broken chain.
    static int LastPageOfChain(const tagWORDLIB* lib, int first);
    // Places a valid item; 1 on success, 0 when the counts are outside 2..32,
    // the first two syllables have no index cell, or no page could be
    // allocated (the library is then unchanged).
    static int AddItem(tagWORDLIB* lib, int64_t buffer_size, const HZ* hz, int hz_count,
                       const tagSYLLABLE* syllables, int syllable_count, int frequency);
    // The same rule, with the library's remembered chain ends (kept up to
    // date) and the offset of the new item from the start of the library.
    static int AddItem(tagWORDLIB* lib, int64_t buffer_size, const HZ* hz, int hz_count,
                       const tagSYLLABLE* syllables, int syllable_count, int frequency, ChainTails* tails,
                       uint32_t* offset = nullptr);
    // Folds a word into the equal item already in the library instead of
    // placing it again: the item becomes valid (and counted) again and keeps
    // the higher frequency.
    static void FoldInto(tagWORDLIB* lib, tagWORDITEM* item, int frequency);
    // Bytes of the library as it is written back.
    static int64_t LibrarySize(const tagWORDLIB* lib)
    {
        return WORDLIB_HEADER_SIZE + static_cast<int64_t>(WORDLIB_PAGE_SIZE) * lib->page_count;
    }
    // The header of an empty library: no words, no pages, every index cell -1.
    static void InitEmptyHeader(tagWORDLIB* lib, const HZ* name, const HZ* author, int editable);
};

}  // namespace wl
