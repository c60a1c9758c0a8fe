#pragma once

#include "wordlibformat.h"

namespace wl {

// Word items and the lookup of the items of a syllable run.
class Ci {
public:
    // Lookup flag: also accept items whose character count differs from
    // their syllable count.
    static constexpr int ANY_HZ_COUNT = 0x4000000;

    static HZ* GetItemHZPtr(tagWORDITEM* item) { return item->hz(); }
    static tagWORDITEM* GetNextCiItem(tagWORDITEM* item)
    {
        return reinterpret_cast<tagWORDITEM*>(reinterpret_cast<uint8_t*>(item) + item->length());
    }

    // Items of the chain of the run's first two initials, in chain order, at
    // most `max` of them; the valid bit is not looked at.
    static int GetCiCandidates(tagWORDLIB* lib, const tagSYLLABLE* syllables, int count, tagCANDIDATE* out,
                               int max, int flags);
    static int GetCiInPage(tagPAGE* page, const tagSYLLABLE* syllables, int count, tagCANDIDATE* out, int max,
                           int flags);

    // Calls fn(item) for each item of the page in order; stops early when fn
    // returns false. Never steps outside the page's used data.
    template <typename Fn>
    static void ForEachItem(tagPAGE* page, Fn fn)
    {
        const int end = page->data_length < 0 ? 0
                        : page->data_length > WORDLIB_PAGE_DATA_LENGTH ? WORDLIB_PAGE_DATA_LENGTH
                                                                       : page->data_length;
        int offset = 0;
        while (offset + 4 <= end) {
            auto* item = reinterpret_cast<tagWORDITEM*>(page->data + offset);
            const int length = item->length();
            if (offset + length > end)
                return;
            if (!fn(item))
                return;
            offset += length;
        }
    }
};

}  // namespace wl
