#pragma once

#include <QIODevice>
#include <QString>
#include <QTextStream>

namespace wl {

// The lines of a text the user brought, in the locale's encoding unless a
// byte-order mark names another; the first line loses a UTF-8 byte-order
// mark that is still there.
//
// No word line comes near kMaxLineLength characters. A longer line is
// given as its first kMaxLineLength characters with TooLong() set, and the
// rest of it is skipped while reading, so a huge file without line ends
// never sits in memory.
class TextLines {
public:
    static constexpr int kMaxLineLength = 4096;

    explicit TextLines(QIODevice* device);

    // False at the end of the text.
    bool Next(QString& line);
    // Whether the line Next() gave was cut.
    bool TooLong() const { return m_tooLong; }
    // False when the text could not be read in full.
    bool Ok() const { return m_stream.status() == QTextStream::Ok; }

private:
    QTextStream m_stream;
    bool m_first = true;
    bool m_tooLong = false;
};

}  // namespace wl
