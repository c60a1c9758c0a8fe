#include "librarylock.h"
#include "atomicfile.h"
#include "nativepath.h"
#include "regularfile.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRetryMs = 20;
const char kLockSuffix[] = ".lock";

std::string RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

QString SysError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray LockPathOf(const QByteArray& identity)
{
    const QByteArray dir = NativePath::DirOf(identity);
    return (dir == "/" ? dir : dir + '/') + '.' + NativePath::NameOf(identity) + kLockSuffix;
}

// mkdir -p on the path's own bytes (a name that is not valid in the
// locale's encoding stays as it is); the umask decides the modes.
bool MakeDirectories(const QByteArray& dir)
{
    struct stat st;
    if (::stat(dir.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    for (int slash = dir.indexOf('/', 1); ; slash = dir.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? dir : dir.left(slash);
        if (!part.isEmpty() && ::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    return ::stat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The lock files this process holds, by path, with the file each was when
// it was locked, the library it is for and the path it was asked for.
// Never destroyed: locks may be released late.
struct HeldLock {
    dev_t dev = 0;
    ino_t ino = 0;
    QByteArray library;
    QByteArray asked;
};

struct HeldLocks {
    std::mutex mutex;
    std::map<QByteArray, HeldLock> files;
};

HeldLocks& HeldLockFiles()
{
    static auto* const held = new HeldLocks;
    return *held;
}

// The library a path leads to now; empty for a link loop or a link that
// cannot be read. In the work directory the last link is not followed, as
// the atomic replace does not follow it there.
QByteArray LibraryAt(const QByteArray& path)
{
    const QByteArray asked = NativePath::Absolute(path);
    const QByteArray dir = NativePath::DirOf(asked);
    if (WorkDir::holds(dir)) {
        const QByteArray realDir = NativePath::Real(dir);
        return (realDir == "/" ? realDir : realDir + '/') + NativePath::NameOf(asked);
    }
    return NativePath::Resolved(asked);
}

}  // namespace

LibraryLock::LibraryLock(const std::string& library) : m_library(library) {}

LibraryLock::LibraryLock(const QString& library) : m_library(QFile::encodeName(library).toStdString()) {}

LibraryLock::~LibraryLock()
{
    Release();
}

LibraryLock::Stamp LibraryLock::Stamp::Of(const QString& library)
{
    Stamp stamp;
    struct stat info;
    if (::stat(QFile::encodeName(library).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = info.st_size;
    stamp.mtimeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    const RegularFile held(library);
    QFile file;
    QCryptographicHash hash(QCryptographicHash::Md5);
    // An unreadable library, or no regular file in its place (never waited
    // on), keeps an empty digest, which still tells a replaced file by its
    // size and time.
    if (held.open(file) && hash.addData(&file))
        stamp.md5 = hash.result();
    return stamp;
}

bool LibraryLock::Stamp::operator==(const Stamp& other) const
{
    return exists == other.exists && size == other.size && mtimeNs == other.mtimeNs && md5 == other.md5;
}

void LibraryLock::Release()
{
    if (m_fd < 0)
        return;
    if (!m_held.isEmpty()) {
        std::lock_guard<std::mutex> guard(HeldLockFiles().mutex);
        HeldLockFiles().files.erase(m_lockPath);
    }
    ::close(m_fd);
    m_fd = -1;
    m_lockPath.clear();
    m_held.clear();
}

QString LibraryLock::Path() const
{
    return QFile::decodeName(m_held);
}

QByteArray LibraryLock::LibraryOf(const QByteArray& path)
{
    return LibraryAt(path);
}

QByteArray LibraryLock::LibraryNow() const
{
    return LibraryAt(QByteArray::fromStdString(m_library));
}

bool LibraryLock::StillHeldWhereHeld(const QByteArray& nativeLibrary)
{
    const QByteArray library = NativePath::Absolute(nativeLibrary);
    const QByteArray byIdentity = LockPathOf(QByteArray::fromStdString(Identity(nativeLibrary.toStdString())));
    std::lock_guard<std::mutex> guard(HeldLockFiles().mutex);
    for (const auto& entry : HeldLockFiles().files) {
        const HeldLock& held = entry.second;
        if (held.library != library && entry.first != byIdentity)
            continue;
        struct stat now;
        return ::lstat(entry.first.constData(), &now) == 0 && now.st_dev == held.dev && now.st_ino == held.ino;
    }
    return false;
}

QByteArray LibraryLock::HeldLibraryFor(const QByteArray& nativePath)
{
    const QByteArray path = NativePath::Absolute(nativePath);
    std::lock_guard<std::mutex> guard(HeldLockFiles().mutex);
    for (const auto& entry : HeldLockFiles().files) {
        if (entry.second.asked == path || entry.second.library == path)
            return entry.second.library;
    }
    return QByteArray();
}

std::string LibraryLock::Identity(const std::string& library)
{
    // A library reached through a link is the file the link leads to, made
    // or not yet: writers through the link and through the target are
    // writers of one library.
    const QByteArray resolved = LibraryAt(QByteArray::fromStdString(library));
    if (!resolved.isEmpty())
        return resolved.toStdString();
    // A link loop: no file will ever be there; the path as written.
    const auto slash = library.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : library.substr(0, slash));
    const std::string name = slash == std::string::npos ? library : library.substr(slash + 1);
    const std::string realDir = RealPath(dir);
    return (realDir.empty() ? dir : realDir) + "/" + name;
}

QString LibraryLock::LockPath(const QString& library)
{
    return QFile::decodeName(LockPathOf(QByteArray::fromStdString(Identity(QFile::encodeName(library).toStdString()))));
}

bool LibraryLock::Fail(Failure failure, Reason reason, const QString& path, const QString& why)
{
    Release();
    m_failure = failure;
    m_reason = reason;
    m_reasonPath = path;
    m_error = why;
    qWarning().noquote() << why;
    return false;
}

bool LibraryLock::Acquire(int timeoutMs)
{
    return Acquire(timeoutMs, WhileWaiting());
}

LibraryLock::WhileWaiting LibraryLock::TellingOnce(std::function<void()> tell, std::function<bool()> keepGoing)
{
    auto told = std::make_shared<bool>(false);
    return [tell = std::move(tell), keepGoing = std::move(keepGoing), told] {
        if (!*told) {
            *told = true;
            if (tell)
                tell();
        }
        return !keepGoing || keepGoing();
    };
}

bool LibraryLock::Acquire(int timeoutMs, const WhileWaiting& whileWaiting)
{
    m_whileWaiting = whileWaiting ? &whileWaiting : nullptr;
    const auto forget = qScopeGuard([this] { m_whileWaiting = nullptr; });
    Release();
    m_failure = Failure::None;
    m_reason = Reason::None;
    m_reasonPath.clear();
    m_error.clear();
    m_removed.clear();
    const QString asked = QFile::decodeName(QByteArray::fromStdString(m_library));
    QDeadlineTimer deadline(timeoutMs);
    QByteArray library;
    for (;;) {
        library = LibraryNow();
        if (library.isEmpty())
            return Fail(Failure::Unusable, Reason::LinkLoop, asked,
                        QStringLiteral("cannot lock the library: %1 is a link that leads nowhere (a loop)").arg(asked));
        const QByteArray dir = NativePath::DirOf(library);
        if (!MakeDirectories(dir))
            return Fail(Failure::Unusable, Reason::CannotCreateFolder, QFile::decodeName(dir),
                        QStringLiteral("cannot lock the library: cannot create %1").arg(QFile::decodeName(dir)));
        // Made just now, the directory may resolve otherwise than before.
        library = LibraryNow();
        if (library.isEmpty())
            continue;
        struct stat held;
        if (!LockFileOf(library, deadline, &held))
            return false;
        // Another program may have pointed a link elsewhere (or put a file
        // in its place) while this one waited: the lock held is then for a
        // library the writer would not write, and the one it would write
        // may be another writer's now. Follow the path again.
        if (LibraryNow() == library) {
            m_held = library;
            std::lock_guard<std::mutex> guard(HeldLockFiles().mutex);
            HeldLockFiles().files[m_lockPath] = {held.st_dev, held.st_ino, library,
                                                 NativePath::Absolute(QByteArray::fromStdString(m_library))};
            break;
        }
        Release();
        if (deadline.hasExpired())
            return Fail(Failure::Busy, Reason::Busy, QFile::decodeName(library),
                        QStringLiteral("another program keeps writing %1").arg(QFile::decodeName(library)));
    }
    // With the lock held no other writer of the library backs it up, so
    // its staged backups go too.
    m_removed = AtomicFile::removeDeadLeftovers(library, AtomicFile::Leftovers::TemporariesAndStagedBackups);
    for (const QString& removed : qAsConst(m_removed))
        qDebug().noquote() << "removed what an ended writer left:" << removed;
    if (HasOtherName(library))
        return Fail(Failure::Unusable, Reason::OtherName, QFile::decodeName(library),
                    QStringLiteral("refusing to write %1: it has another name (a hard link) whose writers would not "
                                   "wait for this one")
                        .arg(QFile::decodeName(library)));
    return true;
}

bool LibraryLock::LockFileOf(const QByteArray& library, const QDeadlineTimer& deadline, struct stat* held)
{
    const QByteArray lockPath = LockPathOf(library);
    const QString shownLock = QFile::decodeName(lockPath);
    for (;;) {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0)
            return Fail(Failure::Unusable, Reason::CannotOpenLockFile, shownLock,
                        QStringLiteral("cannot lock the library: cannot open %1: %2").arg(shownLock, SysError()));
        m_fd = fd;
        if (::fstat(fd, held) != 0 || !S_ISREG(held->st_mode) || held->st_uid != ::geteuid())
            return Fail(Failure::Unusable, Reason::LockFileNotOwned, shownLock,
                        QStringLiteral("cannot lock the library: %1 is not a regular file of this user").arg(shownLock));
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return Fail(Failure::Unusable, Reason::CannotLock, shownLock,
                            QStringLiteral("cannot lock the library: %1: %2").arg(shownLock, SysError()));
            if (deadline.hasExpired())
                return Fail(Failure::Busy, Reason::Busy, QFile::decodeName(library),
                        QStringLiteral("another program keeps writing %1").arg(QFile::decodeName(library)));
            if (m_whileWaiting && !(*m_whileWaiting)())
                return Fail(Failure::Busy, Reason::Busy, QFile::decodeName(library),
                            QStringLiteral("stopped waiting for %1: another program writes it").arg(QFile::decodeName(library)));
            QThread::msleep(kRetryMs);
        }
        // A lock file removed or replaced while its holder had it (a
        // cleaner, a removed directory) is no lock at all: another writer
        // may already hold the file now at the path.
        struct stat now;
        if (::lstat(lockPath.constData(), &now) == 0 && SameFile(now, *held)) {
            m_lockPath = lockPath;
            return true;
        }
        Release();
        if (deadline.hasExpired())
            return Fail(Failure::Busy, Reason::Busy, QFile::decodeName(library),
                        QStringLiteral("another program keeps writing %1").arg(QFile::decodeName(library)));
    }
}

bool LibraryLock::HasOtherName(const QByteArray& library)
{
    struct stat st;
    if (::lstat(library.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2)
        return false;
    // A backup that is the library itself (a replacement that ended after
    // its backup step) is a second name in the same directory, whose writers
    // take this same lock.
    if (st.st_nlink != 2)
        return true;
    for (const char* suffix : {".bak", ".bak.tools"}) {
        struct stat backup;
        if (::lstat((library + suffix).constData(), &backup) == 0 && SameFile(st, backup))
            return false;
    }
    return true;
}
