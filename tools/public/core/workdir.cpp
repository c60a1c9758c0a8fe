#include "workdir.h"

#include "nativepath.h"
#include "uniquefd.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <climits>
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

WorkDir::CheckedHook& checkedHook()
{
    static WorkDir::CheckedHook* const hook = new WorkDir::CheckedHook;
    return *hook;
}

// What makes the file `st` describes unfit as a work directory, with the
// log's words for it.
WorkDir::Unsafety unsafetyOf(const struct stat& st, QString* why)
{
    if (S_ISLNK(st.st_mode)) {
        *why = QStringLiteral("is a symbolic link");
        return WorkDir::Unsafety::SymbolicLink;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("is not a directory");
        return WorkDir::Unsafety::NotDirectory;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("belongs to another user");
        return WorkDir::Unsafety::OtherUser;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = QStringLiteral("is writable by other users");
        return WorkDir::Unsafety::OpenToOthers;
    }
    return WorkDir::Unsafety::None;
}

QString refusal(const QString& path, const QString& why)
{
    return QStringLiteral("refusing work directory %1: it %2").arg(path, why);
}

// Opens `path` for writing below `dirFd` (AT_FDCWD: from the working
// directory) as WorkDir::openNoFollow describes.
bool openNoFollowAt(int dirFd, QFile& file, const QString& path, const QString& shown, bool append, int mode,
                    QString* error)
{
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    flags |= append ? O_APPEND : 0;
    const int fd = ::openat(dirFd, QFile::encodeName(path).constData(), flags, mode);
    if (fd < 0) {
        if (error)
            *error = errnoText(QStringLiteral("cannot open"), shown);
        return false;
    }
    struct stat st;
    // A second name of the file (a hard link someone planted) would send
    // our writes to a file we never meant to touch, as a symlink would.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink > 1) {
        if (error)
            *error = QStringLiteral("refusing %1: not a regular file of this user with one name").arg(shown);
        ::close(fd);
        return false;
    }
    // Truncate only once we know it is our regular file.
    if (!append && ::ftruncate(fd, 0) != 0) {
        if (error)
            *error = errnoText(QStringLiteral("cannot truncate"), shown);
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

// The run directory lock this process holds for `runDir`, or -1.
int runLockOf(const QString& runDir)
{
    std::lock_guard<std::mutex> guard(runLockMutex());
    const auto found = runLocks().find(withoutSlash(runDir));
    return found == runLocks().end() ? -1 : found->second;
}

bool isRunDirName(const QString& name, const QStringList& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) {
        return name.size() == prefix.size() + kRunDirRandomChars && name.startsWith(prefix);
    });
}

QByteArray randomRunDirName(const QString& prefix)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = QFile::encodeName(prefix);
    for (int i = 0; i < kRunDirRandomChars; ++i)
        name += letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return name;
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

QStringList WorkDir::sharedTmpNames()
{
    const QString base = sharedTmpBase();
    return {base + QStringLiteral("quillon/"), base + QStringLiteral("quillon-%1/").arg(::geteuid())};
}

QString WorkDir::sharedTmpPath()
{
    const QStringList names = sharedTmpNames();
    const QString& named = names.first();
    struct stat st;
    // A missing folder is made ours by ensure(); one that is there must
    // already pass its checks. Anything else another user can have made,
    // so this user goes to a folder of its own instead. No further chain:
    // a fallback that is taken too is refused by ensure().
    const QByteArray native = QFile::encodeName(withoutSlash(named));
    const bool usable = ::lstat(native.constData(), &st) == 0 ? isSafeDirectory(named) : errno == ENOENT;
    return usable ? named : names.last();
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

void WorkDir::SetCheckedHookForTesting(CheckedHook hook)
{
    checkedHook() = std::move(hook);
}

int WorkDir::fd() const
{
    return m_fd ? m_fd->get() : -1;
}

QString WorkDir::heldPath() const
{
    if (!m_fd)
        return m_path;
    struct stat held;
    struct stat named;
    // Its own name while that still leads to it, as the user gave it.
    if (::fstat(m_fd->get(), &held) != 0
        || (::lstat(QFile::encodeName(withoutSlash(m_path)).constData(), &named) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino))
        return m_path;
    char target[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_fd->get());
    const ssize_t n = ::readlink(link.constData(), target, PATH_MAX);
    if (n <= 0 || target[0] != '/')
        return m_path;
    return withSlash(QFile::decodeName(QByteArray(target, int(n))));
}

bool WorkDir::fail(Reason reason, Unsafety unsafety, const QString& error)
{
    m_reason = reason;
    m_unsafety = unsafety;
    m_error = error;
    m_fd.reset();
    return false;
}

bool WorkDir::ensure()
{
    return openChecked(true);
}

bool WorkDir::openExisting()
{
    return openChecked(false);
}

// The folder is checked as it was opened, by its descriptor: what has its
// name later does not matter any more.
bool WorkDir::openChecked(bool create)
{
    m_error.clear();
    m_reason = Reason::None;
    m_unsafety = Unsafety::None;
    const QString path = withoutSlash(m_path);
    QString why;
    struct stat st;
    // The folder held stays the one used while it is there (a removed one
    // is opened again by its name).
    if (m_fd) {
        if (::fstat(m_fd->get(), &st) == 0 && st.st_nlink > 0 && unsafetyOf(st, &why) == Unsafety::None)
            return true;
        m_fd.reset();
    }
    if (create && !makePrivatePath(m_path, &m_error))
        return fail(Reason::CannotCreate, Unsafety::None, m_error);
    const QByteArray native = QFile::encodeName(path);
    UniqueFd dir(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) {
        const int err = errno;
        const QString cannotOpen = errnoText(QStringLiteral("cannot open"), path);
        if (err == ENOENT)
            return fail(Reason::Missing, Unsafety::None, cannotOpen);
        // What stands there is no folder to open (a link, a file) or none
        // this user may open.
        if (::lstat(native.constData(), &st) == 0) {
            const Unsafety found = unsafetyOf(st, &why);
            if (found != Unsafety::None)
                return fail(Reason::Unsafe, found, refusal(path, why));
        }
        return fail(Reason::CannotCreate, Unsafety::None, cannotOpen);
    }
    if (::fstat(dir.get(), &st) != 0)
        return fail(Reason::CannotCreate, Unsafety::None, errnoText(QStringLiteral("cannot inspect"), path));
    const Unsafety found = unsafetyOf(st, &why);
    if (found != Unsafety::None)
        return fail(Reason::Unsafe, found, refusal(path, why));
    m_fd = std::make_shared<UniqueFd>(dir.release());
#ifdef QUILLON_TESTING
    if (checkedHook())
        checkedHook()(m_path);
#endif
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
    const QString path = withoutSlash(dir);
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (error)
            *error = errnoText(QStringLiteral("cannot inspect"), path);
        return false;
    }
    QString why;
    const Unsafety found = unsafetyOf(st, &why);
    if (unsafety)
        *unsafety = found;
    if (found == Unsafety::None)
        return true;
    if (error)
        *error = refusal(path, why);
    return false;
}

bool WorkDir::openNoFollow(QFile& file, const QString& path, bool append, int mode, QString* error)
{
    return openNoFollowAt(AT_FDCWD, file, path, path, append, mode, error);
}

bool WorkDir::openForWrite(QFile& file, const QString& name, bool append)
{
    if (!isSinglePathComponent(name)) {
        m_error = QStringLiteral("refusing file name \"%1\"").arg(name);
        return false;
    }
    if (!ensure())
        return false;
    return openNoFollowAt(fd(), file, name, filePath(name), append, 0600, &m_error);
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
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray name = randomRunDirName(prefix);
        if (::mkdirat(fd(), name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            m_error = errnoText(QStringLiteral("cannot create"), m_path + QFile::decodeName(name));
            m_reason = Reason::CannotCreate;
            return QString();
        }
        // Until it is locked a sweep at another program's start may take the
        // new directory for a dead run's and remove it; once the lock is
        // ours a directory without links is such a one, and another is made.
        const int lock = lockDirectory(fd(), name.constData(), true);
        struct stat st;
        if (lock < 0 || ::fstat(lock, &st) != 0 || st.st_nlink == 0) {
            if (lock >= 0)
                ::close(lock);
            continue;
        }
        const QString dir = m_path + QFile::decodeName(name);
        std::lock_guard<std::mutex> guard(runLockMutex());
        runLocks()[dir] = lock;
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
    return isRunDirName(info.fileName(), prefixes) && !work.isEmpty()
        && QFileInfo(info.absolutePath()).canonicalFilePath() == work && isSafeDirectory(info.absoluteFilePath());
}

QStringList WorkDir::runDirNames(const QStringList& prefixes)
{
    QStringList names;
    if (!openExisting())
        return names;
    // The listing reads through a descriptor of its own, which closedir()
    // closes; the folder's stays open.
    const int listFd = ::fcntl(fd(), F_DUPFD_CLOEXEC, 0);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0)
            ::close(listFd);
        return names;
    }
    ::rewinddir(d);
    while (struct dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (isRunDirName(name, prefixes))
            names << name;
    }
    ::closedir(d);
    return names;
}

QStringList WorkDir::sweepDeadRunDirs(const QStringList& prefixes)
{
    return sweepDeadRunDirs(prefixes, {});
}

void WorkDir::releaseRunDir(const QString& runDir)
{
    releaseRunLock(withoutSlash(runDir));
}

QStringList WorkDir::sweepDeadRunDirs(const QStringList& prefixes, const std::function<bool(int dirFd)>& mayGo)
{
    QStringList removed;
    // Nothing to sweep where there is no folder; a run that does nothing
    // makes none.
    if (!openExisting())
        return removed;
    for (const QString& name : runDirNames(prefixes)) {
        const QByteArray native = QFile::encodeName(name);
        struct stat st;
        if (::fstatat(fd(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        // The lock is free only when the run that made the directory ended.
        const int lock = lockDirectory(fd(), native.constData(), false);
        if (lock < 0)
            continue;
        if ((!mayGo || mayGo(lock)) && removeTreeAt(fd(), native.constData()))
            removed << name;
        ::close(lock);
    }
    removed.sort();
    return removed;
}

bool WorkDir::removeRunDir(const QString& runDir)
{
    const QString dir = withoutSlash(runDir);
    const QString name = dir.mid(m_path.size());
    if (!dir.startsWith(m_path) || !isSinglePathComponent(name)) {
        m_error = QStringLiteral("refusing to remove %1: not inside %2").arg(runDir, m_path);
        return false;
    }
    if (!openExisting()) {
        releaseRunLock(dir);
        return false;
    }
    struct stat st;
    const QByteArray nativeName = QFile::encodeName(name);
    bool ok = false;
    if (::fstatat(fd(), nativeName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        ok = removeTreeAt(fd(), nativeName.constData());
        if (!ok)
            m_error = errnoText(QStringLiteral("cannot remove"), runDir);
        // What could not be removed is left to the next start's sweep.
        releaseRunLock(dir);
    } else {
        m_error = QStringLiteral("refusing to remove %1: not a directory").arg(runDir);
    }
    return ok;
}

bool WorkDir::moveOutOfRunDir(const QString& runDir, const QString& name)
{
    const int from = runLockOf(runDir);
    if (from < 0 || !isSinglePathComponent(name) || !ensure()) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("refusing to move %1 out of %2").arg(name, runDir);
        return false;
    }
    const QByteArray native = QFile::encodeName(name);
    // rename() replaces whatever has the name, a planted link included,
    // without following it.
    if (::renameat(from, native.constData(), fd(), native.constData()) != 0) {
        m_error = errnoText(QStringLiteral("cannot move"), withSlash(runDir) + name);
        return false;
    }
    return true;
}
