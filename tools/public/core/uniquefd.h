#pragma once

#include <cstddef>

// Owns a POSIX file descriptor and closes it when it goes out of scope.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

    // Writes all `size` bytes to `fd`, retrying short and interrupted
    // writes; false on any other failure. Calls nothing but write(), so a
    // signal handler may use it.
    static bool writeAll(int fd, const void* data, std::size_t size);

private:
    int m_fd;
};
