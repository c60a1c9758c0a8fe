#include "silentbus.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Connections wait in the kernel's queue, taken as far as their clients
// can tell; a deep queue keeps every probe of a test connecting.
constexpr int kBacklog = 128;

// What a real bus says to "AUTH ...": OK and its 32 hex digit guid.
const QByteArray kOk = "OK 0123456789abcdef0123456789abcdef\r\n";
const QByteArray kAgreeUnixFd = "AGREE_UNIX_FD\r\n";
const QByteArray kError = "ERROR\r\n";
const QByteArray kRejected = "REJECTED EXTERNAL DBUS_COOKIE_SHA1 ANONYMOUS\r\n";
const QByteArray kBegin = "BEGIN\r\n";
constexpr char kMethodCall = 1;

void sendAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    std::size_t left = std::size_t(data.size());
    while (left > 0) {
        const ssize_t n = ::send(fd, at, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += n;
        left -= std::size_t(n);
    }
}

// One client's side of the greeting, as far as the mode lets it go.
struct Client {
    int fd = -1;
    bool nulSeen = false;   // the greeting opens with one zero byte
    bool begun = false;     // past BEGIN: the rest is messages, all unanswered
    bool answered = false;  // the first line answered, in the modes that answer only that
    QByteArray pending;     // an unfinished handshake line
};

// What a client sends, as far as a bus that never answers a call lets it
// through: the handshake and the first message (Hello) whole, then every
// message but a call.
class CallDropper {
public:
    // Of `data` just read, what goes on to the bus.
    QByteArray pass(const QByteArray& data)
    {
        m_pending += data;
        QByteArray out;
        // The handshake goes on line by line, up to BEGIN.
        for (int end = m_pending.indexOf("\r\n"); !m_begun && end >= 0; end = m_pending.indexOf("\r\n")) {
            const QByteArray line = m_pending.left(end + 2);
            m_pending.remove(0, end + 2);
            out += line;
            m_begun = line == kBegin;
        }
        if (!m_begun)
            return out;
        for (qint64 length = messageLength(); length > 0 && m_pending.size() >= length; length = messageLength()) {
            const QByteArray message = m_pending.left(int(length));
            m_pending.remove(0, int(length));
            if (message.at(1) != kMethodCall || !m_helloSeen)
                out += message;
            if (message.at(1) == kMethodCall)
                m_helloSeen = true;
        }
        return out;
    }

private:
    // The length of the message `m_pending` starts with; 0 while its fixed
    // header is incomplete.
    qint64 messageLength() const
    {
        if (m_pending.size() < 16)
            return 0;
        const auto* header = reinterpret_cast<const uchar*>(m_pending.constData());
        const bool little = m_pending.at(0) == 'l';
        const auto number = [&](int at) {
            return qint64(little ? qFromLittleEndian<quint32>(header + at) : qFromBigEndian<quint32>(header + at));
        };
        const qint64 fields = number(12);
        return 16 + ((fields + 7) & ~qint64(7)) + number(4);
    }

    QByteArray m_pending;
    bool m_begun = false;
    bool m_helloSeen = false;
};

// What a client sends, as a bus that answers late gets it: the handshake
// and the first message (Hello) at once, then every call `lateMs` after it
// came, and everything behind a held call in its order.
class CallDelayer {
public:
    using Clock = std::chrono::steady_clock;

    explicit CallDelayer(int lateMs)
        : m_late(lateMs)
    {
    }

    void take(const QByteArray& data, Clock::time_point now)
    {
        m_pending += data;
        for (int end = m_pending.indexOf("\r\n"); !m_begun && end >= 0; end = m_pending.indexOf("\r\n")) {
            const QByteArray line = m_pending.left(end + 2);
            m_pending.remove(0, end + 2);
            queue(line, now);
            m_begun = line == kBegin;
        }
        if (!m_begun)
            return;
        for (qint64 length = messageLength(m_pending); length > 0 && m_pending.size() >= length;
             length = messageLength(m_pending)) {
            const QByteArray message = m_pending.left(int(length));
            m_pending.remove(0, int(length));
            const bool held = message.at(1) == kMethodCall && m_helloSeen;
            if (message.at(1) == kMethodCall)
                m_helloSeen = true;
            queue(message, held ? now + m_late : now);
        }
    }

    // What is due by `now`, in order.
    QByteArray takeDue(Clock::time_point now)
    {
        QByteArray out;
        while (!m_queue.empty() && m_queue.front().first <= now) {
            out += m_queue.front().second;
            m_queue.erase(m_queue.begin());
        }
        return out;
    }

    // Milliseconds until the next piece is due; -1 when none waits.
    int msToNext(Clock::time_point now) const
    {
        if (m_queue.empty())
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_queue.front().first - now);
        return int(std::max<qint64>(0, left.count() + 1));
    }

private:
    void queue(const QByteArray& data, Clock::time_point due)
    {
        // Nothing overtakes what is held.
        if (!m_queue.empty() && m_queue.back().first > due)
            due = m_queue.back().first;
        m_queue.emplace_back(due, data);
    }

    static qint64 messageLength(const QByteArray& pending)
    {
        if (pending.size() < 16)
            return 0;
        const auto* header = reinterpret_cast<const uchar*>(pending.constData());
        const bool little = pending.at(0) == 'l';
        const auto number = [&](int at) {
            return qint64(little ? qFromLittleEndian<quint32>(header + at) : qFromBigEndian<quint32>(header + at));
        };
        return 16 + ((number(12) + 7) & ~qint64(7)) + number(4);
    }

    const std::chrono::milliseconds m_late;
    QByteArray m_pending;
    bool m_begun = false;
    bool m_helloSeen = false;
    std::vector<std::pair<Clock::time_point, QByteArray>> m_queue;
};

} // namespace

// Accepts and serves the connections of one listening socket until destroyed.
class SilentBus::Server {
public:
    Server(int listenFd, Mode mode, const QString& forwardFirstTo, const QByteArray& ownPath, int lateMs)
        : m_listenFd(listenFd)
        , m_mode(mode)
        , m_forwardTo(QFile::encodeName(forwardFirstTo))
        , m_ownPath(ownPath)
        , m_lateMs(lateMs)
    {
        // Nothing to let through first: full from the start.
        if (mode == Mode::FullQueue && m_forwardTo.isEmpty())
            fillQueue();
        // Without a way to stop it, no thread: the connections then wait
        // in the queue, unanswered, as a silent bus's do.
        if (::pipe2(m_wake, O_CLOEXEC) == 0)
            m_thread = std::thread([this] { run(); });
    }

    ~Server()
    {
        if (m_thread.joinable()) {
            // Closing the write end wakes the thread's poll for good.
            ::close(m_wake[1]);
            m_wake[1] = -1;
            m_thread.join();
        }
        for (std::thread& relay : m_relays)
            relay.join();
        for (const Client& client : m_clients)
            ::close(client.fd);
        if (m_filler >= 0)
            ::close(m_filler);
        for (int fd : m_wake) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    int taken() const { return m_taken; }

private:
    void run()
    {
        for (;;) {
            // A full queue is never taken from again.
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_filler < 0 ? m_listenFd : -1, POLLIN, 0}};
            for (const Client& client : m_clients)
                fds.push_back({client.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents != 0)
                return;
            if (fds[1].revents & POLLIN)
                accept();
            // Backwards: a client that hung up is dropped from the list.
            for (std::size_t i = fds.size(); i-- > 2;) {
                if (fds[i].revents != 0 && !serve(m_clients[i - 2])) {
                    ::close(m_clients[i - 2].fd);
                    m_clients.erase(m_clients.begin() + std::ptrdiff_t(i - 2));
                }
            }
        }
    }

    void accept()
    {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ++m_taken;
        if (!m_forwardTo.isEmpty()) {
            const QByteArray to = m_forwardTo;
            const bool dropCalls = m_mode == Mode::NeverAnswersCalls;
            const bool late = m_mode == Mode::AnswersLate;
            if (!dropCalls && !late)
                m_forwardTo.clear();
            const int wake = m_wake[0];
            const int lateMs = m_lateMs;
            if (late)
                m_relays.emplace_back([fd, to, wake, lateMs] { relayLate(fd, to, wake, lateMs); });
            else
                m_relays.emplace_back([fd, to, wake, dropCalls] { relay(fd, to, wake, dropCalls); });
            if (m_mode == Mode::FullQueue)
                fillQueue();
            return;
        }
        if (m_mode == Mode::HangsUp) {
            ::close(fd);
            return;
        }
        Client client;
        client.fd = fd;
        m_clients.push_back(client);
    }

    // Reads what the client sent; false once it hung up.
    bool serve(Client& client)
    {
        char buffer[4096];
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0)
            return false;
        if (client.begun)
            return true;
        QByteArray data(buffer, int(n));
        if (!client.nulSeen) {
            client.nulSeen = true;
            data.remove(0, 1);
        }
        client.pending += data;
        for (int end = client.pending.indexOf("\r\n"); end >= 0 && !client.begun;
             end = client.pending.indexOf("\r\n")) {
            const QByteArray line = client.pending.left(end);
            client.pending.remove(0, end + 2);
            answer(client, line);
        }
        return true;
    }

    // One connection of its own waits in the queue of 0 for good.
    void fillQueue()
    {
        m_filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_filler >= 0 && connectTo(m_filler, m_ownPath) != 0)
            qWarning("the full-queue bus could not fill its queue: %s", std::strerror(errno));
    }

    // connect() of `fd` to the socket file `path`.
    static int connectTo(int fd, const QByteArray& path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), std::min(std::size_t(path.size()), sizeof addr.sun_path - 1));
        return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }

    // Carries one connection to the bus at `to` and back until either side
    // hangs up or the server stops; with `dropCalls`, of what the client
    // sends no call after its first goes on.
    static void relay(int client, const QByteArray& to, int wake, bool dropCalls)
    {
        const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bus >= 0 && connectTo(bus, to) == 0) {
            ::fcntl(client, F_SETFL, 0);
            CallDropper dropper;
            const auto toBus = [&](const QByteArray& data) { return dropCalls ? dropper.pass(data) : data; };
            const auto asIs = [](const QByteArray& data) { return data; };
            for (;;) {
                pollfd fds[] = {{wake, POLLIN, 0}, {client, POLLIN, 0}, {bus, POLLIN, 0}};
                if (::poll(fds, 3, -1) < 0) {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                if (fds[0].revents != 0 || !carry(fds[1].revents, client, bus, toBus)
                    || !carry(fds[2].revents, bus, client, asIs))
                    break;
            }
        }
        if (bus >= 0)
            ::close(bus);
        ::close(client);
    }

    // As relay(), with what the client sends passed on as a bus that
    // answers `lateMs` late gets it (CallDelayer).
    static void relayLate(int client, const QByteArray& to, int wake, int lateMs)
    {
        const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bus >= 0 && connectTo(bus, to) == 0) {
            ::fcntl(client, F_SETFL, 0);
            CallDelayer delayer(lateMs);
            const auto asIs = [](const QByteArray& data) { return data; };
            for (;;) {
                pollfd fds[] = {{wake, POLLIN, 0}, {client, POLLIN, 0}, {bus, POLLIN, 0}};
                const int ready = ::poll(fds, 3, delayer.msToNext(CallDelayer::Clock::now()));
                if (ready < 0 && errno != EINTR)
                    break;
                if (ready > 0 && (fds[0].revents != 0 || !carry(fds[2].revents, bus, client, asIs)))
                    break;
                if (ready > 0 && fds[1].revents != 0) {
                    char buffer[65536];
                    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                    if (n <= 0 && !(n < 0 && errno == EINTR))
                        break;
                    if (n > 0)
                        delayer.take(QByteArray(buffer, int(n)), CallDelayer::Clock::now());
                }
                sendAll(bus, delayer.takeDue(CallDelayer::Clock::now()));
            }
        }
        if (bus >= 0)
            ::close(bus);
        ::close(client);
    }

    // Passes on what `from` has, as `filter` lets it; false once it hung
    // up.
    template <typename F>
    static bool carry(short revents, int from, int to, F filter)
    {
        if (revents == 0)
            return true;
        char buffer[65536];
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0)
            return n < 0 && errno == EINTR;
        sendAll(to, filter(QByteArray(buffer, int(n))));
        return true;
    }

    void answer(Client& client, const QByteArray& line)
    {
        if (m_mode == Mode::Silent)
            return;
        if (m_mode == Mode::AnswersFirstLine || m_mode == Mode::RejectsFirstLine) {
            if (!client.answered)
                sendAll(client.fd, m_mode == Mode::AnswersFirstLine ? kOk : kRejected);
            client.answered = true;
            return;
        }
        if (line.startsWith("AUTH"))
            sendAll(client.fd, kOk);
        else if (line == "NEGOTIATE_UNIX_FD")
            sendAll(client.fd, kAgreeUnixFd);
        else if (line == "BEGIN")
            client.begun = true;
        else
            sendAll(client.fd, kError);
    }

    const int m_listenFd;
    const Mode m_mode;
    // The real bus the first connection goes to; empty once it went (but
    // for NeverAnswersCalls, which carries every connection there).
    QByteArray m_forwardTo;
    const QByteArray m_ownPath;
    const int m_lateMs;
    int m_filler = -1;
    std::vector<std::thread> m_relays;
    std::atomic<int> m_taken{0};
    int m_wake[2] = {-1, -1};
    std::vector<Client> m_clients;
    std::thread m_thread;
};

SilentBus::SilentBus(const QString& socketPath, Mode mode, const QString& forwardFirstTo, int lateMs)
    : m_socketPath(socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof addr.sun_path)
        return;
    std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()));
    QFile::remove(socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    const int backlog = mode == Mode::FullQueue ? 0 : kBacklog;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    serve(mode, forwardFirstTo, lateMs);
}

std::unique_ptr<SilentBus> SilentBus::OnTcp(Mode mode)
{
    std::unique_ptr<SilentBus> bus(new SilentBus);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return bus;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, kBacklog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(fd);
        return bus;
    }
    bus->m_fd = fd;
    bus->m_port = ntohs(addr.sin_port);
    bus->serve(mode, QString());
    return bus;
}

void SilentBus::serve(Mode mode, const QString& forwardFirstTo, int lateMs)
{
    // A silent bus never accepts: nothing is ever read or written on a
    // connection (the kernel completes it all the same). One that forwards
    // its first connection takes that one, and the later ones only to
    // leave them unanswered.
    if (mode != Mode::Silent || !forwardFirstTo.isEmpty())
        m_server = std::make_unique<Server>(m_fd, mode, forwardFirstTo, QFile::encodeName(m_socketPath), lateMs);
}

SilentBus::~SilentBus()
{
    m_server.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        if (!m_socketPath.isEmpty())
            QFile::remove(m_socketPath);
    }
}

QString SilentBus::address() const
{
    if (m_port != 0)
        return QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(m_port);
    return QStringLiteral("unix:path=") + m_socketPath;
}

int SilentBus::connectionsTaken() const
{
    return m_server ? m_server->taken() : 0;
}

namespace {

const char kLookPasses[] = "look passes, then ";

} // namespace

QString SilentBus::RowFor(Mode mode)
{
    return QLatin1String(kLookPasses) + QLatin1String(name(mode));
}

void SilentBus::AddStallingConnectionRows()
{
    QTest::addColumn<QString>("row");
    for (Mode mode : ForwardingModes())
        QTest::newRow(qPrintable(RowFor(mode))) << RowFor(mode);
    for (const char* row : {"tcp, silent", "no unix bus, then tcp, silent"})
        QTest::newRow(row) << QString::fromLatin1(row);
}

SilentBus::StallingConnection SilentBus::ForRow(const QString& row, const QString& place,
                                                const QString& realBusAddress)
{
    StallingConnection stalling;
    for (Mode mode : ForwardingModes()) {
        if (row != RowFor(mode))
            continue;
        stalling.bus = std::make_unique<SilentBus>(place, mode, realBusAddress.mid(int(qstrlen("unix:path="))));
        stalling.address = stalling.bus->address();
        return stalling;
    }
    stalling.bus = OnTcp(Mode::Silent);
    stalling.address = stalling.bus->address();
    if (row.startsWith(QLatin1String("no unix bus")))
        stalling.address.prepend(QStringLiteral("unix:path=") + place + QStringLiteral("-nobody;"));
    return stalling;
}

const char* SilentBus::name(Mode mode)
{
    switch (mode) {
    case Mode::Silent:
        return "silent";
    case Mode::AnswersFirstLine:
        return "answers-first-line";
    case Mode::NeverAnswersHello:
        return "never-answers-hello";
    case Mode::RejectsFirstLine:
        return "rejects-first-line";
    case Mode::FullQueue:
        return "full-queue";
    case Mode::NeverAnswersCalls:
        return "never-answers-calls";
    case Mode::HangsUp:
        return "hangs-up";
    case Mode::AnswersLate:
        return "answers-late";
    }
    return "";
}

QList<SilentBus::Mode> SilentBus::ForwardingModes()
{
    return {Mode::Silent, Mode::NeverAnswersHello, Mode::FullQueue, Mode::NeverAnswersCalls};
}

bool SilentBus::isHolding(qint64 pid) const
{
    if (connectionsTaken() >= 2)
        return true;
    // Waiting for room in the full queue: the kernel tells which call a
    // thread of a process waits in.
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile file(QStringLiteral("/proc/%1/task/%2/syscall").arg(pid).arg(task));
        if (file.open(QIODevice::ReadOnly) && file.readLine().split(' ').value(0).toLong() == SYS_connect)
            return true;
    }
    return false;
}

void SilentBus::AddModeRows()
{
    QTest::addColumn<int>("mode");
    for (Mode mode : {Mode::Silent, Mode::AnswersFirstLine, Mode::NeverAnswersHello, Mode::RejectsFirstLine})
        QTest::newRow(name(mode)) << int(mode);
}
