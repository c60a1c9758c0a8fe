#include "installationfolder.h"

#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char InstallationFolder::kLock[] = "lock";
const char InstallationFolder::kStandardOutput[] = "stdout";
const char InstallationFolder::kStandardError[] = "stderr";
const char InstallationFolder::kStatus[] = "status";
const char InstallationFolder::kLogged[] = "logged";

namespace {

// How often a start tries again for a lock another start only looks at.
const int kLockRetryMs = 10;
// A status is a number and a line feed.
const int kStatusBytes = 32;
// How much of a line is looked at in one piece.
const int kLinePieceBytes = 64 * 1024;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A regular file of this user with no second name: what the folder's files
// must be (the folder is the user's alone, so nothing else should be there).
bool isOwnFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

bool lockNow(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

InstallationFolder::~InstallationFolder()
{
    Unlock();
}

QString InstallationFolder::Path()
{
    const QString runtime = SingleInstance::runtimeDirectory();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("quillon-install/");
}

QString InstallationFolder::LockPath()
{
    const QString dir = Path();
    return dir.isEmpty() ? QString() : dir + QLatin1String(kLock);
}

bool InstallationFolder::UnderWay()
{
    InstallationFolder folder;
    if (!folder.Open(false))
        return false;
    // Shared: another start that looks at the same moment is no
    // installation; only the supervisor's (or a start's) exclusive hold is.
    if (!lockNow(folder.m_lock.get(), LOCK_SH | LOCK_NB))
        return true;
    lockNow(folder.m_lock.get(), LOCK_UN);
    return false;
}

bool InstallationFolder::Fail(const QString& why)
{
    m_error = why;
    return false;
}

UniqueFd InstallationFolder::OpenLockFile()
{
    UniqueFd fd(::openat(m_dir.fd(), kLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd.valid() && !isOwnFile(fd.get()))
        fd.reset();
    return fd;
}

bool InstallationFolder::Open(bool create)
{
    m_error.clear();
    const QString path = Path();
    if (path.isEmpty())
        return Fail(QStringLiteral("no private runtime directory"));
    m_dir = WorkDir(path);
    if (!(create ? m_dir.ensure() : m_dir.openExisting()))
        return Fail(m_dir.errorString());
    m_lock = OpenLockFile();
    if (!m_lock.valid())
        return Fail(QStringLiteral("the lock file %1 cannot be used").arg(m_dir.heldPath() + QLatin1String(kLock)));
    return true;
}

bool InstallationFolder::TryLock()
{
    if (!m_lock.valid())
        return false;
    if (!m_locked)
        m_locked = lockNow(m_lock.get(), LOCK_EX | LOCK_NB);
    return m_locked;
}

bool InstallationFolder::LockWithin(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!TryLock()) {
        if (!m_lock.valid() || deadline.hasExpired())
            return false;
        QThread::msleep(kLockRetryMs);
    }
    return true;
}

void InstallationFolder::Unlock()
{
    if (m_locked && m_lock.valid())
        lockNow(m_lock.get(), LOCK_UN);
    m_locked = false;
}

bool InstallationFolder::HandOverLock()
{
    m_lock.reset();
    m_locked = false;
    m_lock = OpenLockFile();
    return m_lock.valid();
}

bool InstallationFolder::Begin(UniqueFd* standardOutput, UniqueFd* standardError)
{
    if (!m_locked)
        return Fail(QStringLiteral("the installation's lock is not held"));
    for (const char* name : {kStatus, kLogged}) {
        if (::unlinkat(m_dir.fd(), name, 0) != 0 && errno != ENOENT)
            return Fail(QStringLiteral("%1 cannot be removed: %2").arg(QLatin1String(name), errnoText()));
    }
    const auto create = [this](const char* name, UniqueFd* fd) {
        // Appended to only: sudo and what it runs share the file.
        fd->reset(::openat(m_dir.fd(), name, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                           0600));
        if (fd->valid() && isOwnFile(fd->get()))
            return true;
        fd->reset();
        return Fail(QStringLiteral("%1 cannot be written: %2").arg(QLatin1String(name), errnoText()));
    };
    return create(kStandardOutput, standardOutput) && create(kStandardError, standardError);
}

UniqueFd InstallationFolder::OpenForReading(const char* name)
{
    UniqueFd fd(::openat(m_dir.fd(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.valid() && !isOwnFile(fd.get()))
        fd.reset();
    return fd;
}

QString InstallationFolder::StatusPath() const
{
    return m_dir.heldPath() + QLatin1String(kStatus);
}

bool InstallationFolder::HasInstallation()
{
    struct stat st;
    return ::fstatat(m_dir.fd(), kStandardOutput, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int InstallationFolder::Status()
{
    const UniqueFd fd = OpenForReading(kStatus);
    if (!fd.valid())
        return -1;
    char text[kStatusBytes];
    ssize_t n;
    do {
        n = ::read(fd.get(), text, sizeof text);
    } while (n < 0 && errno == EINTR);
    // Only a whole line counts: the supervisor may have been killed while
    // it wrote.
    const QByteArray line(text, int(qMax<ssize_t>(n, 0)));
    if (!line.endsWith('\n'))
        return -1;
    bool number = false;
    const int status = line.trimmed().toInt(&number);
    return number && status >= 0 ? status : -1;
}

bool InstallationFolder::ClaimEnd()
{
    const UniqueFd fd(::openat(m_dir.fd(), kLogged, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.valid();
}

bool InstallationFolder::AnyLine(const char* name, const std::function<bool(const QByteArray&)>& test)
{
    const UniqueFd fd = OpenForReading(name);
    if (!fd.valid())
        return false;
    QByteArray line;
    char block[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (block[i] != '\n') {
                line += block[i];
                if (line.size() < kLinePieceBytes)
                    continue;
            }
            if (test(line))
                return true;
            line.clear();
        }
    }
    return !line.isEmpty() && test(line);
}
