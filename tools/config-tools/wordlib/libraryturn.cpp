#include "libraryturn.h"

#include "librarylock.h"
#include "nativepath.h"
#include "utils.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kTurnSuffix[] = ".turn";
// More turns than any user asks for at once: a longer walk is a file no turn
// of ours made.
const int kMostTurns = 4096;

struct Turns {
    std::mutex mutex;
    // The turns taken and not given back, oldest first.
    std::set<quint64> taken;
    quint64 next = 1;
};

Turns& AllTurns()
{
    static Turns turns;
    return turns;
}

QByteArray TurnPathOf(const QString& library)
{
    const QByteArray identity = QByteArray::fromStdString(LibraryLock::Identity(QFile::encodeName(library).toStdString()));
    const QByteArray dir = NativePath::DirOf(identity);
    return (dir == "/" ? dir : dir + '/') + '.' + NativePath::NameOf(identity) + kTurnSuffix;
}

struct flock Bytes(qint64 start, qint64 length)
{
    struct flock range;
    std::memset(&range, 0, sizeof range);
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(start);
    range.l_len = off_t(length);
    return range;
}

// The highest number locked in the turn file by any holder but `fd`'s own
// (0: none); false when the file cannot tell.
bool HighestHeld(int fd, qint64* highest)
{
    *highest = 0;
    for (int i = 0; i < kMostTurns; ++i) {
        struct flock probe = Bytes(*highest + 1, 0);
        if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
            return false;
        if (probe.l_type == F_UNLCK)
            return true;
        // A turn holds one byte; a lock to the end of the file is none.
        if (probe.l_len <= 0 || probe.l_start + probe.l_len - 1 <= *highest) {
            errno = EINVAL;
            return false;
        }
        *highest = probe.l_start + probe.l_len - 1;
    }
    errno = EINVAL;
    return false;
}

} // namespace

LibraryTurn::LibraryTurn(const QString& library)
{
    Turns& turns = AllTurns();
    // Both orders agree: a turn of this process never comes before one it
    // took earlier, whichever of them another process sees first.
    std::lock_guard<std::mutex> guard(turns.mutex);
    m_ticket = turns.next++;
    turns.taken.insert(m_ticket);
    if (!TakeAcrossProcesses(library)) {
        const int error = errno;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        qWarning().noquote() << QStringLiteral("the order of library work holds in this window only: cannot use %1: %2")
                                    .arg(TurnPath(library), QString::fromLocal8Bit(std::strerror(error)));
    }
}

LibraryTurn::~LibraryTurn()
{
    GiveBack();
}

QString LibraryTurn::TurnPath(const QString& library)
{
    return QFile::decodeName(TurnPathOf(library));
}

bool LibraryTurn::TakeAcrossProcesses(const QString& library)
{
    // The file lives beside the library, whose folder the run makes anyway
    // once it has its turn.
    const QByteArray dir = NativePath::DirOf(TurnPathOf(library));
    if (!Utils::MakeDir(QFile::decodeName(dir)))
        return false;
    // Made just now, the folder may resolve otherwise than before.
    const QByteArray path = TurnPathOf(library);
    // Opened as the library's lock file is: never through a link, never
    // blocking on what is no regular file, never left to a child program.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (m_fd < 0)
        return false;
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    // Another turn may take the same number at the same moment: one of the
    // two gets it, and the other the next.
    for (int attempt = 0; attempt < kMostTurns; ++attempt) {
        qint64 highest = 0;
        if (!HighestHeld(m_fd, &highest))
            return false;
        struct flock mine = Bytes(highest + 1, 1);
        if (::fcntl(m_fd, F_OFD_SETLK, &mine) == 0) {
            m_number = highest + 1;
            return true;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return false;
    }
    errno = EBUSY;
    return false;
}

LibraryTurn::Holder LibraryTurn::Ahead() const
{
    Turns& turns = AllTurns();
    std::lock_guard<std::mutex> guard(turns.mutex);
    // A later turn may be given back first (a run given up while it waited).
    if (!turns.taken.empty() && *turns.taken.begin() < m_ticket)
        return Holder::ThisProcess;
    if (m_fd < 0 || m_number <= 1)
        return Holder::None;
    // Every turn of this process taken before this one is given back, its
    // byte with it: a byte still locked below this one is another process's.
    struct flock below = Bytes(1, m_number - 1);
    if (::fcntl(m_fd, F_OFD_GETLK, &below) != 0)
        return Holder::None;
    return below.l_type == F_UNLCK ? Holder::None : Holder::AnotherProcess;
}

void LibraryTurn::GiveBack()
{
    Turns& turns = AllTurns();
    std::lock_guard<std::mutex> guard(turns.mutex);
    if (m_fd >= 0) {
        // Closing the file lets its byte go.
        ::close(m_fd);
        m_fd = -1;
    }
    turns.taken.erase(m_ticket);
}
