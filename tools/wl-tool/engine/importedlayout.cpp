/*
 * Decides whether a library is laid out exactly as importing its own words would lay it out.
 * PlacementTrace replays the placement rule: an item goes at the end of its chain's last page if
 * it fits, otherwise on the next unused page number, linked from that last page. Matches checks
 * the header, walks pages from 0 checking each item and its replayed page and offset, then
 * compares page fills, count masks, links, chain heads and counts.
 */
#include "importedlayout.h"

#include "ci.h"
#include "wordlibhandler.h"

#include <algorithm>
#include <vector>

namespace wl {

namespace {

// Where the placement rule puts items, page by page, without writing them.
class PlacementTrace {
public:
    explicit PlacementTrace(int pages) : m_used(static_cast<size_t>(pages), 0), m_next(static_cast<size_t>(pages), -1)
    {
        std::fill(&m_first[0][0], &m_first[0][0] + WORDLIB_INDEX_INITIALS * WORDLIB_INDEX_INITIALS, -1);
        std::fill(&m_last[0][0], &m_last[0][0] + WORDLIB_INDEX_INITIALS * WORDLIB_INDEX_INITIALS, -1);
    }

    // The page and offset of the next item of chain (a, b) with `length`
    // bytes; false when it would need more pages than `pages`.
    bool Place(int a, int b, int length, int* page, int* offset)
    {
        // For example, when the last page has 10 bytes of room left, a 10-byte item still fits on
        // it, while a 12-byte item opens a new linked page.
        int& last = m_last[a][b];
        if (last < 0) {
            if (!NewPage(&last))
                return false;
            m_first[a][b] = last;
        } else if (m_used[static_cast<size_t>(last)] + length > WORDLIB_PAGE_DATA_LENGTH) {
            int added = -1;
            if (!NewPage(&added))
                return false;
            m_next[static_cast<size_t>(last)] = added;
            last = added;
        }
        *page = last;
        *offset = m_used[static_cast<size_t>(last)];
        m_used[static_cast<size_t>(last)] += length;
        return true;
    }

    int Count() const { return m_count; }
    int Used(int page) const { return m_used[static_cast<size_t>(page)]; }
    int Next(int page) const { return m_next[static_cast<size_t>(page)]; }
    int First(int a, int b) const { return m_first[a][b]; }

private:
    bool NewPage(int* page)
    {
        // Pages are numbered in the order chains first need them; needing more than the library's
        // page count fails the match.
        if (m_count >= static_cast<int>(m_used.size()))
            return false;
        *page = m_count++;
        return true;
    }

    std::vector<int> m_used;
    std::vector<int> m_next;
    int m_first[WORDLIB_INDEX_INITIALS][WORDLIB_INDEX_INITIALS];
    int m_last[WORDLIB_INDEX_INITIALS][WORDLIB_INDEX_INITIALS];
    int m_count = 0;
};

bool AllZero(const uint8_t* bytes, size_t count)
{
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

// The field as the import writes it from the value the export gives.
bool NameMatches(const HZ* field)
{
    // The field must equal the imported text exactly: up to WORDLIB_NAME_UNITS - 1 units, stopped
    // at the first 0 and zero-filled after it. So the last unit and anything after the terminator
    // must be 0.
    const std::vector<HZ> text = WordLibHandler::ImportedHeaderText(WordLibHandler::HeaderValue(field));
    HZ expected[WORDLIB_NAME_UNITS] = {};
    for (int i = 0; i < WORDLIB_NAME_UNITS - 1 && i < static_cast<int>(text.size()) && text[i] != 0; ++i)
        expected[i] = text[i];
    return std::equal(expected, expected + WORDLIB_NAME_UNITS, field);
}

}  // namespace

bool ImportedLayout::HeaderMatches(const tagWORDLIB* lib)
{
    const auto* reserved = lib->reserved;
    return lib->signature == WORDLIB_SIGNATURE && (lib->editable == 0 || lib->editable == 1) &&
           lib->creation_mark == WORDLIB_CREATION_MARK && NameMatches(lib->name) && NameMatches(lib->author) &&
           AllZero(reserved, sizeof lib->reserved);
}

// The import places the item itself, unchanged: no text round trip, no tone
// bits to drop, nothing refused or passed over.
bool ImportedLayout::ItemMatches(const tagWORDITEM* item)
{
    tagSYLLABLE syllables[WORDLIB_MAX_COUNT];
    if (!item->valid() || !WordLibHandler::ItemReadsBackUnchanged(item, syllables))
        return false;
    const int characters = item->hz_count();
    const int count = item->syllable_count();
    // An item is rejected if it has fewer characters than syllables, fewer syllables than
    // WORDLIB_MIN_COUNT, or a first or second initial outside page_index.
    if (characters < count || count < WORDLIB_MIN_COUNT || syllables[0].con() >= WORDLIB_INDEX_INITIALS ||
        syllables[1].con() >= WORDLIB_INDEX_INITIALS)
        return false;
    // A tone would be dropped.
    const tagSYLLABLE* stored = item->syllables();
    for (int i = 0; i < count; ++i) {
        if (stored[i] != syllables[i])
            return false;
    }
    return true;
}

bool ImportedLayout::Matches(const tagWORDLIB* lib)
{
    if (!lib || lib->page_count < 0 || !HeaderMatches(lib))
        return false;
    PlacementTrace trace(lib->page_count);
    // The cast only reaches the non-const page accessor and ForEachItem; the walk itself only
    // reads.
    auto* walked = const_cast<tagWORDLIB*>(lib);
    int words = 0;
    bool ok = true;
    for (int p = 0; p < lib->page_count && ok; ++p) {
        tagPAGE* page = walked->page(p);
        uint32_t lengths = 0;
        int end = 0;
        Ci::ForEachItem(page, [&](tagWORDITEM* item) {
            const int offset = static_cast<int>(reinterpret_cast<uint8_t*>(item) - page->data);
            int placedPage = -1;
            int placedOffset = -1;
            // Items must follow each other without gaps from offset 0, and the trace must put each
            // one at this same page and offset. Any mismatch stops the walk.
            ok = offset == end && ItemMatches(item) &&
                 trace.Place(item->syllables()[0].con(), item->syllables()[1].con(), item->length(), &placedPage,
                             &placedOffset) &&
                 placedPage == p && placedOffset == offset;
            lengths |= 1u << (item->syllable_count() % 32);
            end = offset + item->length();
            ++words;
            return ok;
        });
        // The page must end at its last item with the trace's fill, carry its own number and a
        // count mask naming exactly its items' counts, and hold zeros after the data.
        ok = ok && end == page->data_length && trace.Used(p) == end && page->page_no == p &&
             page->length_flag == lengths && AllZero(page->data + end, static_cast<size_t>(WORDLIB_PAGE_DATA_LENGTH - end));
    }
    // A page the trace never used, or a word_count other than the number of items walked, fails
    // the match.
    if (!ok || trace.Count() != lib->page_count || words != lib->word_count)
        return false;
    // Links and chain heads must equal the replay exactly, including -1 for an unlinked last page
    // and for an empty cell.
    for (int p = 0; p < lib->page_count; ++p) {
        if (lib->page(p)->next_page_no != trace.Next(p))
            return false;
    }
    for (int a = 0; a < WORDLIB_INDEX_INITIALS; ++a) {
        for (int b = 0; b < WORDLIB_INDEX_INITIALS; ++b) {
            if (lib->page_index[a][b] != trace.First(a, b))
                return false;
        }
    }
    return true;
}

}  // namespace wl
