#include "wordlibvalidator.h"

#include <vector>

namespace wl {

namespace {

bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

bool PageNumberOk(int32_t n, int32_t page_count) { return n == -1 || (n >= 0 && n < page_count); }

bool ItemsFill(const tagPAGE* page)
{
    const int end = page->data_length;
    int offset = 0;
    while (offset < end) {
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
        if (page != -1 && seenBy[page] == start)
            return false;
    }
    return true;
}

}  // namespace

bool WordLibValidator::Check(const uint8_t* data, int64_t length, std::string* error)
{
    if (!data || length < WORDLIB_HEADER_SIZE)
        return Fail(error, "shorter than the header");
    const auto* lib = reinterpret_cast<const tagWORDLIB*>(data);
    if (lib->signature != WORDLIB_SIGNATURE)
        return Fail(error, "wrong signature");
    if (lib->page_count < 0)
        return Fail(error, "negative page count");
    if (WORDLIB_HEADER_SIZE + static_cast<int64_t>(WORDLIB_PAGE_SIZE) * lib->page_count > length)
        return Fail(error, "page count beyond the end of the file");
    for (int a = 0; a < WORDLIB_INDEX_INITIALS; ++a) {
        for (int b = 0; b < WORDLIB_INDEX_INITIALS; ++b) {
            if (!PageNumberOk(lib->page_index[a][b], lib->page_count))
                return Fail(error, "page index cell out of range");
        }
    }
    for (int32_t n = 0; n < lib->page_count; ++n) {
        const tagPAGE* page = lib->page(n);
        if (!PageNumberOk(page->next_page_no, lib->page_count))
            return Fail(error, "next page out of range");
        if (page->data_length < 0 || page->data_length > WORDLIB_PAGE_DATA_LENGTH)
            return Fail(error, "data length out of range");
        if (!ItemsFill(page))
            return Fail(error, "items do not fill the data length");
    }
    if (!ChainsEnd(lib))
        return Fail(error, "a chain loops");
    return true;
}

}  // namespace wl
