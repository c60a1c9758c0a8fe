#include "textlines.h"

#include <QTextCodec>

namespace wl {

TextLines::TextLines(QIODevice* device) : m_stream(device) { m_stream.setCodec(QTextCodec::codecForLocale()); }

bool TextLines::Next(QString& line)
{
    if (m_stream.atEnd())
        return false;
    // readLine(n) counts the line feed among the n characters and leaves it
    // unread when the line itself has n characters: a piece of n characters
    // means the line goes on.
    constexpr int piece = kMaxLineLength + 1;
    line = m_stream.readLine(piece);
    m_tooLong = line.size() == piece;
    if (m_tooLong) {
        line.truncate(kMaxLineLength);
        while (m_stream.readLine(piece).size() == piece) {
        }
    }
    if (m_first && line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    m_first = false;
    return true;
}

}  // namespace wl
