#pragma once

#include <QIODevice>
#include <QString>
#include <QTextStream>

namespace wl {

// The lines of a text the user brought, in the locale's encoding unless a
// byte-order mark names another; the first line loses a UTF-8 byte-order
// mark that is still there.
class TextLines {
public:
    explicit TextLines(QIODevice* device);

    // False at the end of the text.
    bool Next(QString& line);
    // False when the text could not be read in full.
    bool Ok() const { return m_stream.status() == QTextStream::Ok; }

private:
    QTextStream m_stream;
    bool m_first = true;
};

}  // namespace wl
