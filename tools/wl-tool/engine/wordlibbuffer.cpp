#include "wordlibbuffer.h"

#include "utils.h"
#include "wordlibvalidator.h"

#include <new>

namespace wl {

bool WordLibBuffer::allocate(int64_t size)
{
    clear();
    return grow(size);
}

bool WordLibBuffer::grow(int64_t size)
{
    if (size < m_size || size > MAX_FILE_LENGTH + MAX_EXTRA_ROOM)
        return false;
    try {
        m_words.resize(static_cast<size_t>((size + 7) / 8), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_size = size;
    return true;
}

void WordLibBuffer::clear()
{
    m_words.clear();
    m_words.shrink_to_fit();
    m_size = 0;
}

bool WordLibBuffer::load(const std::string& path, int64_t extra, std::string* error)
{
    return load(path, [extra](int64_t n) { return extra + n; }, error);
}

bool WordLibBuffer::load(const std::string& path, const std::function<int64_t(int64_t)>& size_for,
                         std::string* error)
{
    clear();
    const auto fail = [error](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    const int64_t length = Utils::GetFileLength(path);
    if (length <= 0)
        return fail("missing or empty file");
    if (length > MAX_FILE_LENGTH)
        return fail("file too large");
    const int64_t size = size_for(length);
    if (size < length || size - length > MAX_EXTRA_ROOM || !allocate(size))
        return fail("no memory for the library");
    const int64_t read = Utils::LoadFromFile(path, data(), length);
    if (read <= 0) {
        clear();
        return fail("nothing read");
    }
    std::string why;
    if (!WordLibValidator::Check(data(), read, &why)) {
        clear();
        if (error)
            *error = why;
        return false;
    }
    return true;
}

}  // namespace wl
