#include "silentbus.h"

#include <QByteArray>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

} // namespace

// Accepts and serves the connections of one listening socket until destroyed.
class SilentBus::Server {
public:
    Server(int listenFd, Mode mode, const QString& forwardFirstTo)
        : m_listenFd(listenFd)
        , m_mode(mode)
        , m_forwardTo(QFile::encodeName(forwardFirstTo))
    {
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
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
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
            m_forwardTo.clear();
            const int wake = m_wake[0];
            m_relays.emplace_back([fd, to, wake] { relay(fd, to, wake); });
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

    // Carries one connection to the bus at `to` and back until either side
    // hangs up or the server stops.
    static void relay(int client, const QByteArray& to, int wake)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, to.constData(), std::min(std::size_t(to.size()), sizeof addr.sun_path - 1));
        const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bus >= 0 && ::connect(bus, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            ::fcntl(client, F_SETFL, 0);
            for (;;) {
                pollfd fds[] = {{wake, POLLIN, 0}, {client, POLLIN, 0}, {bus, POLLIN, 0}};
                if (::poll(fds, 3, -1) < 0) {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                if (fds[0].revents != 0 || !carry(fds[1].revents, client, bus) || !carry(fds[2].revents, bus, client))
                    break;
            }
        }
        if (bus >= 0)
            ::close(bus);
        ::close(client);
    }

    // Passes on what `from` has; false once it hung up.
    static bool carry(short revents, int from, int to)
    {
        if (revents == 0)
            return true;
        char buffer[65536];
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0)
            return n < 0 && errno == EINTR;
        sendAll(to, QByteArray(buffer, int(n)));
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
    // The real bus the first connection goes to; empty once it went.
    QByteArray m_forwardTo;
    std::vector<std::thread> m_relays;
    std::atomic<int> m_taken{0};
    int m_wake[2] = {-1, -1};
    std::vector<Client> m_clients;
    std::thread m_thread;
};

SilentBus::SilentBus(const QString& socketPath, Mode mode, const QString& forwardFirstTo)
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
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    serve(mode, forwardFirstTo);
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

void SilentBus::serve(Mode mode, const QString& forwardFirstTo)
{
    // A silent bus never accepts: nothing is ever read or written on a
    // connection (the kernel completes it all the same). One that forwards
    // its first connection takes that one, and the later ones only to
    // leave them unanswered.
    if (mode != Mode::Silent || !forwardFirstTo.isEmpty())
        m_server = std::make_unique<Server>(m_fd, mode, forwardFirstTo);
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

void SilentBus::AddStallingConnectionRows()
{
    QTest::addColumn<QString>("row");
    for (const char* row : {"look passes, then silent", "look passes, then no Hello", "tcp, silent",
                            "no unix bus, then tcp, silent"})
        QTest::newRow(row) << QString::fromLatin1(row);
}

SilentBus::StallingConnection SilentBus::ForRow(const QString& row, const QString& place,
                                                const QString& realBusAddress)
{
    StallingConnection stalling;
    if (row.startsWith(QLatin1String("look passes"))) {
        const Mode mode = row.endsWith(QLatin1String("silent")) ? Mode::Silent : Mode::NeverAnswersHello;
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
    }
    return "";
}

void SilentBus::AddModeRows()
{
    QTest::addColumn<int>("mode");
    for (Mode mode : {Mode::Silent, Mode::AnswersFirstLine, Mode::NeverAnswersHello, Mode::RejectsFirstLine})
        QTest::newRow(name(mode)) << int(mode);
}
