#pragma once

#include "wordlibformat.h"

#include <cstdint>
#include <functional>
#include <string>

namespace wl {

// The memory of one loaded library: the file's bytes followed by zero bytes
// up to the buffer size, the room in which new pages are allocated.
//
// The memory is mapped from the system rather than taken from the heap: its
// zero room costs nothing until a page is written, and growing moves the
// mapping instead of copying and clearing the library each time.
class WordLibBuffer {
public:
    WordLibBuffer() = default;
    ~WordLibBuffer();
    WordLibBuffer(WordLibBuffer&& other) noexcept;
    WordLibBuffer& operator=(WordLibBuffer&& other) noexcept;
    WordLibBuffer(const WordLibBuffer&) = delete;
    WordLibBuffer& operator=(const WordLibBuffer&) = delete;

    // Largest library file that is read: keeps every size and offset well
    // inside int.
    static constexpr int64_t MAX_FILE_LENGTH = 0x20000000;  // 512 MiB
    static constexpr int64_t MAX_EXTRA_ROOM = 0x20000000;

    // A zero-filled buffer of `size` bytes.
    bool allocate(int64_t size);
    // Grows to `size` bytes, keeping the content; the new room is zero.
    bool grow(int64_t size);
    // Makes room for growing up to `size` bytes without moving; the size
    // stays as it is.
    bool reserve(int64_t size);
    // Why a load was refused.
    enum class LoadError {
        None,
        Missing,     // no such file, or an empty one
        NotRegular,  // a FIFO, a socket or a device in its place (never waited on)
        Unreadable,  // a folder, too large, no memory for it, or nothing could be read
        Short,       // see WordLibValidator::Problem
        Signature,
        Damaged,
    };

    // Reads the library file at `path` into a buffer of size_for(n) bytes, n
    // being the file's length. Refuses files that cannot be used as a library
    // (see WordLibValidator).
    bool load(const std::string& path, const std::function<int64_t(int64_t)>& size_for,
              LoadError* error = nullptr);
    bool load(const std::string& path, int64_t extra, LoadError* error = nullptr);

    tagWORDLIB* lib() { return m_size ? reinterpret_cast<tagWORDLIB*>(m_data) : nullptr; }
    const tagWORDLIB* lib() const { return m_size ? reinterpret_cast<const tagWORDLIB*>(m_data) : nullptr; }
    uint8_t* data() { return m_data; }
    int64_t size() const { return m_size; }
    void clear();

private:
    bool mapAtLeast(int64_t size);

    // Page-aligned; every byte from m_size up to m_mapped is zero.
    uint8_t* m_data = nullptr;
    int64_t m_mapped = 0;
    int64_t m_size = 0;
};

}  // namespace wl
