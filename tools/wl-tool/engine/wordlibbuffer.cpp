/*
 * Keeps one library's memory as a private anonymous mapping. load checks the file, sizes the
 * buffer through allocate, reads the bytes in and has the validator judge them. allocate and grow
 * both end in mapAtLeast, which maps or remaps in whole units, so m_size (the bytes in use) never
 * exceeds m_mapped (the bytes mapped). clear unmaps and zeroes all three fields, and every refusal
 * in load passes through it, so a failed load leaves an empty buffer.
 */
#include "wordlibbuffer.h"

#include "regularfile.h"
#include "utils.h"
#include "wordlibvalidator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace wl {

namespace {

// 2 << 20 is 2 MiB, the rounding unit once a buffer reaches that size.
constexpr int64_t kLargePage = 2 << 20;

// A large buffer is mapped in whole large pages, which the system can then
// back with huge pages: a library of many megabytes is read or built with
// a handful of page faults instead of thousands.
int64_t MappedSize(int64_t size)
{
    static const int64_t page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    const int64_t unit = size >= kLargePage ? kLargePage : page;
    // Rounded up to the unit: with 4096-byte pages, 5000 bytes map 8192, and 3 MiB maps 4 MiB.
    return (size + unit - 1) / unit * unit;
}

}  // namespace

WordLibBuffer::~WordLibBuffer() { clear(); }

// The source is left with a null pointer and zero sizes, so its destructor unmaps nothing.
WordLibBuffer::WordLibBuffer(WordLibBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_mapped(std::exchange(other.m_mapped, 0)),
      m_size(std::exchange(other.m_size, 0))
{
}

WordLibBuffer& WordLibBuffer::operator=(WordLibBuffer&& other) noexcept
{
    if (this != &other) {
        // The old mapping is released before the other's is taken over; the self-move check keeps
        // this from unmapping the memory that would be kept.
        clear();
        m_data = std::exchange(other.m_data, nullptr);
        m_mapped = std::exchange(other.m_mapped, 0);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool WordLibBuffer::allocate(int64_t size)
{
    clear();
    return grow(size);
}

// Fresh anonymous pages, and those a mapping grows by, read as zero.
bool WordLibBuffer::mapAtLeast(int64_t size)
{
    if (size <= m_mapped)
        return true;
    const int64_t mapped = MappedSize(size);
    // With MREMAP_MAYMOVE the bytes are kept but the address may change, so any pointer into the
    // old data is stale after a growth.
    void* to = m_data ? ::mremap(m_data, static_cast<size_t>(m_mapped), static_cast<size_t>(mapped), MREMAP_MAYMOVE)
                      : ::mmap(nullptr, static_cast<size_t>(mapped), PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (to == MAP_FAILED)
        return false;
    m_data = static_cast<uint8_t*>(to);
    m_mapped = mapped;
    if (mapped >= kLargePage)
        ::madvise(m_data, static_cast<size_t>(m_mapped), MADV_HUGEPAGE);
    return true;
}

bool WordLibBuffer::grow(int64_t size)
{
    // Shrinking is refused, so grow never drops content; an equal size succeeds.
    if (size < m_size || size > MAX_FILE_LENGTH + MAX_EXTRA_ROOM || !mapAtLeast(size))
        return false;
    m_size = size;
    return true;
}

bool WordLibBuffer::reserve(int64_t size)
{
    // Only the mapping grows; m_size, and so lib(), stay as they were.
    return size <= MAX_FILE_LENGTH + MAX_EXTRA_ROOM && mapAtLeast(size);
}

void WordLibBuffer::clear()
{
    if (m_data)
        ::munmap(m_data, static_cast<size_t>(m_mapped));
    m_data = nullptr;
    m_mapped = 0;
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
    // The length and the bytes are those of the file opened, which is never
    // waited on.
    const RegularFile file(QByteArray::fromStdString(path));
    if (file.found() == RegularFile::Found::NotRegular)
        return fail(file.folder() ? LoadError::Unreadable : LoadError::NotRegular);
    if (file.found() == RegularFile::Found::Missing)
        return fail(LoadError::Missing);
    const int64_t length = file.size();
    // An empty regular file counts as missing, while a zero or negative length in any other case
    // is unreadable.
    if (file.found() == RegularFile::Found::File && length == 0)
        return fail(LoadError::Missing);
    if (length <= 0)
        return fail(LoadError::Unreadable);
    const int64_t size = size_for(length);
    // The size from size_for must hold the whole file and add at most MAX_EXTRA_ROOM: extra 4096
    // on a 10000-byte file gives 14096 bytes, all zero before the read.
    if (length > MAX_FILE_LENGTH || size < length || size - length > MAX_EXTRA_ROOM || !allocate(size))
        return fail(LoadError::Unreadable);
    // The validator judges only the bytes actually read, which may be fewer than the file's
    // length.
    const int64_t read = Utils::LoadFromFile(file, data(), length);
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
