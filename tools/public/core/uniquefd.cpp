/*
 * Owns one descriptor: release() hands it out without closing, reset() closes the held one before
 * taking another, and writeAll() loops over write() alone.
 */
#include "uniquefd.h"

#include <cerrno>
#include <unistd.h>

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

bool UniqueFd::writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever without progress.
        if (n <= 0)
            return false;
        p += n;
        // A short write, say 100 of 300 bytes, leaves 200 bytes for the next pass.
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
