#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Keeps every log the programs append to from eating the disk: once a log has
// reached kMaxBytes it is moved aside to name + ".1" (the previous ".1"
// dropped) and a fresh file is begun, so a log never takes much more than
// twice the bound. Logs are opened like any file in the work directory:
// without following a symlink, created private (0600), and only when they are
// a regular file of the user with one name.
//
// A bound below kMaxBytes may hold as well: a file-size limit (ulimit -f) or
// a full disk. Lines the log does not take whole are not left cut: the log
// is cut back to its last whole line. Under a file-size limit it is then
// moved aside as a full one is and the lines go to the fresh log, so the
// newest lines are kept within that bound. A failed append never costs the
// lines a log holds: on a full disk, for lines no fresh log could take, or
// for a log that holds nothing, the log stays as it is (and so does ".1")
// and the lines that did not fit are lost. No line of a log is ever cut.
class BoundedLog {
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    // Opens `path` for appending, moving a full log aside first.
    static bool open(QFile& file, const QString& path, QString* error = nullptr);
    // Opens, appends `bytes` (whole lines) and closes. False when the log
    // cannot be used or did not take them; the bytes are then lost.
    static bool append(const QString& path, const QByteArray& bytes);
    // Appends `bytes` (whole lines) to `file`, a log of `path` opened by
    // open() or keepBounded(), as the class says. False when they were not
    // taken whole; nothing of them stays then, and `file` is closed or
    // holds what it held.
    static bool write(QFile& file, const QString& path, const QByteArray& bytes);
    // For a log kept open over many writes: once `file` (opened by open())
    // has reached the bound, moves it aside and opens a fresh one. Another
    // process may have moved it already; its new file is then used as is.
    static bool keepBounded(QFile& file, const QString& path, QString* error = nullptr);

    static QString oldPath(const QString& path) { return path + QStringLiteral(".1"); }

private:
    static void rotateIfFull(const QString& path);
    static void moveAside(const QString& path);
    // Moves the log that `file` holds aside, unless another process did so
    // already, and opens a fresh one in `file`.
    static bool startAfresh(QFile& file, const QString& path, QString* error = nullptr);
    // The same after a failed append, where a log that cannot be moved stays
    // whole and `file` as it was.
    static bool startAfreshKeeping(QFile& file, const QString& path);
    // Whether a failed append's `error` is a file-size limit that an empty
    // log takes `size` bytes within.
    static bool freshLogTakes(int error, qint64 size);
    // Whether the log open in `file` holds anything.
    static bool holdsLines(const QFile& file);
};
