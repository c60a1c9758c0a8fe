#pragma once

#include "wordlibformat.h"

#include <algorithm>
#include <cstdint>
#include <functional>

// Walks the items of a library in storage order (pages 0 to page count - 1,
// items from the start of each page's data), yielding their offsets from the
// start of the library. The library is fetched anew at every step, so its
// memory may move in between; pages added during the walk are not visited.
class ItemCursor {
public:
    using Fetch = std::function<const wl::tagWORDLIB*()>;

    explicit ItemCursor(Fetch fetch) : m_fetch(std::move(fetch)), m_pages(m_fetch()->page_count) {}

    bool Next(uint32_t* offset)
    {
        while (m_page < m_pages) {
            const wl::tagPAGE* page = m_fetch()->page(m_page);
            const int end = std::min(std::max(page->data_length, 0), wl::WORDLIB_PAGE_DATA_LENGTH);
            if (m_offset + 4 <= end) {
                const auto* item = reinterpret_cast<const wl::tagWORDITEM*>(page->data + m_offset);
                const int length = item->length();
                if (m_offset + length <= end) {
                    *offset = static_cast<uint32_t>(wl::WORDLIB_HEADER_SIZE + int64_t(wl::WORDLIB_PAGE_SIZE) * m_page +
                                                    16 + m_offset);
                    m_offset += length;
                    return true;
                }
            }
            ++m_page;
            m_offset = 0;
        }
        return false;
    }

private:
    Fetch m_fetch;
    int m_pages;
    int m_page = 0;
    int m_offset = 0;
};
