#include "installationfolder.h"

#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char InstallationFolder::kLock[] = "lock";
const char InstallationFolder::kStandardOutput[] = "stdout";
const char InstallationFolder::kStandardError[] = "stderr";
const char InstallationFolder::kStatus[] = "status";
const char InstallationFolder::kLogged[] = "logged";
const char InstallationFolder::kInstallationPrefix[] = "installation-";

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

InstallationFolder::InstallationFolder(InstallationFolder&& other) noexcept
    : m_dir(other.m_dir)
    , m_lock(std::move(other.m_lock))
    , m_locked(std::exchange(other.m_locked, false))
    , m_held(std::exchange(other.m_held, QString()))
    , m_installation(std::move(other.m_installation))
    , m_status(std::move(other.m_status))
    , m_error(other.m_error)
{
}

InstallationFolder& InstallationFolder::operator=(InstallationFolder&& other) noexcept
{
    if (this != &other) {
        Unlock();
        LetGo();
        m_dir = other.m_dir;
        m_lock = std::move(other.m_lock);
        m_locked = std::exchange(other.m_locked, false);
        m_held = std::exchange(other.m_held, QString());
        m_installation = std::move(other.m_installation);
        m_status = std::move(other.m_status);
        m_error = other.m_error;
    }
    return *this;
}

InstallationFolder::~InstallationFolder()
{
    Unlock();
    LetGo();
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

bool InstallationFolder::LockWithin(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_lock.valid() && !m_locked) {
        m_locked = lockNow(m_lock.get(), LOCK_EX | LOCK_NB);
        if (m_locked || deadline.hasExpired())
            break;
        QThread::msleep(kLockRetryMs);
    }
    return m_locked;
}

void InstallationFolder::Unlock()
{
    if (m_locked && m_lock.valid())
        lockNow(m_lock.get(), LOCK_UN);
    m_locked = false;
}

void InstallationFolder::HandOverLock()
{
    m_lock.reset();
    m_locked = false;
}

void InstallationFolder::ClaimEnded(const std::function<void(InstallationFolder& ended)>& judge)
{
    if (!IsOpen())
        return;
    // A folder nobody holds: its follower is gone, or it never had one.
    m_dir.sweepDeadRunDirs({QLatin1String(kInstallationPrefix)}, [&judge](int dirFd) {
        InstallationFolder ended;
        ended.m_installation.reset(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
        ended.m_status = ended.OpenForReading(kStatus);
        // Made by a start that was gone before it began an installation.
        if (!ended.m_status.valid())
            return true;
        if (!ended.Ended())
            return false;
        if (ended.ClaimEnd())
            judge(ended);
        return true;
    });
}

bool InstallationFolder::Create(const char* name, UniqueFd* fd)
{
    // Appended to only: sudo and what it runs share the output files.
    fd->reset(::openat(m_installation.get(), name,
                       O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd->valid())
        return true;
    return Fail(QStringLiteral("%1 cannot be made: %2").arg(QLatin1String(name), errnoText()));
}

bool InstallationFolder::Begin(UniqueFd* standardOutput, UniqueFd* standardError, UniqueFd* status)
{
    if (!m_locked)
        return Fail(QStringLiteral("the installation's lock is not held"));
    LetGo();
    const QString dir = m_dir.createRunDir(QLatin1String(kInstallationPrefix));
    if (dir.isEmpty())
        return Fail(m_dir.errorString());
    m_held = dir;
    const QByteArray name = QFile::encodeName(dir.mid(m_dir.path().size()).chopped(1));
    m_installation.reset(::openat(m_dir.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const bool made = m_installation.valid() && Create(kStandardOutput, standardOutput)
        && Create(kStandardError, standardError) && Create(kStatus, status)
        && lockNow(status->get(), LOCK_EX | LOCK_NB);
    m_status = made ? OpenForReading(kStatus) : UniqueFd();
    if (m_status.valid())
        return true;
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 cannot be used: %2").arg(dir, errnoText());
    Discard();
    return false;
}

void InstallationFolder::Discard()
{
    if (m_installation.valid())
        ClaimEnd();
    Remove();
}

UniqueFd InstallationFolder::OpenForReading(const char* name)
{
    UniqueFd fd(::openat(m_installation.get(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.valid() && !isOwnFile(fd.get()))
        fd.reset();
    return fd;
}

bool InstallationFolder::Ended()
{
    if (!m_status.valid())
        return true;
    // The supervisor holds the status file until it has noted sudo's status
    // and is gone.
    if (!lockNow(m_status.get(), LOCK_SH | LOCK_NB))
        return false;
    lockNow(m_status.get(), LOCK_UN);
    return true;
}

int InstallationFolder::Status()
{
    if (!m_status.valid())
        return -1;
    char text[kStatusBytes];
    ssize_t n;
    do {
        n = ::pread(m_status.get(), text, sizeof text, 0);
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
    // Fails in a folder that was removed meanwhile too: its end was claimed.
    const UniqueFd fd(
        ::openat(m_installation.get(), kLogged, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.valid();
}

void InstallationFolder::Remove()
{
    // What cannot be removed now goes at the next start's claim.
    if (!m_held.isEmpty())
        m_dir.removeRunDir(m_held);
    m_held.clear();
    m_installation.reset();
    m_status.reset();
}

void InstallationFolder::LetGo()
{
    if (!m_held.isEmpty())
        m_dir.releaseRunDir(m_held);
    m_held.clear();
    m_installation.reset();
    m_status.reset();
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
