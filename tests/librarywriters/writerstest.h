#pragma once
// Shared pieces of the library-writer tests: the real word-library tool as
// the second writer, a probe of the library lock and the check that the
// work directory keeps nothing but the lock files.

#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace writers {

// The words of a library, read by the independent reader (tests/pyuwl).
QSet<QString> Words(const QString& path);
// Which of `expected` the library lacks, sorted.
QStringList Missing(const QSet<QString>& expected, const QString& path);

// Two-character words the tool can annotate, `count` of them from `from` on.
QStringList MadeWords(int from, int count);

// Starts "quillon-wl-tool -append <text> <library>" with the words, one a line.
std::unique_ptr<QProcess> StartAppend(const QStringList& words, const QString& library);
// Waits (generously) for the run; its exit status, or -1 when it did not end.
int Finish(QProcess& run);

// Whether another writer could take the library's lock right now.
bool LockIsFree(const QString& library);

// The steps at which a writer holds the library's lock.
bool LockedStep(const char* step);

// A step hook that lets the tool append `words` to `library` when the
// writer under test reaches `step`: at a locked step the tool is left
// waiting, elsewhere it runs to its end there and then.
class AppendAtStep {
public:
    AppendAtStep(const QByteArray& step, const QStringList& words, const QString& library);
    void operator()(const char* at);

    QProcess* tool() const { return m_tool.get(); }
    bool lockWasFree() const { return m_lockWasFree; }
    int statusInStep() const { return m_statusInStep; }

private:
    QByteArray m_step;
    QStringList m_words;
    QString m_library;
    std::unique_ptr<QProcess> m_tool;
    bool m_lockWasFree = true;
    int m_statusInStep = -2;
};

// Names left in the work directory besides the files the tool keeps under
// fixed names, for a check that nothing piles up run after run.
QStringList WorkDirLeftovers();

// The hidden names in the library's directory (the lock files, and what a
// replacement that did not end left), sorted.
QStringList HiddenBeside(const QString& library);

// The exit status of a finished run with what it printed, for a failure
// message.
QString Described(QProcess& run);

} // namespace writers
