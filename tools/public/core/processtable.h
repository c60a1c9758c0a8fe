#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The running processes' command lines, read straight from /proc: a check
// starts no program. Reading another process's command line is the costly
// part (the kernel walks that process's memory), so a table that is asked
// again remembers what it read: a process's line is read when it is first
// seen and once more on the next check (a process caught between fork and
// exec still shows its parent's line), then kept until the process is gone.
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

    QByteArray CommandLineOf(int procFd, const char* pid, QHash<QByteArray, Seen>& next);

    QByteArray m_root;
    QHash<QByteArray, Seen> m_seen;  // by process id, as of the last check
};
