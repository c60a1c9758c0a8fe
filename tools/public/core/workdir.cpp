#include "workdir.h"

#include "nativepath.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

QString withSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool isSinglePathComponent(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// mkdir -p with mode 0700 for every directory it creates.
bool makePrivatePath(const QString& dir, QString* error)
{
    const QString clean = QDir::cleanPath(dir);
    if (clean.isEmpty())
        return false;
    QString built = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        built += part;
        const QByteArray native = QFile::encodeName(built);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = errnoText(QStringLiteral("cannot create"), built);
            return false;
        }
        built += QLatin1Char('/');
    }
    return true;
}

// Recursive removal that never follows symlinks (a link is removed, not its target).
bool removeTreeAt(int parentFd, const char* name)
{
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;

    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        ok = removeTreeAt(::dirfd(d), e->d_name) && ok;
    }
    ::closedir(d);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 && ok;
}

const int kRunDirRandomChars = 6;

// The locks this process holds on its run directories, by path (without the
// final "/"). Never destroyed: run directories may be removed late.
std::mutex& runLockMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

std::map<QString, int>& runLocks()
{
    static auto* const locks = new std::map<QString, int>;
    return *locks;
}

QString withoutSlash(QString dir)
{
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

// Opens the directory `name` below `parentFd` (no link followed) and locks
// it; -1 when it is gone or the lock cannot be had at once (`wait` false).
int lockDirectory(int parentFd, const char* name, bool wait)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void releaseRunLock(const QString& runDir)
{
    std::lock_guard<std::mutex> guard(runLockMutex());
    const auto found = runLocks().find(withoutSlash(runDir));
    if (found == runLocks().end())
        return;
    ::close(found->second);
    runLocks().erase(found);
}

} // namespace

QString WorkDir::sharedTmpBase()
{
#ifdef QUILLON_TESTING
    // Tests give every run its own TMPDIR: the machine's "/tmp/quillon" and
    // other tests' stay out of reach.
    return withSlash(QDir::tempPath());
#else
    return QStringLiteral("/tmp/");
#endif
}

QString WorkDir::sharedTmpPath()
{
    const QString named = sharedTmpBase() + QStringLiteral("quillon/");
    struct stat st;
    // A missing folder is made ours by ensure(); one that is there must
    // already pass its checks. Anything else another user can have made,
    // so this user goes to a folder of its own instead. No further chain:
    // a fallback that is taken too is refused by ensure().
    const QByteArray native = QFile::encodeName(withoutSlash(named));
    const bool usable = ::lstat(native.constData(), &st) == 0 ? isSafeDirectory(named) : errno == ENOENT;
    if (usable)
        return named;
    return sharedTmpBase() + QStringLiteral("quillon-%1/").arg(::geteuid());
}

QString WorkDir::defaultPath()
{
    const QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        return sharedTmpPath();
    return withSlash(base) + QStringLiteral("quillon/");
}

WorkDir::WorkDir(const QString& dir)
    : m_path(withSlash(dir))
{
}

bool WorkDir::ensure()
{
    m_error.clear();
    m_reason = Reason::None;
    m_unsafety = Unsafety::None;
    if (!makePrivatePath(m_path, &m_error)) {
        m_reason = Reason::CannotCreate;
        return false;
    }
    if (!isSafeDirectory(m_path, &m_error, &m_unsafety)) {
        m_reason = Reason::Unsafe;
        return false;
    }
    return true;
}

bool WorkDir::holds(const QByteArray& nativeDir)
{
    const QByteArray work = NativePath::Real(QFile::encodeName(defaultPath()));
    const QByteArray real = NativePath::Real(nativeDir);
    return !work.isEmpty() && !real.isEmpty() && (real == work || real.startsWith(work + '/'));
}

bool WorkDir::isSafeDirectory(const QString& dir, QString* error, Unsafety* unsafety)
{
    QString path = dir;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (error)
            *error = errnoText(QStringLiteral("cannot inspect"), path);
        return false;
    }
    Unsafety found = Unsafety::None;
    QString why;
    if (S_ISLNK(st.st_mode)) {
        found = Unsafety::SymbolicLink;
        why = QStringLiteral("is a symbolic link");
    } else if (!S_ISDIR(st.st_mode)) {
        found = Unsafety::NotDirectory;
        why = QStringLiteral("is not a directory");
    } else if (st.st_uid != ::geteuid()) {
        found = Unsafety::OtherUser;
        why = QStringLiteral("belongs to another user");
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        found = Unsafety::OpenToOthers;
        why = QStringLiteral("is writable by other users");
    }
    if (unsafety)
        *unsafety = found;
    if (found == Unsafety::None)
        return true;
    if (error)
        *error = QStringLiteral("refusing work directory %1: it %2").arg(path, why);
    return false;
}

bool WorkDir::openNoFollow(QFile& file, const QString& path, bool append, int mode, QString* error)
{
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    flags |= append ? O_APPEND : 0;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, mode);
    if (fd < 0) {
        if (error)
            *error = errnoText(QStringLiteral("cannot open"), path);
        return false;
    }
    struct stat st;
    // A second name of the file (a hard link someone planted) would send
    // our writes to a file we never meant to touch, as a symlink would.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink > 1) {
        if (error)
            *error = QStringLiteral("refusing %1: not a regular file of this user with one name").arg(path);
        ::close(fd);
        return false;
    }
    // Truncate only once we know it is our regular file.
    if (!append && ::ftruncate(fd, 0) != 0) {
        if (error)
            *error = errnoText(QStringLiteral("cannot truncate"), path);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const QIODevice::OpenMode qmode = append ? (QIODevice::WriteOnly | QIODevice::Append) : QIODevice::WriteOnly;
    if (!file.open(fd, qmode, QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

bool WorkDir::openForWrite(QFile& file, const QString& name, bool append)
{
    if (!isSinglePathComponent(name)) {
        m_error = QStringLiteral("refusing file name \"%1\"").arg(name);
        return false;
    }
    if (!ensure())
        return false;
    return openNoFollow(file, filePath(name), append, 0600, &m_error);
}

bool WorkDir::writeFile(const QString& name, const QByteArray& data)
{
    QFile file;
    if (!openForWrite(file, name))
        return false;
    if (file.write(data) != data.size() || !file.flush()) {
        m_error = file.errorString();
        return false;
    }
    file.close();
    return true;
}

QString WorkDir::createRunDir(const QString& prefix)
{
    if (!isSinglePathComponent(prefix + QStringLiteral("X"))) {
        m_error = QStringLiteral("refusing prefix \"%1\"").arg(prefix);
        return QString();
    }
    if (!ensure())
        return QString();
    for (int attempt = 0; attempt < 8; ++attempt) {
        QByteArray templ = QFile::encodeName(m_path + prefix + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(templ.data())) {
            m_error = errnoText(QStringLiteral("cannot create"), QFile::decodeName(templ));
            m_reason = Reason::CannotCreate;
            return QString();
        }
        // Until it is locked a sweep at another program's start may take the
        // new directory for a dead run's and remove it; once the lock is
        // ours a directory without links is such a one, and another is made.
        const int fd = lockDirectory(AT_FDCWD, templ.constData(), true);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        const QString dir = QFile::decodeName(templ);
        std::lock_guard<std::mutex> guard(runLockMutex());
        runLocks()[dir] = fd;
        return dir + QLatin1Char('/');
    }
    m_error = QStringLiteral("cannot keep a run directory in %1").arg(m_path);
    m_reason = Reason::CannotCreate;
    return QString();
}

bool WorkDir::isRunDirOf(const QString& dir, const QStringList& prefixes)
{
    const QFileInfo info(withoutSlash(dir));
    const QString work = QDir(defaultPath()).canonicalPath();
    const QString name = info.fileName();
    const bool named = std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) {
        return name.size() == prefix.size() + kRunDirRandomChars && name.startsWith(prefix);
    });
    return named && !work.isEmpty() && QFileInfo(info.absolutePath()).canonicalFilePath() == work
        && isSafeDirectory(info.absoluteFilePath());
}

QStringList WorkDir::sweepDeadRunDirs(const QStringList& prefixes)
{
    QStringList removed;
    if (!ensure())
        return removed;
    const int parentFd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return removed;
    const QStringList names =
        QDir(m_path).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const bool ours = std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) {
            return name.size() == prefix.size() + kRunDirRandomChars && name.startsWith(prefix);
        });
        const QByteArray native = QFile::encodeName(name);
        struct stat st;
        if (!ours || ::fstatat(parentFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // The lock is free only when the run that made the directory ended.
        const int fd = lockDirectory(parentFd, native.constData(), false);
        if (fd < 0)
            continue;
        if (removeTreeAt(parentFd, native.constData()))
            removed << name;
        ::close(fd);
    }
    ::close(parentFd);
    return removed;
}

bool WorkDir::removeRunDir(const QString& runDir)
{
    QString dir = runDir;
    while (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const QString name = dir.mid(m_path.size());
    if (!dir.startsWith(m_path) || !isSinglePathComponent(name)) {
        m_error = QStringLiteral("refusing to remove %1: not inside %2").arg(runDir, m_path);
        return false;
    }
    const int parentFd = ::open(QFile::encodeName(m_path).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        m_error = errnoText(QStringLiteral("cannot open"), m_path);
        return false;
    }
    struct stat st;
    const QByteArray nativeName = QFile::encodeName(name);
    bool ok = false;
    if (::fstatat(parentFd, nativeName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(st.st_mode)) {
        ok = removeTreeAt(parentFd, nativeName.constData());
        if (!ok)
            m_error = errnoText(QStringLiteral("cannot remove"), runDir);
        // What could not be removed is left to the next start's sweep.
        releaseRunLock(dir);
    } else {
        m_error = QStringLiteral("refusing to remove %1: not a directory").arg(runDir);
    }
    ::close(parentFd);
    return ok;
}
