#include "boundedbusconnection.h"

#include "boundedbuscall.h"
#include "sessionbusprobe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusError>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// What the program's own connection to the session bus gets after its look.
constexpr int kSessionConnectMs = 5000;
// How often the watch looks again for sockets of an attempt past its bound
// (the bus library may go on to the next entry of the address).
constexpr auto kRescan = std::chrono::milliseconds(100);

// The socket inode behind a descriptor of this process; 0 for anything else.
unsigned long socketInode(const char* fdName)
{
    char link[64];
    const QByteArray path = QByteArray("/proc/self/fd/") + fdName;
    const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
    if (n <= 0)
        return 0;
    link[n] = '\0';
    const char prefix[] = "socket:[";
    if (qstrncmp(link, prefix, sizeof prefix - 1) != 0)
        return 0;
    return std::strtoul(link + sizeof prefix - 1, nullptr, 10);
}

// Calls `visit(name)` for every numbered entry of the directory `path`.
template <typename F>
void forEachNumbered(const char* path, F visit)
{
    DIR* dir = ::opendir(path);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
            visit(entry->d_name);
    }
    ::closedir(dir);
}

// Calls `visit(fd, inode)` for every socket descriptor of the process.
template <typename F>
void forEachSocket(F visit)
{
    forEachNumbered("/proc/self/fd", [&visit](const char* name) {
        const unsigned long inode = socketInode(name);
        if (inode != 0)
            visit(std::atoi(name), inode);
    });
}

// A signal that does nothing but end the system call its thread waits in:
// its handler is empty and set without SA_RESTART. A connect() waiting for
// room in a full queue wakes for nothing else (not for shutdown(), close()
// or dup2() on its socket, not for a send timeout set meanwhile), and the
// bus library then fails that connection the ordinary way. The last
// real-time signal nobody in the process has a handler for; 0 when there is
// none.
int interruptSignal()
{
    static const int chosen = [] {
        for (int signal = SIGRTMAX; signal >= SIGRTMIN; --signal) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO)
                || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction mine {};
            mine.sa_handler = [](int) {};
            sigemptyset(&mine.sa_mask);
            if (::sigaction(signal, &mine, nullptr) == 0)
                return signal;
        }
        return 0;
    }();
    return chosen;
}

// Wakes every thread of the process that waits in connect() on one of
// `fds`: the kernel tells which call a thread waits in, and on which
// descriptor.
void interruptConnects(const QSet<int>& fds)
{
#ifdef SYS_connect
    const int signal = interruptSignal();
    if (signal == 0)
        return;
    forEachNumbered("/proc/self/task", [&](const char* tid) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", std::atoi(tid));
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char line[128];
        const ssize_t n = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        if (n <= 0)
            return;
        line[n] = '\0';
        // "<call number> <first argument in hex> ...", or "running".
        long call = -1;
        unsigned long first = 0;
        if (std::sscanf(line, "%ld 0x%lx", &call, &first) == 2 && call == SYS_connect && fds.contains(int(first)))
            ::syscall(SYS_tgkill, ::getpid(), std::atoi(tid), signal);
    });
#else
    Q_UNUSED(fds);
#endif
}

// Watches one attempt; shared by the attempt and the watch's thread, which
// outlives it when the process ends meanwhile. Nothing of Qt in here: the
// watch may run while the process's statics go.
class Watch {
public:
    explicit Watch(QSet<QByteArray> peers)
        : m_peers(std::move(peers))
    {
        forEachSocket([this](int, unsigned long inode) { m_before.insert(inode); });
    }

    void run(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_done.wait_for(lock, bound, [this] { return m_finished; }))
            return;
        do {
            shutDownAttempt();
        } while (!m_done.wait_for(lock, kRescan, [this] { return m_finished; }));
    }

    // The attempt returned; true when the watch gave it up first.
    bool finish()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        m_done.notify_all();
        return m_gaveUp;
    }

private:
    // Every socket opened since the attempt began that leads to its bus is
    // shut down, not closed: the descriptor stays the bus library's, which
    // finds its bus hung up and closes it itself. One still connecting
    // (a full queue, a tcp peer that never answers) has no peer yet and
    // cannot be shut down: the thread waiting in connect() on it is woken
    // instead, and the bus library finds its connection failed.
    void shutDownAttempt()
    {
        m_gaveUp = true;
        QSet<int> connecting;
        forEachSocket([this, &connecting](int fd, unsigned long inode) {
            if (m_before.contains(inode))
                return;
            sockaddr_storage addr;
            socklen_t length = sizeof addr;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
                if (errno == ENOTCONN)
                    connecting.insert(fd);
                return;
            }
            if (m_peers.contains(SessionBusProbe::PeerKey(reinterpret_cast<const sockaddr*>(&addr), length)))
                ::shutdown(fd, SHUT_RDWR);
        });
        if (!connecting.isEmpty())
            interruptConnects(connecting);
    }

    const QSet<QByteArray> m_peers;
    QSet<unsigned long> m_before;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_gaveUp = false;
};

// What became of one attempt to connect.
enum class Attempt { Connected, Failed, TimedOut };

// Runs `connect` (which makes a connection to a bus at one of `peers` and
// returns it) and gives it up after `boundMs`. On Failed, `why` says what
// the bus library gave as the reason.
template <typename F>
Attempt connectWithin(const QSet<QByteArray>& peers, int boundMs, F connect, QString* why)
{
    auto watch = std::make_shared<Watch>(peers);
    // Detached: it ends as soon as the attempt returns, and a process that
    // ends meanwhile takes it along.
    std::thread([watch, boundMs] { watch->run(std::chrono::milliseconds(boundMs)); }).detach();
    const QDBusConnection connection = connect();
    if (watch->finish())
        return Attempt::TimedOut;
    if (connection.isConnected())
        return Attempt::Connected;
    const QDBusError error = connection.lastError();
    *why = error.isValid() ? error.message().trimmed() : QString();
    while (why->endsWith(QLatin1Char('.')))
        why->chop(1);
    if (why->isEmpty())
        *why = QStringLiteral("the bus library gave no reason");
    return Attempt::Failed;
}

// The warning for an attempt at `address` that came to nothing.
void tellWhy(const char* what, const QString& address, Attempt attempt, int boundMs, const QString& why,
             const char* consequence)
{
    const QString place = SessionBusProbe::Place(address);
    if (attempt == Attempt::TimedOut)
        qWarning("%s at %s: the connection did not complete within %d ms%s", what, qPrintable(place), boundMs,
                 consequence);
    else
        qWarning("%s at %s: the connection failed: %s%s", what, qPrintable(place), qPrintable(why), consequence);
}

// The bus work still running on other threads (AttemptScope).
class OpenScopes {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        if (!m_endWaits) {
            m_endWaits = true;
            qAddPostRoutine([] { OpenScopes::instance().waitUntilClosed(); });
        }
    }

    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_count;
        m_closed.notify_all();
    }

    void waitUntilClosed()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_closed.wait_for(lock, std::chrono::milliseconds(BoundedBusConnection::kLongestAttemptMs),
                          [this] { return m_count == 0; });
    }

    // Never destroyed: a scope may close while the process's statics go.
    static OpenScopes& instance()
    {
        static OpenScopes* scopes = new OpenScopes;
        return *scopes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_closed;
    int m_count = 0;
    bool m_endWaits = false;
};

} // namespace

BoundedBusConnection::AttemptScope::AttemptScope()
{
    OpenScopes::instance().open();
}

BoundedBusConnection::AttemptScope::~AttemptScope()
{
    OpenScopes::instance().close();
}

namespace {
std::atomic<bool> g_sessionBusMade{false};
} // namespace

bool BoundedBusConnection::SessionBusMade()
{
    return g_sessionBusMade.load() && !BoundedBusCall::IsGivenUp(BoundedBusCall::kSessionBusName);
}

QDBusConnection BoundedBusConnection::SessionBus()
{
    static const bool connected = [] {
        const SessionBusProbe::Look& look = SessionBusProbe::SessionLook();
        if (look.silent)
            return false;
        QString why;
        const Attempt attempt =
            connectWithin(look.peers, kSessionConnectMs, [] { return QDBusConnection::sessionBus(); }, &why);
        if (attempt == Attempt::Connected) {
            g_sessionBusMade.store(true);
            return true;
        }
        tellWhy("session bus", SessionBusProbe::SessionAddress(), attempt, kSessionConnectMs, why,
                ": going on without a bus");
        return false;
    }();
    // Never the default connection of a bus given up on: asking for it
    // would connect.
    if (!connected || BoundedBusCall::IsGivenUp(BoundedBusCall::kSessionBusName))
        return QDBusConnection(QString());
    return QDBusConnection::sessionBus();
}

QDBusConnection BoundedBusConnection::ConnectToBus(const QString& address, const QString& name, int timeoutMs)
{
    const AttemptScope scope;
    const SessionBusProbe::Look look = SessionBusProbe::Judge(address, timeoutMs);
    if (look.silent)
        return QDBusConnection(QString());
    const auto connect = [&] { return QDBusConnection::connectToBus(address, name); };
    QString why;
    const Attempt attempt = connectWithin(look.peers, timeoutMs, connect, &why);
    if (attempt == Attempt::Connected)
        return QDBusConnection(name);
    // Failed or given up: the bus library has closed its side, and this
    // closes the rest, so nothing is dropped open.
    QDBusConnection::disconnectFromBus(name);
    tellWhy("bus", address, attempt, timeoutMs, why, "");
    return QDBusConnection(QString());
}
