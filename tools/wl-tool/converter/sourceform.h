#pragma once

#include <QFile>
#include <QString>

#include <string>

namespace wl {

// How a text the user brought is read, decided once from its first lines
// and followed by every step after: the check that refuses a file and the
// import that reads it.
//
// Our template form ("名称=" first) is read as a text word list with its
// header. Another input method's export is converted, but only where its
// own marks are there: on the first line, or on the second after a title
// line. Everything else is read line by line, each line by its own shape
// (a plain word, or a word with its pinyin with or without a frequency), so
// that a title line or an odd line costs only that line.
class SourceForm {
public:
    enum class Kind {
        Unreadable,  // missing, not a file, or not readable
        NotText,     // neither UTF-8 nor UTF-16 with its byte-order mark
        Empty,       // no line that could hold a word
        Template,
        Converted,
        Lines,
    };

    static SourceForm Decide(const std::string& path);
    // Opens a source for reading: a regular file only, never waited on
    // (see TextOutput::OpenForReading).
    static bool OpenSource(QFile& file, const std::string& path);

    Kind kind() const { return m_kind; }
    // For Converted: the line the export starts at (1 unless a title line
    // or blank lines come first), and the title line passed over (empty for
    // none) with its number.
    int startLine() const { return m_startLine; }
    const QString& titleLine() const { return m_title; }
    int titleNumber() const { return m_titleNumber; }

private:
    Kind m_kind = Kind::Unreadable;
    int m_startLine = 1;
    QString m_title;
    int m_titleNumber = 0;
};

}  // namespace wl
