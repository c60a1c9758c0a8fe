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

bool WordLibBuffer::load(const std::string& path, int64_t extra, LoadError* error)
{
    return load(path, [extra](int64_t n) { return extra + n; }, error);
}

bool WordLibBuffer::load(const std::string& path, const std::function<int64_t(int64_t)>& size_for,
                         LoadError* error)
{
    clear();
    const auto fail = [this, error](LoadError why) {
        clear();
        if (error)
            *error = why;
        return false;
    };
    const int64_t length = Utils::GetFileLength(path);
    if (length <= 0)
        return fail(LoadError::Missing);
    const int64_t size = size_for(length);
    if (length > MAX_FILE_LENGTH || size < length || size - length > MAX_EXTRA_ROOM || !allocate(size))
        return fail(LoadError::Unreadable);
    const int64_t read = Utils::LoadFromFile(path, data(), length);
    if (read <= 0)
        return fail(LoadError::Unreadable);
    switch (WordLibValidator::Find(data(), read)) {
    case WordLibValidator::Problem::None: break;
    case WordLibValidator::Problem::Short: return fail(LoadError::Short);
    case WordLibValidator::Problem::Signature: return fail(LoadError::Signature);
    case WordLibValidator::Problem::Damaged: return fail(LoadError::Damaged);
    }
    if (error)
        *error = LoadError::None;
    return true;
}

}  // namespace wl
