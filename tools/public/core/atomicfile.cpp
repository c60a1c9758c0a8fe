/*
 * Writes a file so that readers see either the old content or the new, never a mix. Content goes
 * into an exclusively created temporary beside the target, which is then checked, optionally
 * backed up, and renamed over the target, or hard-linked when no replacement is allowed. open
 * fixes where the target really is, whether by a held folder, a held library lock or a followed
 * symlink, and creates the temporary under a TempFileLock with its final permissions. Callers
 * write through device() or copyContentFrom, then call commit or cancel. Every failure records a
 * Reason, a path and a message, and removes the temporary.
 */
#include "atomicfile.h"

#include "librarylock.h"
#include "nativepath.h"
#include "regularfile.h"
#include "uniquefd.h"
#include "workdir.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString text(const QByteArray& path)
{
    return QFile::decodeName(path);
}

QString sysError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Shared by the temporary and backup names, nameFits and isLeftoverOf; changing it changes which
// names count as leftovers.
constexpr int kRandomSuffixLength = 8;

// Draws 8 characters from the 62 letters and digits; sizeof(chars) - 1 leaves out the terminating
// zero, so indices run from 0 to 61.
QString randomSuffix()
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < kRandomSuffixLength; ++i)
        s += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof(chars) - 1))]);
    return s;
}

// Creates a new file (below `at`, after `prefix`: its directory) that did
// not exist before (O_EXCL) and is not reached through a symlink. Returns
// the descriptor and its name.
int createExclusive(int at, const QByteArray& prefix, const QByteArray& stem, mode_t mode, QByteArray* path)
{
    // Up to 32 names are tried, and only a name clash (EEXIST) leads to a retry. Any other error
    // returns -1 with errno set. With an empty prefix and stem config.ini, a name looks like
    // ".config.ini.Ab3dE9xZ".
    for (int attempt = 0; attempt < 32; ++attempt) {
        *path = prefix + '.' + stem + '.' + randomSuffix().toLatin1();
        const int fd = ::openat(at, path->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool copyDescriptor(int from, int to)
{
    char buffer[65536];
    for (;;) {
        // Reads up to 64 KiB at a time until end of file. An interrupted read is retried; any
        // other read or write failure returns false.
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!UniqueFd::writeAll(to, buffer, size_t(n)))
            return false;
    }
}

} // namespace

// Writes straight to the temporary file's descriptor, unbuffered, and
// remembers any write the disk did not take in full.
class AtomicFile::Sink : public QIODevice {
public:
    // Opened unbuffered, so every QIODevice write reaches writeData, and with it the descriptor,
    // at once.
    explicit Sink(int fd)
        : m_fd(fd)
    {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    ~Sink() override { closeFd(); }

    bool failed() const { return m_failed; }
    // The system's error number of the first failure.
    int error() const { return m_errno; }
    int fd() const { return m_fd; }
    // A second call returns true without doing anything; a failing close is recorded like a failed
    // write.
    bool closeFd()
    {
        if (m_fd < 0)
            return true;
        const bool ok = ::close(m_fd) == 0;
        m_fd = -1;
        QIODevice::close();
        if (!ok)
            fail();
        return ok;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Either the whole block reaches the descriptor or the device fails; a partial write is never
    // reported as success.
    qint64 writeData(const char* data, qint64 size) override
    {
        if (!UniqueFd::writeAll(m_fd, data, size_t(size))) {
            fail();
            return -1;
        }
        return size;
    }

private:
    // Only the first failure's errno and message are kept, so later failures cannot hide the
    // original cause.
    void fail()
    {
        if (!m_failed) {
            m_errno = errno;
            setErrorString(sysError());
        }
        m_failed = true;
    }

    int m_fd;
    bool m_failed = false;
    int m_errno = 0;
};

AtomicFile::AtomicFile(const QString& target)
    : m_nativeRequested(native(target))
    , m_nativeTarget(m_nativeRequested)
    , m_target(target)
{
}

AtomicFile::AtomicFile(const QByteArray& nativeTarget)
    : m_nativeRequested(nativeTarget)
    , m_nativeTarget(nativeTarget)
    , m_target(text(nativeTarget))
{
}

// Duplicates the held folder's descriptor so this object owns its own copy; the name must be a
// single component.
AtomicFile::AtomicFile(const WorkDir& dir, const QString& name)
    : m_dirFd(dir.fd() >= 0 ? ::fcntl(dir.fd(), F_DUPFD_CLOEXEC, 0) : -1)
    , m_nativeRequested(native(name))
    , m_nativeTarget(m_nativeRequested)
    , m_target(dir.heldPath() + name)
{
    // Without a folder held there is nothing to write in: open() fails.
    if (!m_dirFd.valid() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        m_nativeRequested.clear();
}

// Relative to a held folder the temporary needs no directory part; otherwise it goes into the
// target's directory, followed by '/'.
QByteArray AtomicFile::besidePrefix() const
{
    return m_dirFd.valid() ? QByteArray() : NativePath::DirOf(m_nativeTarget) + '/';
}

// Gives a path other code can open: for a held folder, the name reached through the descriptor,
// such as /proc/self/fd/7/name.
QByteArray AtomicFile::pathOf(const QByteArray& native) const
{
    if (!m_dirFd.valid() || native.isEmpty())
        return native;
    return "/proc/self/fd/" + QByteArray::number(m_dirFd.get()) + '/' + native;
}

// Flushes the directory so the rename itself reaches the disk; errors are not reported.
void AtomicFile::syncDirectory() const
{
    if (m_dirFd.valid()) {
        ::fsync(m_dirFd.get());
        return;
    }
    const int fd = ::open(NativePath::DirOf(m_nativeTarget).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QIODevice* AtomicFile::device()
{
    return m_temp.get();
}

AtomicFile::~AtomicFile()
{
    cancel();
}

bool AtomicFile::fail(const QString& message)
{
    m_error = message;
    removeTemp();
    return false;
}

bool AtomicFile::fail(Reason reason, const QString& path, const QString& message)
{
    m_reason = reason;
    m_reasonPath = path;
    return fail(message);
}

AtomicFile::Reason AtomicFile::writeReason() const
{
    // EFBIG from the first failed write becomes TooLarge; every other failure counts as
    // CannotWrite.
    return m_temp && m_temp->error() == EFBIG ? Reason::TooLarge : Reason::CannotWrite;
}

// The Sink goes first, closing the descriptor; the name is removed next, and the lock is released
// last.
void AtomicFile::removeTemp()
{
    m_temp.reset();
    if (!m_nativeTemp.isEmpty())
        ::unlinkat(at(), m_nativeTemp.constData(), 0);
    // Only now: a sweep must never find the file without its lock.
    m_tempLock.release();
    m_nativeTemp.clear();
    m_tempPath.clear();
    m_open = false;
}

void AtomicFile::cancel()
{
    removeTemp();
}

bool AtomicFile::open()
{
    // Reopening discards any earlier temporary and the last failure's reason, path and message.
    cancel();
    m_error.clear();
    m_reason = Reason::None;
    m_reasonPath.clear();
    // Empty only when the WorkDir constructor rejected the folder or the name.
    if (m_nativeRequested.isEmpty())
        return fail(Reason::CannotCreateTemporary, m_target, QStringLiteral("no folder to write %1 in").arg(m_target));
    // A file of a folder held is named relative to it and never reached
    // through a link.
    const bool inHeldFolder = m_dirFd.valid();
    // A plain path is made absolute once, so later changes of the working directory do not change
    // which file is meant.
    m_nativeTarget = inHeldFolder ? m_nativeRequested : NativePath::Absolute(m_nativeRequested);
    // A library whose lock this process holds is written where the lock
    // was taken: resolving its links again could lead to another library.
    m_lockedLibrary = inHeldFolder ? QByteArray() : LibraryLock::HeldLibraryFor(m_nativeTarget);
    // Links are followed only for a plain path that is neither a locked library nor inside a
    // folder a WorkDir holds.
    const bool followLinks =
        !inHeldFolder && m_lockedLibrary.isEmpty() && !WorkDir::holds(NativePath::DirOf(m_nativeTarget));
    if (!m_lockedLibrary.isEmpty())
        m_nativeTarget = m_lockedLibrary;
    struct stat st;
    // A link that leads nowhere yet is followed too: the file is made where
    // it points, and the link stays.
    if (followLinks && ::lstat(m_nativeTarget.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const QByteArray resolved = NativePath::Resolved(m_nativeTarget);
        // Replacing a link loop by a file would lose the links.
        if (resolved.isEmpty())
            return fail(Reason::LinkLoop, m_target,
                        QStringLiteral("%1 is a link that leads nowhere (a loop)").arg(m_target));
        // The file is written where the link points, and LibraryLock is asked again about that
        // resolved path.
        m_nativeTarget = resolved;
        m_lockedLibrary = LibraryLock::HeldLibraryFor(m_nativeTarget);
    }
    // From here on, messages show the resolved path.
    if (!inHeldFolder)
        m_target = text(m_nativeTarget);

    mode_t mode = 0666;
    bool replacing = false;
    // A symlink found without following counts as absent, so the rename replaces the link itself.
    const int found = ::fstatat(at(), m_nativeTarget.constData(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
    if (found == 0 && !S_ISLNK(st.st_mode)) {
        if (!S_ISREG(st.st_mode))
            return fail(Reason::NotRegularFile, m_target, QStringLiteral("%1 is not a regular file").arg(m_target));
        // A replacement keeps the target's permission bits: a target at 0640 stays 0640.
        mode = st.st_mode & 0777;
        replacing = true;
    }

    // The temporary is created at 0600 under its lock; the second lambda undoes a creation by
    // closing and unlinking it.
    const int fd = m_tempLock.makeHeld(
        [&] {
            return createExclusive(at(), besidePrefix(), NativePath::NameOf(m_nativeTarget), 0600, &m_nativeTemp);
        },
        [&](int made) {
            ::close(made);
            ::unlinkat(at(), m_nativeTemp.constData(), 0);
        });
    if (fd < 0) {
        const QString why = sysError();
        m_nativeTemp.clear();
        return fail(Reason::CannotCreateTemporary, m_target,
                    QStringLiteral("cannot create a temporary file beside %1: %2").arg(m_target, why));
    }
    m_tempPath = text(pathOf(m_nativeTemp));
    // The final permissions are applied at once: umask for a new file, the
    // target's own mode for a replacement.
    if (!replacing) {
        // umask can only be read by setting it, so it is set to 0 and restored at once; with umask
        // 022 a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd, mode);
    m_temp = std::make_unique<Sink>(fd);
    m_open = true;
    return true;
}

// 1 + 5 + 8 = 14 extra bytes, so under a 255-byte limit a target name of up to 241 bytes fits.
bool AtomicFile::nameFits(const QByteArray& nativeTarget)
{
    // The longest name made beside the target: "." + name + ".bak." + suffix.
    constexpr int kLongestExtra = 1 + 5 + kRandomSuffixLength;
    QByteArray dir = NativePath::DirOf(nativeTarget);
    // The limit of the nearest directory that exists: one still to be made
    // lies on the same file system.
    while (dir.size() > 1 && ::access(dir.constData(), F_OK) != 0)
        dir = NativePath::DirOf(dir);
    long limit = ::pathconf(dir.constData(), _PC_NAME_MAX);
    // pathconf may fail or report no limit; NAME_MAX is assumed then.
    if (limit <= 0)
        limit = NAME_MAX;
    return NativePath::NameOf(nativeTarget).size() + kLongestExtra <= limit;
}

// Accepts ".<target>.<8 letters or digits>". With TemporariesAndStagedBackups it also accepts the
// same name with "bak." or "bak.tools." before the suffix. "bak.tools." is tried first, because
// "bak." would also match it and leave a 14-character tail that fails the length test.
bool AtomicFile::isLeftoverOf(const QByteArray& name, const QByteArray& targetName, Leftovers kinds)
{
    const QByteArray head = '.' + targetName + '.';
    if (!name.startsWith(head))
        return false;
    QByteArray tail = name.mid(head.size());
    if (kinds == Leftovers::TemporariesAndStagedBackups) {
        for (const char* backup : {"bak.tools.", "bak."}) {
            if (tail.startsWith(backup)) {
                tail = tail.mid(int(std::strlen(backup)));
                break;
            }
        }
    }
    return tail.size() == kRandomSuffixLength && std::all_of(tail.begin(), tail.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

QStringList AtomicFile::removeDeadLeftovers(const QByteArray& nativeTarget, Leftovers kinds)
{
    QStringList removed;
    const QByteArray dir = NativePath::DirOf(NativePath::Absolute(nativeTarget));
    const QByteArray name = NativePath::NameOf(nativeTarget);
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return removed;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and dirFd stays
    // open for the removals.
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!entries) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(dirFd);
        return removed;
    }
    // Names are collected first and removed only after the listing is closed, so removals do not
    // disturb readdir.
    QList<QByteArray> found;
    while (const struct dirent* entry = ::readdir(entries)) {
        if (isLeftoverOf(QByteArray(entry->d_name), name, kinds))
            found << QByteArray(entry->d_name);
    }
    ::closedir(entries);
    for (const QByteArray& leftover : qAsConst(found)) {
        struct stat st;
        // Only regular files owned by this effective user are considered, and symlinks are not
        // followed.
        if (::fstatat(dirFd, leftover.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        // removeIfDead decides for each file; only the names it reports as removed are returned,
        // joined to "/" without a doubled slash.
        if (TempFileLock::removeIfDead(dirFd, leftover))
            removed << text((dir == "/" ? dir : dir + '/') + leftover);
    }
    ::close(dirFd);
    return removed;
}

bool AtomicFile::makeBackup()
{
    const QByteArray backup = m_nativeTarget + m_backupSuffix;
    const QByteArray name = NativePath::NameOf(m_nativeTarget);
    QByteArray staged;
    // A hard link keeps the old content under a second name without copying;
    // a copy is the fallback where links are not possible.
    bool made = false;
    // Up to 32 staged names are tried for the hard link; a clash retries, and any other error
    // falls through to the copy.
    for (int attempt = 0; attempt < 32 && !made; ++attempt) {
        staged = besidePrefix() + '.' + name + m_backupSuffix + '.' + randomSuffix().toLatin1();
        if (::linkat(at(), m_nativeTarget.constData(), at(), staged.constData(), 0) == 0)
            made = true;
        else if (errno != EEXIST)
            break;
    }
    if (!made) {
        // Not waiting on what may have taken the target's place meanwhile.
        const int in = ::openat(at(), m_nativeTarget.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (in < 0)
            return fail(Reason::CannotBackUp, m_target, QStringLiteral("cannot read %1: %2").arg(m_target, sysError()));
        struct stat st;
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(in);
            return fail(Reason::NotRegularFile, m_target, QStringLiteral("%1 is not a regular file").arg(m_target));
        }
        const int out = createExclusive(at(), besidePrefix(), name + m_backupSuffix, st.st_mode & 0777, &staged);
        // The copy is flushed before it may stand in as the backup.
        const bool copied = out >= 0 && copyDescriptor(in, out) && ::fsync(out) == 0;
        const QString why = sysError();
        ::close(in);
        if (out >= 0)
            ::close(out);
        if (!copied) {
            if (out >= 0)
                ::unlinkat(at(), staged.constData(), 0);
            return fail(Reason::CannotBackUp, m_target, QStringLiteral("cannot back up %1: %2").arg(m_target, why));
        }
    }
    // Staging under a random name and then renaming makes the backup appear complete in one step,
    // replacing any earlier backup.
    const bool renamed = ::renameat(at(), staged.constData(), at(), backup.constData()) == 0;
    const QString why = sysError();
    // When the backup already was the library itself (a hard link) the
    // rename succeeds without doing anything: the staged name stays.
    ::unlinkat(at(), staged.constData(), 0);
    const QString shownBackup = m_target + text(m_backupSuffix);
    if (!renamed)
        return fail(Reason::CannotBackUp, shownBackup, QStringLiteral("cannot create %1: %2").arg(shownBackup, why));
    return true;
}

bool AtomicFile::LockStillHeld() const
{
    return m_lockedLibrary.isEmpty() || LibraryLock::StillHeldWhereHeld(m_lockedLibrary);
}

// Order: earlier write failure, flush, close, check, backup, lock, then rename or link. Any
// failure removes the temporary and leaves the target as it was.
bool AtomicFile::commit()
{
    if (!m_open)
        return fail(m_error.isEmpty() ? QStringLiteral("not open") : m_error);
    if (m_temp->failed())
        return fail(writeReason(), m_target,
                    QStringLiteral("cannot write %1: %2").arg(m_tempPath, m_temp->errorString()));
    if (m_sync && ::fsync(m_temp->fd()) != 0)
        return fail(Reason::CannotWrite, m_target, QStringLiteral("cannot flush %1: %2").arg(m_tempPath, sysError()));
    if (!m_temp->closeFd())
        return fail(writeReason(), m_target,
                    QStringLiteral("cannot write %1: %2").arg(m_tempPath, m_temp->errorString()));
    // Dropping the Sink before the check lets the check read the closed, complete file through
    // m_tempPath.
    m_temp.reset();
    if (m_check && !m_check(m_tempPath))
        return fail(Reason::CheckFailed, m_target, QStringLiteral("new content of %1 failed its check").arg(m_target));

    struct stat st;
    if (m_noReplace) {
        // A hard link is created only where no name exists yet, so the
        // target can never be replaced; the temporary name then goes.
        if (!LockStillHeld())
            return fail(Reason::LockLost, m_target,
                        QStringLiteral("the lock of %1 was removed while it was held; not created").arg(m_target));
        if (::linkat(at(), m_nativeTemp.constData(), at(), m_nativeTarget.constData(), 0) != 0)
            return fail(Reason::CannotCreate, m_target,
                        QStringLiteral("cannot create %1: %2").arg(m_target, sysError()));
        ::unlinkat(at(), m_nativeTemp.constData(), 0);
    } else {
        // A backup is made only when something exists under the target name; a symlink counts,
        // since it is not followed.
        if (m_keepBackup && ::fstatat(at(), m_nativeTarget.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && !makeBackup())
            return false;
        // Checked last, just before the rename, while the write can still be abandoned.
        if (!LockStillHeld())
            return fail(Reason::LockLost, m_target,
                        QStringLiteral("the lock of %1 was removed while it was held; not replaced").arg(m_target));
        if (::renameat(at(), m_nativeTemp.constData(), at(), m_nativeTarget.constData()) != 0)
            return fail(Reason::CannotReplace, m_target,
                        QStringLiteral("cannot replace %1: %2").arg(m_target, sysError()));
    }
    // The lock went along with the rename; the finished file is no
    // temporary any more.
    m_tempLock.release();
    // The temporary's name now belongs to the target, so removeTemp must not unlink it later.
    m_nativeTemp.clear();
    m_tempPath.clear();
    m_open = false;
    if (m_sync)
        syncDirectory();
    return true;
}

// Opens, writes, and commits in one call. A short write fails with the device's error, and on any
// failure the message goes to error when one is given.
bool AtomicFile::writeFile(const QString& target, const QByteArray& data, bool keepBackup,
                           const Check& check, QString* error)
{
    AtomicFile out(target);
    out.setKeepBackup(keepBackup);
    out.setCheck(check);
    bool ok = out.open();
    // write returns fewer bytes, or -1, once the Sink has failed.
    if (ok && out.device()->write(data) != data.size())
        ok = out.fail(out.writeReason(), out.m_target,
                      QStringLiteral("cannot write %1: %2").arg(target, out.device()->errorString()));
    ok = ok && out.commit();
    if (!ok && error)
        *error = out.errorString();
    return ok;
}

// Appends the source to the open temporary in 64 KiB chunks. An empty chunk ends the copy unless
// the file reports an error.
bool AtomicFile::copyContentFrom(const QString& source)
{
    if (!m_open)
        return fail(m_error.isEmpty() ? QStringLiteral("not open") : m_error);
    // Never an open() that waits: a FIFO or a device in the source's place
    // is refused with its reason.
    const RegularFile held(source);
    if (held.found() == RegularFile::Found::NotRegular)
        return fail(Reason::NotRegularFile, source, RegularFile::Why(held.found(), source));
    QFile in;
    if (held.found() != RegularFile::Found::File || !held.open(in))
        return fail(Reason::CannotReadSource, source, QStringLiteral("cannot open %1").arg(source));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return fail(Reason::CannotReadSource, source,
                            QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
            break;
        }
        if (device()->write(chunk) != chunk.size())
            return fail(writeReason(), m_target,
                        QStringLiteral("cannot write %1: %2").arg(m_target, device()->errorString()));
    }
    return true;
}

// Chains open, copy and commit; the first failure stops the chain, and the temporary is already
// removed by then.
bool AtomicFile::copyFile(const QString& source, const QString& target, bool keepBackup,
                          const Check& check, QString* error)
{
    AtomicFile out(target);
    out.setKeepBackup(keepBackup);
    out.setCheck(check);
    const bool ok = out.open() && out.copyContentFrom(source) && out.commit();
    if (!ok && error)
        *error = out.errorString();
    return ok;
}
