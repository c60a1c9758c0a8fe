/*
 * Opens a path for reading only when it proves to be a regular file, and keeps the descriptor for
 * the object's lifetime. The constructor checks with stat, opens without blocking, checks again
 * with fstat on the descriptor, and records the outcome in m_found and m_folder. Readers reach
 * that same open file through readAll, through a QFile or C stream over a duplicate rewound to the
 * start, or through a /proc/self/fd name. Read combines construction and readAll, and Why turns an
 * outcome into a message.
 */
#include "regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const QString& path)
    : RegularFile(QFile::encodeName(path))
{
}

RegularFile::RegularFile(const QByteArray& native)
{
    // A device may do something when opened (a tape rewinds): what is
    // already seen to be no regular file is not opened at all.
    struct stat seen {};
    // A failed stat decides nothing here; the open below sorts out missing and unreadable paths.
    if (::stat(native.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
        m_found = Found::NotRegular;
        m_folder = S_ISDIR(seen.st_mode);
        return;
    }
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_found = errno == ENOENT || errno == ENOTDIR ? Found::Missing
            : errno == ENXIO                           ? Found::NotRegular  // a socket, a FIFO without reader
                                                       : Found::Unreadable;
        return;
    }
    // Owned from here on, so every early return closes it; only a regular file moves into m_fd.
    UniqueFd opened(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_found = Found::Unreadable;
        return;
    }
    // Checked again on the descriptor, so something put at the path after stat is judged by what
    // was actually opened.
    if (!S_ISREG(st.st_mode)) {
        m_found = Found::NotRegular;
        m_folder = S_ISDIR(st.st_mode);
        return;
    }
    m_fd = std::move(opened);
    m_found = Found::File;
}

bool RegularFile::readAll(QByteArray* bytes) const
{
    bytes->clear();
    // Rewinds first because duplicates share the offset; a file that cannot seek counts as a
    // failure.
    if (!m_fd.valid() || ::lseek(m_fd.get(), 0, SEEK_SET) != 0)
        return false;
    QByteArray read;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        read.append(buffer, int(n));
    }
    *bytes = read;
    return true;
}

int RegularFile::duplicateAtStart() const
{
    if (!m_fd.valid())
        return -1;
    UniqueFd copy(::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy.valid() || ::lseek(copy.get(), 0, SEEK_SET) != 0)
        return -1;
    // Ownership passes to the caller; on any failure the UniqueFd closes the copy.
    return copy.release();
}

bool RegularFile::open(QFile& file) const
{
    UniqueFd copy(duplicateAtStart());
    if (!copy.valid() || !file.open(copy.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    // Once open, the QFile owns the descriptor through AutoCloseHandle, so the UniqueFd must let
    // go.
    copy.release();
    return true;
}

std::FILE* RegularFile::stream() const
{
    UniqueFd copy(duplicateAtStart());
    if (!copy.valid())
        return nullptr;
    std::FILE* stream = ::fdopen(copy.get(), "rb");
    // When fdopen fails, the copy stays owned here and is closed on return.
    if (stream)
        copy.release();
    return stream;
}

qint64 RegularFile::size() const
{
    struct stat st {};
    return m_fd.valid() && ::fstat(m_fd.get(), &st) == 0 ? qint64(st.st_size) : -1;
}

QString RegularFile::heldPath() const
{
    return m_fd.valid() ? QStringLiteral("/proc/self/fd/%1").arg(m_fd.get()) : QString();
}

QByteArray RegularFile::Read(const QString& path, Found* found)
{
    return Read(QFile::encodeName(path), found);
}

QByteArray RegularFile::Read(const QByteArray& nativePath, Found* found)
{
    RegularFile file(nativePath);
    QByteArray bytes;
    *found = file.found();
    // A file that was found but whose read failed is reported as Unreadable, with empty bytes.
    if (*found == Found::File && !file.readAll(&bytes))
        *found = Found::Unreadable;
    return bytes;
}

QString RegularFile::Why(Found found, const QString& path)
{
    switch (found) {
    case Found::File:
        break;
    case Found::Missing:
        return QStringLiteral("%1 does not exist").arg(path);
    case Found::NotRegular:
        return QStringLiteral("%1 is no regular file (a FIFO, a socket, a device or a folder stands there); not read")
            .arg(path);
    case Found::Unreadable:
        return QStringLiteral("%1 cannot be read").arg(path);
    }
    return QString();
}
