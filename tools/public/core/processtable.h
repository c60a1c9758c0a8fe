#pragma once

#include "uniquefd.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The running processes' command lines, read straight from /proc: a check
// starts no program. Reading another process's command line is the costly
// part (the kernel walks that process's memory), so a table that is asked
// again remembers what it read: a process's line is read when it is first
// seen and once more on the next check (a process caught between fork and
// exec still shows its parent's line), then kept until the process is gone.
// Listing /proc is itself the dearest step left for a check that runs all
// session long, so it is skipped where the answer cannot have changed: while
// the process that matched lives on, a check only asks whether it is still
// there; after a listing without a match, a check lists again only once a
// new process has been started.
// Tests point it at a directory laid out like /proc.
class ProcessTable {
public:
    explicit ProcessTable(const QString& procRoot = QStringLiteral("/proc"));

    // Whether at least one process's full command line (its NUL separators
    // read as blanks) holds `word` as a whole word. Processes that end while
    // the list is read, or whose entry cannot be read, are skipped.
    bool AnyCommandLineHasWord(const QString& word);

    // Whether `word` stands in `text` as a whole word: neither neighbour is
    // a letter, digit or underscore.
    static bool HasWord(const QByteArray& text, const QByteArray& word);

private:
    struct Seen {
        QByteArray commandLine;
        bool settled = false;  // read on two checks in a row
    };

    QByteArray CommandLineOf(int procFd, const char* pid, QHash<QByteArray, Seen>& next, bool* settled);
    bool ListAndMatch(const QByteArray& word, bool* allSettled);
    bool MatchStillRuns(const QByteArray& word) const;
    QByteArray NewestProcessId() const;

    QByteArray m_root;
    QHash<QByteArray, Seen> m_seen;  // by process id, as of the last listing
    // The /proc directory of a settled process that matched m_matchWord. It
    // stays bound to that process: once the process is gone, nothing can be
    // looked up through it, even if its number is taken by another one.
    UniqueFd m_match;
    QByteArray m_matchWord;
    // The newest process id when a listing found no process with
    // m_quietWord and left no line to read again; empty otherwise.
    QByteArray m_quietSince;
    QByteArray m_quietWord;
};
