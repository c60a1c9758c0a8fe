#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wlconverter {

// Little-endian reads from a byte buffer that never go past its end: a read
// that does not fit fails and leaves the position where it was.
class ByteReader {
public:
    explicit ByteReader(const std::string& bytes) : m_bytes(bytes) {}

    size_t size() const { return m_bytes.size(); }
    size_t pos() const { return m_pos; }
    size_t remaining() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }

    bool seek(size_t pos);
    bool readU16(uint16_t& value);
    bool readU32(uint32_t& value);
    // Points `data` at the next `count` bytes and moves past them.
    bool take(size_t count, const char*& data);

    // UTF-16LE text of the bytes [offset, offset + length), ending at the
    // first zero unit; empty when the range is not inside the buffer.
    std::u16string textAt(size_t offset, size_t length) const;

private:
    const std::string& m_bytes;
    size_t m_pos = 0;
};

}  // namespace wlconverter
