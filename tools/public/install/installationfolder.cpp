#include "installationfolder.h"

#include "corereasontext.h"
#include "diskroom.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QThread>

#include <algorithm>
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
// How long the new installation's output files may be looked at by another
// start (which shares their lock for an instant) before they are locked.
const int kOutputLockWaitMs = 1000;
// The supervisor's notes: "started" and a number, a line each.
const int kStatusBytes = 64;
// What each output file is sure to take: sudo's prompts and what it says
// when it gives up, and the first lines of dpkg, many times over.
const qint64 kOutputRoomBytes = 64 * 1024;
const char kStarted[] = "started";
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

// Someone holds the file's lock exclusively. The look shares it for an
// instant, so that looks at the same moment do not see each other.
bool heldByAnother(int fd)
{
    if (!lockNow(fd, LOCK_SH | LOCK_NB))
        return errno == EWOULDBLOCK;
    lockNow(fd, LOCK_UN);
    return false;
}

} // namespace

InstallationFolder::InstallationFolder(InstallationFolder&& other) noexcept
    : m_places(std::exchange(other.m_places, {}))
    , m_dir(other.m_dir)
    , m_held(std::exchange(other.m_held, QString()))
    , m_installation(std::move(other.m_installation))
    , m_status(std::move(other.m_status))
    , m_outputs{std::move(other.m_outputs[0]), std::move(other.m_outputs[1])}
    , m_error(other.m_error)
{
}

InstallationFolder& InstallationFolder::operator=(InstallationFolder&& other) noexcept
{
    if (this != &other) {
        Unlock();
        LetGo();
        m_places = std::exchange(other.m_places, {});
        m_dir = other.m_dir;
        m_held = std::exchange(other.m_held, QString());
        m_installation = std::move(other.m_installation);
        m_status = std::move(other.m_status);
        m_outputs[0] = std::move(other.m_outputs[0]);
        m_outputs[1] = std::move(other.m_outputs[1]);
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
    return WorkDir::sharedTmpPath() + QStringLiteral("quillon-install/");
}

QStringList InstallationFolder::Paths()
{
    QStringList paths;
    for (const QString& user : WorkDir::sharedTmpNames())
        paths << user + QStringLiteral("quillon-install/");
    return paths;
}

bool InstallationFolder::UnderWay()
{
    InstallationFolder folder;
    return folder.Open(false) && folder.AnyRunning();
}

bool InstallationFolder::IsSignalStatus(int status)
{
    // The supervisor's shell notes 128 + the signal for a command a signal
    // ended; sudo's own statuses and those it passes on from dpkg or rpm are
    // small.
    return status > 128;
}

qint64 InstallationFolder::RoomBytes()
{
    return 2 * kOutputRoomBytes + kStatusBytes;
}

bool InstallationFolder::AnyRunning()
{
    for (Place& place : m_places) {
        if (AnyRunningIn(place.dir))
            return true;
    }
    return false;
}

bool InstallationFolder::AnyRunningIn(WorkDir& dir)
{
    for (const QString& name : dir.runDirNames({QLatin1String(kInstallationPrefix)})) {
        InstallationFolder one;
        one.m_installation.reset(::openat(dir.fd(), QFile::encodeName(name).constData(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!one.m_installation.valid() || ::fstat(one.m_installation.get(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        one.OpenInstallationFiles();
        if (one.InProgress())
            return true;
    }
    return false;
}

bool InstallationFolder::FailFolder(const WorkDir& dir)
{
    m_folderReason = CoreReasonText::Work(dir.reason(), dir.unsafety(), QDir::cleanPath(dir.path()));
    return Fail(dir.errorString());
}

bool InstallationFolder::Fail(const QString& why)
{
    m_error = why;
    return false;
}

UniqueFd InstallationFolder::OpenLockFile(const WorkDir& dir)
{
    UniqueFd fd(::openat(dir.fd(), kLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd.valid() && !isOwnFile(fd.get()))
        fd.reset();
    return fd;
}

bool InstallationFolder::OpenPlace(const QString& path, bool create, Place* place)
{
    // The user's private folder that holds it is checked too: one another
    // user made first (or opened to all) could move this one away.
    WorkDir user(QFileInfo(QDir::cleanPath(path)).path());
    if (!(create ? user.ensure() : user.openExisting()))
        return FailFolder(user);
    place->dir = WorkDir(path);
    if (!(create ? place->dir.ensure() : place->dir.openExisting()))
        return FailFolder(place->dir);
    place->lock = OpenLockFile(place->dir);
    if (!place->lock.valid())
        return Fail(
            QStringLiteral("the lock file %1 cannot be used").arg(place->dir.heldPath() + QLatin1String(kLock)));
    return true;
}

bool InstallationFolder::Open(bool create)
{
    Unlock();
    m_places.clear();
    m_error.clear();
    m_folderReason.clear();
    // This start's own place first: made before the other is looked for, so
    // that a start at the same moment which makes the other finds this one.
    const QString own = Path();
    Place first;
    const bool ownOpen = OpenPlace(own, create, &first);
    if (!ownOpen && create)
        return false;
    if (ownOpen)
        m_dir = first.dir;
    const QString error = m_error;
    const QString folderReason = m_folderReason;
    for (const QString& path : Paths()) {
        Place other;
        if (path == own) {
            if (ownOpen)
                m_places.push_back(std::move(first));
        } else if (OpenPlace(path, false, &other)) {
            m_places.push_back(std::move(other));
        }
    }
    // Only the reason this start's own place could not be used is told.
    m_error = error;
    m_folderReason = folderReason;
    return IsOpen();
}

bool InstallationFolder::LockWithin(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (Place& place : m_places) {
        while (!place.locked) {
            place.locked = lockNow(place.lock.get(), LOCK_EX | LOCK_NB);
            if (place.locked)
                break;
            if (deadline.hasExpired()) {
                Unlock();
                return false;
            }
            QThread::msleep(kLockRetryMs);
        }
    }
    return Locked();
}

void InstallationFolder::Unlock()
{
    for (Place& place : m_places) {
        if (place.locked)
            lockNow(place.lock.get(), LOCK_UN);
        place.locked = false;
    }
}

bool InstallationFolder::Locked() const
{
    return IsOpen() && std::all_of(m_places.begin(), m_places.end(), [](const Place& place) { return place.locked; });
}

void InstallationFolder::ClaimEnded(const std::function<void(InstallationFolder& ended)>& judge)
{
    for (Place& place : m_places)
        ClaimEndedIn(place.dir, judge);
}

void InstallationFolder::ClaimEndedIn(WorkDir& dir, const std::function<void(InstallationFolder& ended)>& judge)
{
    // A folder nobody holds: its follower is gone, or it never had one.
    dir.sweepDeadRunDirs({QLatin1String(kInstallationPrefix)}, [&judge](int dirFd) {
        InstallationFolder ended;
        ended.m_installation.reset(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
        ended.OpenInstallationFiles();
        // Made by a start that was gone before it began an installation.
        if (!ended.m_status.valid())
            return true;
        if (ended.Running()) {
            // sudo ended by itself, something the package's scripts started
            // runs on: the outcome is known and logged now, the files stay
            // while they are written.
            if (ended.EndedNormally() && ended.ClaimEnd())
                judge(ended);
            return false;
        }
        // Nothing ran (the start was gone before its supervisor ran), or
        // its end was claimed before: nothing to log.
        if (ended.Begun() && ended.ClaimEnd())
            judge(ended);
        return true;
    });
}

bool InstallationFolder::Create(const char* name, qint64 room, UniqueFd* fd)
{
    // Appended to only: sudo and what it runs share the output files.
    fd->reset(::openat(m_installation.get(), name,
                       O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd->valid())
        return Fail(QStringLiteral("%1 cannot be made: %2").arg(QLatin1String(name), errnoText()));
    // A disk full of bytes still makes empty files: the blocks are taken
    // now, past the file's end, so that the file stays empty until written.
    int kept;
    do {
        kept = ::fallocate(fd->get(), FALLOC_FL_KEEP_SIZE, 0, room);
    } while (kept != 0 && errno == EINTR);
    if (kept == 0)
        return true;
    int why = errno;
    // A file system that keeps no room ahead is asked how much it has.
    if (why == EOPNOTSUPP || why == ENOSYS) {
        if (!DiskRoom::Lacks(m_held, room))
            return true;
        why = ENOSPC;
    }
    return Fail(
        QStringLiteral("no room for %1: %2").arg(QLatin1String(name), QString::fromLocal8Bit(std::strerror(why))));
}

bool InstallationFolder::Begin(UniqueFd* standardOutput, UniqueFd* standardError, UniqueFd* status)
{
    if (!Locked() || m_dir.fd() < 0)
        return Fail(QStringLiteral("the installation's lock is not held"));
    LetGo();
    const QString dir = m_dir.createRunDir(QLatin1String(kInstallationPrefix));
    if (dir.isEmpty())
        return Fail(m_dir.errorString());
    m_held = dir;
    const QByteArray name = QFile::encodeName(dir.mid(m_dir.path().size()).chopped(1));
    m_installation.reset(::openat(m_dir.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const bool made = m_installation.valid() && Create(kStandardOutput, kOutputRoomBytes, standardOutput)
        && Create(kStandardError, kOutputRoomBytes, standardError) && Create(kStatus, kStatusBytes, status)
        && LockOutputs(standardOutput->get(), standardError->get());
    if (made)
        OpenInstallationFiles();
    if (m_status.valid() && m_outputs[0].valid() && m_outputs[1].valid())
        return true;
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 cannot be used: %2").arg(dir, errnoText());
    Discard();
    return false;
}

bool InstallationFolder::LockOutputs(int standardOutput, int standardError)
{
    // Another start may look at the new files just now, sharing their locks
    // for an instant.
    const QDeadlineTimer deadline(kOutputLockWaitMs);
    for (const int fd : {standardOutput, standardError}) {
        while (!lockNow(fd, LOCK_EX | LOCK_NB)) {
            if (errno != EWOULDBLOCK || deadline.hasExpired())
                return Fail(QStringLiteral("the installation's output cannot be locked: %1").arg(errnoText()));
            QThread::msleep(kLockRetryMs);
        }
    }
    return true;
}

void InstallationFolder::OpenInstallationFiles()
{
    m_status = OpenForReading(kStatus);
    m_outputs[0] = OpenForReading(kStandardOutput);
    m_outputs[1] = OpenForReading(kStandardError);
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

bool InstallationFolder::Running()
{
    for (const UniqueFd& output : m_outputs) {
        if (output.valid() && heldByAnother(output.get()))
            return true;
    }
    return false;
}

QList<QByteArray> InstallationFolder::StatusLines()
{
    if (!m_status.valid())
        return {};
    char text[kStatusBytes];
    ssize_t n;
    do {
        n = ::pread(m_status.get(), text, sizeof text, 0);
    } while (n < 0 && errno == EINTR);
    QList<QByteArray> lines = QByteArray(text, int(qMax<ssize_t>(n, 0))).split('\n');
    // Only whole lines count: the supervisor may have been ended while it
    // wrote.
    lines.removeLast();
    return lines;
}

bool InstallationFolder::Begun()
{
    // A status is noted only after the start.
    const QList<QByteArray> lines = StatusLines();
    return !lines.isEmpty();
}

int InstallationFolder::Status()
{
    for (const QByteArray& line : StatusLines()) {
        if (line == kStarted)
            continue;
        bool number = false;
        const int status = line.toInt(&number);
        return number && status >= 0 ? status : -1;
    }
    return -1;
}

bool InstallationFolder::EndedNormally()
{
    const int status = Status();
    return status >= 0 && !IsSignalStatus(status);
}

bool InstallationFolder::InProgress()
{
    return Running() && !EndedNormally();
}

bool InstallationFolder::Ended()
{
    if (!m_status.valid())
        return true;
    return !InProgress();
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
    m_outputs[0].reset();
    m_outputs[1].reset();
}

void InstallationFolder::LetGo()
{
    if (!m_held.isEmpty())
        m_dir.releaseRunDir(m_held);
    m_held.clear();
    m_installation.reset();
    m_status.reset();
    m_outputs[0].reset();
    m_outputs[1].reset();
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
