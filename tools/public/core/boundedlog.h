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
class BoundedLog {
public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    // Opens `path` for appending, moving a full log aside first.
    static bool open(QFile& file, const QString& path, QString* error = nullptr);
    // Opens, appends `bytes` whole and closes. False when the log cannot be
    // used; the bytes are then lost.
    static bool append(const QString& path, const QByteArray& bytes);
    // For a log kept open over many writes: once `file` (opened by open())
    // has reached the bound, moves it aside and opens a fresh one. Another
    // process may have moved it already; its new file is then used as is.
    static bool keepBounded(QFile& file, const QString& path, QString* error = nullptr);

    static QString oldPath(const QString& path) { return path + QStringLiteral(".1"); }

private:
    static void rotateIfFull(const QString& path);
};
