/*
 * Mounts a size-limited tmpfs on a folder inside a mount namespace of its own and fills it on
 * demand. The constructor runs its steps in order: root check, folder, unshare, private mounts,
 * then the mount. It records in m_why the first step that fails, and m_mounted then gates every
 * other method. fill() and fillFiles() use up bytes or inodes, room() reports the free bytes
 * through statvfs, and the destructor detaches the mount.
 */
#include "fulldisk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString SystemError(const char* what)
{
    // Reads errno at once, so it must be called right after the failing call, before anything else
    // can change errno.
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

FullDisk::FullDisk(const QString& folder, qint64 bytes, qint64 files)
    : m_folder(QDir::cleanPath(folder))
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("only root may mount a file system to fill");
        return;
    }
    if (!QDir().mkpath(m_folder)) {
        m_why = QStringLiteral("cannot make %1").arg(m_folder);
        return;
    }
    // The mount belongs to this thread's own namespace, and no mount made
    // there reaches the machine's.
    if (::unshare(CLONE_NEWNS) != 0) {
        m_why = SystemError("no mount namespace of the test's own");
        return;
    }
    // Marks every mount private, recursively, so that mount events are not shared with the
    // original namespace and the tmpfs cannot appear outside it.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_why = SystemError("mounts not made private");
        return;
    }
    // For example, bytes 262144 and files 8 give "size=262144,mode=0700,nr_inodes=8".
    QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (files > 0)
        options += ",nr_inodes=" + QByteArray::number(files);
    if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        m_why = SystemError("no tmpfs mounted");
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool FullDisk::fill()
{
    if (!m_mounted)
        return false;
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large pieces first, then ever smaller ones, down to the last byte a
    // page the filler already has takes.
    const QByteArray block(64 * 1024, 'f');
    // Starting at 65536, each size is written until a write falls short, then half that size takes
    // the rest. O_APPEND keeps every write at the filler's end.
    for (qint64 piece = block.size(); piece > 0; piece /= 2) {
        while (::write(fd, block.constData(), size_t(piece)) == piece) {
        }
    }
    ::close(fd);
    // Success only when statvfs reports no free block left; leftover room or -1 gives false.
    return room() == 0;
}

bool FullDisk::unfill()
{
    return m_mounted && QFile::remove(m_folder + QStringLiteral("/.filler"));
}

bool FullDisk::fillFiles()
{
    if (!m_mounted)
        return false;
    // O_EXCL skips names that are already taken, so a second call adds its files after those of
    // the first.
    for (int n = 0;; ++n) {
        const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.filler-%1").arg(n));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        // Only running out of inodes (ENOSPC) counts as full; any other error returns false.
        if (fd < 0)
            return errno == ENOSPC;
        ::close(fd);
    }
}

qint64 FullDisk::room() const
{
    struct statvfs disk {};
    if (!m_mounted || ::statvfs(QFile::encodeName(m_folder).constData(), &disk) != 0)
        return -1;
    // Free blocks times the fragment size; -1 before the mount or when statvfs fails.
    return qint64(disk.f_bfree) * qint64(disk.f_frsize);
}
