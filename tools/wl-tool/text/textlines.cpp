/*
 * Gives lines from a stream decoded in blocks of up to 65536 characters, scanning each block for
 * CR or LF and carrying a line across blocks until its end is found.
 */
#include "textlines.h"

#include <QTextCodec>

namespace wl {

namespace {

constexpr qint64 kReadChars = 1 << 16;

}  // namespace

TextLines::TextLines(QIODevice* device) : m_stream(device) { m_stream.setCodec(QTextCodec::codecForLocale()); }

bool TextLines::Fill()
{
    // The stream is read only once the buffer is used up.
    if (m_at < m_buffer.size())
        return true;
    m_buffer = m_stream.read(kReadChars);
    m_at = 0;
    return !m_buffer.isEmpty();
}

bool TextLines::Next(QString& line)
{
    line.clear();
    m_tooLong = false;
    bool found = false;
    while (Fill()) {
        // The LF of a CR LF may come in the next call, even in the next block: "a\r\nb" gives "a"
        // and then "b", with no empty line between.
        if (m_afterCr) {
            m_afterCr = false;
            if (m_buffer.at(m_at) == QLatin1Char('\n')) {
                ++m_at;
                continue;
            }
        }
        found = true;
        const QChar* data = m_buffer.constData();
        const int size = m_buffer.size();
        int end = m_at;
        while (end < size && data[end] != QLatin1Char('\n') && data[end] != QLatin1Char('\r'))
            ++end;
        // What goes beyond the longest line kept is skipped, not collected.
        const int room = kMaxLineLength - line.size();
        if (end - m_at > room) {
            line.append(data + m_at, room);
            m_tooLong = true;
        } else if (!m_tooLong) {
            line.append(data + m_at, end - m_at);
        }
        // The line runs on into the next block.
        if (end == size) {
            m_at = end;
            continue;
        }
        m_afterCr = data[end] == QLatin1Char('\r');
        m_at = end + 1;
        break;
    }
    // A line end at the very end gives no empty last line.
    if (!found)
        return false;
    // Only the first line loses a U+FEFF that decoding left.
    if (m_first && line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    m_first = false;
    return true;
}

}  // namespace wl
