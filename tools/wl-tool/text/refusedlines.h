#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace wl {

// The lines a word list's reading refused, each with its reasons, kept as
// the UTF-8 text the error file shows them in: a list with a great many
// refused lines (polyphones in a long list) then costs a few bytes a line,
// not a string object per line and per reason.
class RefusedLines {
public:
    void Append(const QString& line, const QStringList& messages);
    int Size() const { return static_cast<int>(m_starts.size()); }
    bool IsEmpty() const { return m_starts.empty(); }
    QString Line(int i) const;
    QStringList Messages(int i) const;
    // -1 when no refused line is `line`.
    int IndexOf(const QString& line) const;
    void ReplaceMessages(int i, const QStringList& messages);
    // The error file's text: each line, then "#" and each of its reasons,
    // all ending in a line feed. Valid while nothing is appended.
    QByteArray Text() const;

private:
    static void AppendRecord(std::string& text, const QString& line, const QStringList& messages);
    std::string_view Record(int i) const;

    std::string m_text;
    std::vector<uint32_t> m_starts;  // of each record in m_text
};

}  // namespace wl
