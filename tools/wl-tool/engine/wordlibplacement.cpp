/*
 * Places new word items into a library held in one buffer. Pages are taken in order at index
 * page_count, and each index cell of a syllable pair points to the first page of a chain linked by
 * next_page_no. An item is appended to the chain's last page, or to a fresh page linked behind it
 * when the last page is full. An optional ChainTails supplies a page to start the walk from and is
 * told the new end. InitEmptyHeader must run first, since NewPage and AddItem rely on page_count
 * starting at 0 and on every cell being -1.
 */
#include "wordlibplacement.h"

#include "chaintails.h"

#include <cstring>

namespace wl {

namespace {

// The field is zero-filled first, so at most WORDLIB_NAME_UNITS - 1 units are copied and the name
// always ends in 0; a null text leaves the field all zero.
void CopyName(HZ* field, const HZ* text)
{
    std::memset(field, 0, WORDLIB_NAME_UNITS * sizeof(HZ));
    if (!text)
        return;
    for (int i = 0; i < WORDLIB_NAME_UNITS - 1 && text[i] != 0; ++i)
        field[i] = text[i];
}

}  // namespace

int WordLibPlacement::NewPage(tagWORDLIB* lib, int64_t buffer_size)
{
    if (!lib)
        return -1;
    const int n = lib->page_count;
    // The test runs in 64 bits so a large page_count cannot overflow it; on refusal nothing in the
    // library changes.
    if (static_cast<int64_t>(n) * WORDLIB_PAGE_SIZE + WORDLIB_EMPTY_FILE_SIZE > buffer_size)
        return -1;
    tagPAGE* page = lib->page(n);
    page->page_no = n;
    page->next_page_no = -1;
    page->length_flag = 0;
    page->data_length = 0;
    // page_count grows only after the page is set up, so page numbers stay dense from 0 to
    // page_count - 1.
    lib->page_count = n + 1;
    return n;
}

int WordLibPlacement::LastPageOfChain(const tagWORDLIB* lib, int first)
{
    int page = first;
    // A sound chain visits each page at most once, so running out of hops means a loop; like a
    // link outside 0..page_count-1, it gives -1.
    for (int hops = 0; hops < lib->page_count; ++hops) {
        if (page < 0 || page >= lib->page_count)
            return -1;
        const int next = lib->page(page)->next_page_no;
        if (next == -1)
            return page;
        page = next;
    }
    return -1;
}

int WordLibPlacement::AddItem(tagWORDLIB* lib, int64_t buffer_size, const HZ* hz, int hz_count,
                              const tagSYLLABLE* syllables, int syllable_count, int frequency)
{
    return AddItem(lib, buffer_size, hz, hz_count, syllables, syllable_count, frequency, nullptr);
}

int WordLibPlacement::AddItem(tagWORDLIB* lib, int64_t buffer_size, const HZ* hz, int hz_count,
                              const tagSYLLABLE* syllables, int syllable_count, int frequency, ChainTails* tails,
                              uint32_t* offset)
{
    if (!lib || !hz || !syllables || hz_count < WORDLIB_MIN_COUNT || hz_count > WORDLIB_MAX_COUNT ||
        syllable_count < WORDLIB_MIN_COUNT || syllable_count > WORDLIB_MAX_COUNT)
        return 0;
    // A null cell rejects the item before any page is taken.
    int32_t* cell = PageIndexCell(lib, syllables[0], syllables[1]);
    if (!cell)
        return 0;
    const int a = syllables[0].con();
    const int b = syllables[1].con();
    // A cell of -1 means the pair has no chain yet; its first page is taken here and the cell
    // points to it.
    if (*cell == -1) {
        const int page = NewPage(lib, buffer_size);
        if (page < 0)
            return 0;
        *cell = page;
    }
    // With tails, the walk starts from the page StartOf gives rather than the chain head; either
    // way it ends at the chain's last page.
    int last = LastPageOfChain(lib, tails ? tails->StartOf(a, b, *cell) : *cell);
    if (last < 0)
        return 0;
    const int length = GetItemLength(hz_count, syllable_count);
    // Items never span pages: an item that does not fit the rest of the last page opens a new page
    // linked behind it.
    if (lib->page(last)->data_length + length > WORDLIB_PAGE_DATA_LENGTH) {
        const int page = NewPage(lib, buffer_size);
        if (page < 0)
            return 0;
        lib->page(last)->next_page_no = page;
        last = page;
    }
    if (tails)
        tails->SetLast(a, b, last);
    tagPAGE* page = lib->page(last);
    // The item is written right after the page's used data, so items lie back to back.
    auto* item = reinterpret_cast<tagWORDITEM*>(page->data + page->data_length);
    item->setHead(tagWORDITEM::makeHead(hz_count, syllable_count, frequency));
    std::memcpy(item->syllables(), syllables, sizeof(tagSYLLABLE) * syllable_count);
    std::memcpy(item->hz(), hz, sizeof(HZ) * hz_count);
    // One bit per syllable count present on the page; 3 syllables set bit 3, and 32 wraps to bit
    // 0.
    page->length_flag |= 1u << (syllable_count % 32);
    page->data_length += length;
    lib->word_count += 1;
    if (offset)
        *offset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(item) - reinterpret_cast<uint8_t*>(lib));
    return 1;
}

void WordLibPlacement::FoldInto(tagWORDLIB* lib, tagWORDITEM* item, int frequency)
{
    // A revived item is counted again only once; the frequency is only ever raised, so a stored 5
    // stays 5 against a new 3 and becomes 8 against a new 8.
    if (!item->valid()) {
        item->setValid(1);
        lib->word_count += 1;
    }
    if (item->frequency() < frequency)
        item->setFrequency(frequency);
}

void WordLibPlacement::InitEmptyHeader(tagWORDLIB* lib, const HZ* name, const HZ* author, int editable)
{
    lib->signature = WORDLIB_SIGNATURE;
    CopyName(lib->name, name);
    CopyName(lib->author, author);
    lib->word_count = 0;
    lib->page_count = 0;
    lib->editable = editable;
    lib->creation_mark = WORDLIB_CREATION_MARK;
    // A cell of -1 means no chain, which AddItem tests before taking a first page.
    for (auto& row : lib->page_index)
        for (int32_t& cell : row)
            cell = -1;
}

}  // namespace wl
