/*
 * Checks a library's bytes before anything follows the offsets in them. FindInHeader checks the
 * length and signature, that page_count pages fit in the file, and that every index cell is -1 or
 * an existing page. Find then checks each page's link, its data length, and that its items fill
 * the data exactly, and last that no chain loops. The header checks come first, so the page loop
 * can trust page_count.
 */
#include "wordlibvalidator.h"

#include <vector>

namespace wl {

namespace {

// -1 ends a chain or marks an empty cell; any other value must name an existing page.
bool PageNumberOk(int32_t n, int32_t page_count) { return n == -1 || (n >= 0 && n < page_count); }

bool ItemsFill(const tagPAGE* page)
{
    const int end = page->data_length;
    int offset = 0;
    while (offset < end) {
        // Four bytes must remain to read an item's head and length; an item running past the end
        // leaves offset beyond end, so the final comparison fails.
        if (offset + 4 > end)
            return false;
        const auto* item = reinterpret_cast<const tagWORDITEM*>(page->data + offset);
        offset += item->length();
    }
    return offset == end;
}

// Every walk along next_page_no must end at -1: marks each page with the
// walk that first reached it, so meeting the current walk again is a cycle.
bool ChainsEnd(const tagWORDLIB* lib)
{
    const int32_t count = lib->page_count;
    std::vector<int32_t> seenBy(static_cast<size_t>(count), -1);
    for (int32_t start = 0; start < count; ++start) {
        int32_t page = start;
        while (page != -1 && seenBy[page] == -1) {
            seenBy[page] = start;
            page = lib->page(page)->next_page_no;
        }
        // Reaching a page marked by an earlier walk is fine, since that walk already ended at -1;
        // a page linking to itself, such as 2 to 2, is met again by its own walk and fails.
        if (page != -1 && seenBy[page] == start)
            return false;
    }
    return true;
}

}  // namespace

WordLibValidator::Problem WordLibValidator::FindInHeader(const uint8_t* header, int64_t headerLength,
                                                         int64_t fileLength)
{
    // Too few bytes for the signature is Short before the signature is read.
    if (!header || headerLength < static_cast<int64_t>(sizeof(uint32_t)) || fileLength < headerLength)
        return Problem::Short;
    const auto* lib = reinterpret_cast<const tagWORDLIB*>(header);
    if (lib->signature != WORDLIB_SIGNATURE)
        return Problem::Signature;
    // The pages' size is computed in 64 bits, and a negative page_count is refused before it is
    // used.
    if (headerLength < WORDLIB_HEADER_SIZE || lib->page_count < 0 ||
        WORDLIB_HEADER_SIZE + static_cast<int64_t>(WORDLIB_PAGE_SIZE) * lib->page_count > fileLength)
        return Problem::Short;
    for (int a = 0; a < WORDLIB_INDEX_INITIALS; ++a) {
        for (int b = 0; b < WORDLIB_INDEX_INITIALS; ++b) {
            if (!PageNumberOk(lib->page_index[a][b], lib->page_count))
                return Problem::Damaged;
        }
    }
    return Problem::None;
}

WordLibValidator::Problem WordLibValidator::Find(const uint8_t* data, int64_t length)
{
    // The whole buffer serves as both header and file.
    const Problem headerProblem = FindInHeader(data, length, length);
    if (headerProblem != Problem::None)
        return headerProblem;
    const auto* lib = reinterpret_cast<const tagWORDLIB*>(data);
    for (int32_t n = 0; n < lib->page_count; ++n) {
        const tagPAGE* page = lib->page(n);
        if (!PageNumberOk(page->next_page_no, lib->page_count) || page->data_length < 0 ||
            page->data_length > WORDLIB_PAGE_DATA_LENGTH || !ItemsFill(page))
            return Problem::Damaged;
    }
    return ChainsEnd(lib) ? Problem::None : Problem::Damaged;
}

}  // namespace wl
