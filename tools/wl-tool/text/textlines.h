#pragma once

#include <QIODevice>
#include <QString>
#include <QTextStream>

namespace wl {

// The lines of a text the user brought, in the locale's encoding unless a
// byte-order mark names another; the first line loses a UTF-8 byte-order
// mark that is still there. A line ends at LF, CR LF or a CR alone: lists
// saved by older Mac programs end their lines with CR only, and read as one
// line their words would run together.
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
    // Decoded text not yet given out; false at the end of the text.
    bool Fill();

    QTextStream m_stream;
    QString m_buffer;
    int m_at = 0;
    bool m_afterCr = false;  // a LF right at m_at belongs to the last line's CR
    bool m_first = true;
    bool m_tooLong = false;
};

}  // namespace wl
