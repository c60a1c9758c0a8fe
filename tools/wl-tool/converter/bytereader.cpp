/*
 * Bounds-checked little-endian reads over a byte string the reader only refers to. Each sized read
 * goes through take, which moves the position only when the bytes fit, so a failed read leaves the
 * position unchanged; textAt reads at an absolute offset and never moves it.
 */
#include "bytereader.h"

namespace wlconverter {

bool ByteReader::seek(size_t pos)
{
    // Seeking to exactly size() is allowed and leaves the reader at its end.
    if (pos > m_bytes.size())
        return false;
    m_pos = pos;
    return true;
}

bool ByteReader::readU16(uint16_t& value)
{
    const char* data = nullptr;
    if (!take(2, data))
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool ByteReader::readU32(uint32_t& value)
{
    const char* data = nullptr;
    if (!take(4, data))
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool ByteReader::take(size_t count, const char*& data)
{
    // Comparing with remaining(), not m_pos + count, keeps a huge count from wrapping the sum.
    if (count > remaining())
        return false;
    data = m_bytes.data() + m_pos;
    m_pos += count;
    return true;
}

std::u16string ByteReader::textAt(size_t offset, size_t length) const
{
    std::u16string text;
    // Offset is checked first, so size() - offset cannot wrap.
    if (offset > m_bytes.size() || length > m_bytes.size() - offset)
        return text;
    const auto* b = reinterpret_cast<const unsigned char*>(m_bytes.data() + offset);
    // A trailing odd byte is dropped: a length of 5 reads two units.
    for (size_t i = 0; i + 1 < length; i += 2) {
        const char16_t unit = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

}  // namespace wlconverter
