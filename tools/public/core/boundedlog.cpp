#include "boundedlog.h"

#include "uniquefd.h"
#include "workdir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Straight to the descriptor, which appends: false when the log did not
// take every byte.
bool appendAll(QFile& file, const QByteArray& bytes)
{
    return UniqueFd::writeAll(file.handle(), bytes.constData(), std::size_t(bytes.size()));
}

// Cuts the log open on `fd` back to the end of its last whole line: a line
// it took only in part goes. The log is open for appending only, so it is
// read through a descriptor of its own.
void dropCutLine(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size == 0)
        return;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const int in = ::open(self.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    off_t end = st.st_size;
    off_t keep = 0;
    char buffer[4096];
    while (end > 0) {
        const off_t start = std::max<off_t>(0, end - off_t(sizeof buffer));
        const ssize_t got = ::pread(in, buffer, size_t(end - start), start);
        if (got <= 0)
            break;
        const char* last = nullptr;
        for (const char* at = buffer + got; at > buffer; --at) {
            if (at[-1] == '\n') {
                last = at;
                break;
            }
        }
        if (last) {
            keep = start + (last - buffer);
            break;
        }
        end = start;
    }
    ::close(in);
    if (keep < st.st_size)
        ::ftruncate(fd, keep);
}

} // namespace

void BoundedLog::moveAside(const QString& path)
{
    // rename() replaces the old ".1" in one step. Where the ".1" cannot be
    // ours (another user's in a shared directory) the log starts afresh.
    const QByteArray native = QFile::encodeName(path);
    if (std::rename(native.constData(), QFile::encodeName(oldPath(path)).constData()) != 0) {
        QFile file;
        WorkDir::openNoFollow(file, path, false);
    }
}

void BoundedLog::rotateIfFull(const QString& path)
{
    // A link or anything else that is not our plain file is left for the
    // no-follow open to refuse; moving it would not bound anything.
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kMaxBytes)
        return;
    moveAside(path);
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
    const bool ok = write(file, path, bytes);
    file.close();
    return ok;
}

bool BoundedLog::startAfresh(QFile& file, const QString& path, QString* error)
{
    struct stat own;
    struct stat named;
    const bool stillNamed = file.isOpen() && ::fstat(file.handle(), &own) == 0
        && ::lstat(QFile::encodeName(path).constData(), &named) == 0 && sameFile(own, named);
    file.close();
    if (stillNamed)
        moveAside(path);
    return WorkDir::openNoFollow(file, path, true, 0600, error);
}

bool BoundedLog::write(QFile& file, const QString& path, const QByteArray& bytes)
{
    if (!file.isOpen())
        return false;
    errno = 0;
    if (appendAll(file, bytes))
        return true;
    const int error = errno;
    dropCutLine(file.handle());
    // The lines a log holds are what a user sends with a support request: a
    // failed append may cost the lines that did not fit, never those. Only
    // a file-size limit below our bound is worth moving the log aside for,
    // as a full one is, and only when a fresh log takes the lines; on a full
    // disk a move makes room only by dropping ".1", and moves the empty log
    // of the last failure over it next.
    if (!freshLogTakes(error, bytes.size()) || !holdsLines(file))
        return false;
    if (!startAfreshKeeping(file, path))
        return false;
    if (appendAll(file, bytes))
        return true;
    // Not even an empty log takes them: nothing of them stays.
    dropCutLine(file.handle());
    return false;
}

bool BoundedLog::freshLogTakes(int error, qint64 size)
{
    if (error != EFBIG)
        return false;
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || size <= qint64(limit.rlim_cur);
}

bool BoundedLog::holdsLines(const QFile& file)
{
    struct stat st;
    return ::fstat(file.handle(), &st) == 0 && st.st_size > 0;
}

bool BoundedLog::startAfreshKeeping(QFile& file, const QString& path)
{
    struct stat own;
    struct stat named;
    const QByteArray native = QFile::encodeName(path);
    const bool stillNamed = ::fstat(file.handle(), &own) == 0 && ::lstat(native.constData(), &named) == 0
        && sameFile(own, named);
    // Where the log cannot go aside it stays as it is: it is not emptied, as
    // a full one would be.
    if (stillNamed && std::rename(native.constData(), QFile::encodeName(oldPath(path)).constData()) != 0)
        return false;
    file.close();
    return WorkDir::openNoFollow(file, path, true, 0600);
}

bool BoundedLog::keepBounded(QFile& file, const QString& path, QString* error)
{
    struct stat own;
    if (!file.isOpen() || ::fstat(file.handle(), &own) != 0)
        return open(file, path, error);
    if (own.st_size < kMaxBytes)
        return true;
    return startAfresh(file, path, error);
}
