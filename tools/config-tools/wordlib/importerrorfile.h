#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <sys/stat.h>

// The word-library tool's error file as the add-words page reads it: the
// refused lines of an import, each followed by its reasons as comment lines
// ("#..."), or only comment lines that say why nothing could be imported.
//
// The file can be as long as the list the user chose (an English word list
// of a million lines is refused line by line), and whatever else may sit at
// its path in the work directory, a FIFO or a directory, must neither block
// nor fill the memory of the window that reads it. So the file is looked at
// without being opened before a run, opened without blocking and only when
// it is a regular file after the run, and read in chunks: the box gets the
// first lines and a last line that counts the rest, while the counts the
// notice gives come from the whole file. Read() blocks only on the disk and
// is meant for a worker thread.
class ImportErrorFile {
public:
    // What the box shows of a long list: whole lines, at most this many
    // and this many bytes.
    static const int kShownLines = 2000;
    static const int kShownBytes = 256 * 1024;
    // Comment lines kept for the notice of a file that lists no refused
    // line; such a file is one outcome of a few lines.
    static const int kKeptReasons = 50;
    static const int kKeptReasonBytes = 4096;

    // Tells a file the tool wrote during a run from what was at the path
    // before it: the tool replaces the file by a rename, which always gives
    // it another inode, and a writer in place changes its times. Taken
    // without opening anything.
    struct Stamp {
        bool exists = false;
        mode_t type = 0;
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = -1;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;

        static Stamp Of(const QString& path);
        static Stamp Of(const struct stat& info);
        bool operator==(const Stamp& other) const;
        bool operator!=(const Stamp& other) const { return !(*this == other); }
    };

    struct Report {
        // False when the run left no regular file of its own at the path:
        // nothing (or an earlier run's file) is there, or something that is
        // no regular file, or it could not be read.
        bool readable = false;
        QString path;
        qint64 refused = 0;               // lines not imported
        bool refusedLinesListed = false;  // the lines themselves are in it
        QStringList reasons;              // its first comment lines, without "#"
        QString head;                     // the file's first lines, as they stand
        qint64 hiddenRefused = 0;         // refused lines after the head

        // What the box shows: the head, and when refused lines are left out,
        // a last comment line (which a second import skips) that counts them
        // (not their reasons) and names the file that holds them all.
        QString ShownText() const;
    };

    // Reads the file at `path` when it is not the one stamped as `before`.
    // Stops early, unreadable, once `cancelled` is set.
    static Report Read(const QString& path, const Stamp& before,
                       const std::atomic<bool>* cancelled = nullptr);
};
