#include "instancechannel.h"

#include "uniquefd.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kAck = '\x06';
constexpr quint32 kMaxMessageBytes = 1 << 20;
constexpr int kConnectRetryMs = 50;
constexpr int kBacklog = 16;

// The socket address of the file `address`; false when it does not fit or
// is no absolute path (an abstract name among them).
bool toSockaddr(const QString& address, sockaddr_un* addr, socklen_t* length)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (!address.startsWith(QLatin1Char('/')))
        return false;
    const QByteArray name = QFile::encodeName(address);
    const std::size_t room = sizeof addr->sun_path - 1;
    if (std::size_t(name.size()) > room || name.contains('\0'))
        return false;
    std::memcpy(addr->sun_path, name.constData(), std::size_t(name.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(name.size()) + 1);
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Whether the process at the other end of `fd` runs as this user; its pid.
bool peerIsThisUser(int fd, qint64* pid = nullptr)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != ::geteuid())
        return false;
    if (pid)
        *pid = cred.pid;
    return true;
}

// Waits for `events` on `fd` until the deadline; false when it passed.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int n = ::poll(&p, 1, int(qBound<qint64>(0, left, 60000)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
    }
}

// A connected socket to `address`, or -1 once the deadline passed.
int connectUntil(const QString& address, const QDeadlineTimer& deadline)
{
    sockaddr_un addr;
    socklen_t length = 0;
    if (!toSockaddr(address, &addr, &length))
        return -1;
    for (;;) {
        const int fd = newSocket();
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0)
            return fd;
        // A listener whose queue is full, or one that is not listening yet
        // (the first instance holds its lock a moment before it listens).
        // Neither is taken for a listener until a connection is made.
        const bool retry = errno == EAGAIN || errno == ECONNREFUSED || errno == ENOENT;
        ::close(fd);
        if (!retry || deadline.hasExpired())
            return -1;
        QThread::msleep(quint32(qBound<qint64>(1, deadline.remainingTime(), kConnectRetryMs)));
    }
}

bool sendAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, std::size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

} // namespace

struct InstanceChannel::Peer {
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray buffer;
    qint64 pid = 0;
};

InstanceChannel::InstanceChannel(const QString& address, QObject* parent)
    : QObject(parent)
    , m_address(address)
{
}

InstanceChannel::~InstanceChannel()
{
    while (!m_peers.empty())
        drop(m_peers.begin()->first);
    delete m_listenNotifier;
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

bool InstanceChannel::listen()
{
    sockaddr_un addr;
    socklen_t length = 0;
    if (!toSockaddr(m_address, &addr, &length)) {
        m_error = QStringLiteral("%1: name too long").arg(m_address);
        return false;
    }
    const int fd = newSocket();
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(fd, kBacklog) != 0) {
        m_error = QStringLiteral("%1: %2").arg(m_address, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &InstanceChannel::onIncoming);
    return true;
}

void InstanceChannel::onIncoming()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        qint64 pid = 0;
        if (!peerIsThisUser(fd, &pid)) {
            ::close(fd);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->pid = pid;
        peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { onReadable(fd); });
        m_peers[fd] = std::move(peer);
    }
}

void InstanceChannel::onReadable(int fd)
{
    const auto found = m_peers.find(fd);
    if (found == m_peers.end())
        return;
    QByteArray& buffer = found->second->buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer.append(chunk, int(n));
            if (quint32(buffer.size()) > kMaxMessageBytes + 4)
                return drop(fd);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more for now (EAGAIN), or the sender is gone: what it
        // sent in full still counts.
        break;
    }
    if (buffer.size() >= 4) {
        const quint32 size = qFromBigEndian<quint32>(buffer.constData());
        if (size > kMaxMessageBytes)
            return drop(fd);
        if (quint32(buffer.size()) - 4 >= size) {
            const QString message = QString::fromUtf8(buffer.constData() + 4, int(size));
            const qint64 pid = found->second->pid;
            // The sender may have given up waiting: no signal for that.
            ::send(fd, &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            drop(fd);
            emit messageReceived(message, pid);
            return;
        }
    }
    // An incomplete message from a sender that closed its end never completes.
    char probe;
    const ssize_t peek = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peek == 0 || (peek < 0 && errno != EAGAIN && errno != EINTR))
        drop(fd);
}

void InstanceChannel::drop(int fd)
{
    const auto found = m_peers.find(fd);
    if (found == m_peers.end())
        return;
    found->second->notifier.reset();
    m_peers.erase(found);
    ::close(fd);
}

InstanceChannel::Delivery InstanceChannel::send(const QString& address, const QString& message, int timeoutMs)
{
    const QDeadlineTimer deadline(qMax(timeoutMs, 1));
    const UniqueFd fd(connectUntil(address, deadline));
    if (!fd.valid() || !peerIsThisUser(fd.get()))
        return Delivery::NotReached;
    const QByteArray payload = message.toUtf8();
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;
    // A listener that hangs up before the message is in, or without an
    // answer, is gone (or is no instance); one that only takes its time
    // runs.
    if (!sendAll(fd.get(), frame, deadline))
        return deadline.hasExpired() ? Delivery::Unanswered : Delivery::NotReached;
    while (waitFor(fd.get(), POLLIN, deadline)) {
        char answer = 0;
        const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return n == 1 && answer == kAck ? Delivery::Acknowledged : Delivery::NotReached;
    }
    return Delivery::Unanswered;
}
