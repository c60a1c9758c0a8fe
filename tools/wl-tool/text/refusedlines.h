#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace wl {

// The lines a word list's reading refused, each with its reasons, kept as
// the UTF-8 text the error file shows them in. A list may be refused almost
// whole (a picture renamed to .txt, a list in another format): the records
// go to a spool file in the run's own directory as they come, so memory
// stays the same whatever share of a long list is refused. Only when that
// file cannot be made do they stay in memory.
//
// A refused line is listed so that every reader counts it as a line: a C0
// control character (NUL included, which ends a C string) is shown as its
// control picture (U+2400 + code), DEL as U+2421, and a line that would
// start with "#" (a comment to every reader) gets a blank in front.
class RefusedLines {
public:
    using Visit = std::function<void(const QString& line, const QStringList& messages)>;

    RefusedLines();
    ~RefusedLines();
    RefusedLines(const RefusedLines&) = delete;
    RefusedLines& operator=(const RefusedLines&) = delete;

    void Append(const QString& line, const QStringList& messages);
    int Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // Each record in order, as listed.
    void ForEach(const Visit& visit) const;
    // -1 when no refused line is listed as `line`.
    int IndexOf(const QString& line) const;
    void ReplaceMessages(int i, const QStringList& messages);
    // Writes the error file's text to `out`: each line, then "#" and each of
    // its reasons, all ending in a line feed. False when a write failed.
    bool WriteTo(QIODevice& out) const;

    // How a refused line is listed.
    static QString Listed(const QString& line);

private:
    static void AppendRecord(std::string& text, const QString& line, const QStringList& messages);
    // Moves the records held in memory to the spool, opened on first use.
    void Spill() const;
    // Every record's bytes, spool first, in blocks.
    bool ForEachBlock(const std::function<bool(const QByteArray&)>& block) const;

    mutable std::string m_pending;  // records not yet in the spool
    mutable std::unique_ptr<QFile> m_spool;
    mutable QString m_spoolPath;
    mutable bool m_spoolFailed = false;
    int m_count = 0;
};

}  // namespace wl
