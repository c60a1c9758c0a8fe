/*
 * Asks statvfs about the file system that holds a path, climbing to parent folders while the path
 * is missing. It then weighs the blocks and file slots this user may use against the write.
 */
#include "diskroom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/statvfs.h>
#include <unistd.h>

bool DiskRoom::Lacks(const QString& path, qint64 bytes, int blocksBeside)
{
    QString at = QDir::cleanPath(path);
    struct statvfs disk {};
    // Only ENOENT climbs upwards; any other error, or reaching "/", answers false.
    while (::statvfs(QFile::encodeName(at).constData(), &disk) != 0) {
        if (errno != ENOENT || at == QLatin1String("/") || at.isEmpty())
            return false;
        at = QFileInfo(at).path();
    }
    const bool superuser = ::geteuid() == 0;
    // Example: f_bavail 10 and f_frsize 4096 give 40960 bytes of room. A write of 40000 bytes with
    // blocksBeside 1 needs 44096, so Lacks is true.
    const qint64 room = qint64(superuser ? disk.f_bfree : disk.f_bavail) * qint64(disk.f_frsize);
    // A file system that counts no files (f_files 0) has no such limit.
    const bool noFiles = disk.f_files > 0 && (superuser ? disk.f_ffree : disk.f_favail) == 0;
    return noFiles || room < bytes + blocksBeside * qint64(disk.f_frsize);
}
