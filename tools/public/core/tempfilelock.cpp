#include "tempfilelock.h"

#include "nativepath.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool lockFd(int fd, bool wait)
{
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

// Opens `name` below `dirFd` for reading, without following a link and
// without blocking on a FIFO; -1 unless it is a regular file.
int openRegular(int dirFd, const QByteArray& name, struct stat* st)
{
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int openDirOf(const QByteArray& path)
{
    return ::open(NativePath::DirOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

TempFileLock::~TempFileLock()
{
    release();
}

bool TempFileLock::take(int fd)
{
    release();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    // Where the file system has no such locks a sweep cannot take one
    // either and removes nothing: the file is used without.
    const bool locked = lockFd(own, true);
    struct stat st;
    // Once the lock is ours no sweep removes the file any more; one that
    // had it first may have removed it already, which leaves it without a
    // name.
    if (::fstat(own, &st) != 0 || st.st_nlink == 0) {
        ::close(own);
        return false;
    }
    if (locked)
        m_fd = own;
    else
        ::close(own);
    return true;
}

int TempFileLock::makeHeld(const Make& make, const Discard& discard)
{
    const int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = make();
        if (fd < 0)
            return -1;
        if (take(fd))
            return fd;
        // A sweep that saw the file before it was locked removed it (or the
        // lock could not be had): another one is made.
        discard(fd);
    }
    errno = EAGAIN;
    return -1;
}

void TempFileLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool TempFileLock::removeIfDead(int dirFd, const QByteArray& name)
{
    struct stat st;
    const int fd = openRegular(dirFd, name, &st);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat named;
    // With the lock held no live maker is left, and none renames the file
    // before it has the lock; the name is checked to still be the file
    // locked, so another file given that name meanwhile stays.
    if (lockFd(fd, false) && ::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
        removed = ::unlinkat(dirFd, name.constData(), 0) == 0;
    ::close(fd);
    return removed;
}

bool TempFileLock::removeIfDead(const QString& path)
{
    const QByteArray native = NativePath::Absolute(QFile::encodeName(path));
    const int dirFd = openDirOf(native);
    if (dirFd < 0)
        return false;
    const bool removed = removeIfDead(dirFd, NativePath::NameOf(native));
    ::close(dirFd);
    return removed;
}

bool TempFileLock::isHeld(const QString& path)
{
    struct stat st;
    const int fd = openRegular(AT_FDCWD, QFile::encodeName(path), &st);
    if (fd < 0)
        return false;
    const bool held = !lockFd(fd, false);
    ::close(fd);
    return held;
}
