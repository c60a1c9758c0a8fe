#include "textlines.h"

#include <QTextCodec>

namespace wl {

TextLines::TextLines(QIODevice* device) : m_stream(device) { m_stream.setCodec(QTextCodec::codecForLocale()); }

bool TextLines::Next(QString& line)
{
    if (m_stream.atEnd())
        return false;
    line = m_stream.readLine();
    if (m_first && line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    m_first = false;
    return true;
}

}  // namespace wl
