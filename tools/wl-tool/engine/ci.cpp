/*
 * Finds the word items of a syllable run. GetCiCandidates follows the page chain of the run's
 * first two initials, and GetCiInPage collects the matching items of each page into out, in chain
 * order, until max are found.
 */
#include "ci.h"

#include "syllable.h"

namespace wl {

int Ci::GetCiCandidates(tagWORDLIB* lib, const tagSYLLABLE* syllables, int count, tagCANDIDATE* out, int max,
                        int flags)
{
    if (max <= 0 || count < WORDLIB_MIN_COUNT || count > WORDLIB_MAX_COUNT || !lib || !syllables || !out)
        return 0;
    const int32_t* cell = PageIndexCell(lib, syllables[0], syllables[1]);
    if (!cell)
        return 0;
    int found = 0;
    int page = *cell;
    // A chain visits each page at most once; the hop bound keeps a damaged
    // chain from looping.
    for (int hops = 0; page >= 0 && page < lib->page_count && hops < lib->page_count; ++hops) {
        tagPAGE* p = lib->page(page);
        // Each page gets only the room left in out, so the results of successive pages pack end to
        // end.
        found += GetCiInPage(p, syllables, count, out + found, max - found, flags);
        if (found >= max)
            break;
        page = p->next_page_no;
    }
    return found;
}

int Ci::GetCiInPage(tagPAGE* page, const tagSYLLABLE* syllables, int count, tagCANDIDATE* out, int max, int flags)
{
    // Bit count % 32 of length_flag must be set, so a page without items of this count is skipped
    // unread.
    if (max <= 0 || !page || !(page->length_flag & (1u << (count % 32))))
        return 0;
    int found = 0;
    ForEachItem(page, [&](tagWORDITEM* item) {
        if (item->syllable_count() != count)
            return true;
        if (!(flags & ANY_HZ_COUNT) && item->hz_count() != item->syllable_count())
            return true;
        if (!Syllable::CompareSyllables(syllables, item->syllables(), count, 0))
            return true;
        tagCANDIDATE& c = out[found++];
        c.word = item;
        c.type = 1;
        c.source = 0;
        c.syllable = item->syllables();
        c.hz = item->hz();
        // Returning false once out is full ends the page walk, and the caller then stops the chain
        // as well.
        return found < max;
    });
    return found;
}

}  // namespace wl
