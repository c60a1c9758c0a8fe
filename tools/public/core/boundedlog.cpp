#include "boundedlog.h"

#include "workdir.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void BoundedLog::rotateIfFull(const QString& path)
{
    // A link or anything else that is not our plain file is left for the
    // no-follow open to refuse; moving it would not bound anything.
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kMaxBytes)
        return;
    // rename() replaces the old ".1" in one step. Where the ".1" cannot be
    // ours (another user's in a shared directory) the log starts afresh.
    if (std::rename(native.constData(), QFile::encodeName(oldPath(path)).constData()) != 0) {
        QFile file;
        WorkDir::openNoFollow(file, path, false);
    }
}

bool BoundedLog::open(QFile& file, const QString& path, QString* error)
{
    rotateIfFull(path);
    return WorkDir::openNoFollow(file, path, true, 0600, error);
}

bool BoundedLog::append(const QString& path, const QByteArray& bytes)
{
    QFile file;
    if (!open(file, path))
        return false;
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return ok;
}

bool BoundedLog::keepBounded(QFile& file, const QString& path, QString* error)
{
    struct stat own;
    if (!file.isOpen() || ::fstat(file.handle(), &own) != 0)
        return open(file, path, error);
    if (own.st_size < kMaxBytes)
        return true;
    struct stat named;
    const bool stillNamed = ::lstat(QFile::encodeName(path).constData(), &named) == 0 && sameFile(own, named);
    file.close();
    if (stillNamed)
        rotateIfFull(path);
    return WorkDir::openNoFollow(file, path, true, 0600, error);
}
