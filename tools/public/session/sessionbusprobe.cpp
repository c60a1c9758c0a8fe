#include "sessionbusprobe.h"

#include "busgreeting.h"
#include "uniquefd.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Long enough for a bus on a loaded machine, short enough that a start
// does not look hung.
constexpr int kSessionProbeMs = 5000;
constexpr int kBacklogRetryMs = 50;

struct Entry {
    QString method;
    QList<QPair<QString, QByteArray>> values;  // keys in the order given, values unescaped

    QByteArray value(const QString& key) const
    {
        for (const auto& kv : values) {
            if (kv.first == key)
                return kv.second;
        }
        return QByteArray();
    }
};

QByteArray unescape(const QString& text)
{
    return QByteArray::fromPercentEncoding(text.toUtf8());
}

QList<Entry> parse(const QString& address)
{
    QList<Entry> entries;
    for (const QString& part : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = part.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        Entry entry;
        entry.method = part.left(colon);
        for (const QString& pair : part.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int equals = pair.indexOf(QLatin1Char('='));
            if (equals > 0)
                entry.values.append({pair.left(equals), unescape(pair.mid(equals + 1))});
        }
        entries.append(entry);
    }
    return entries;
}

// The socket address of a Unix entry; false for any other kind.
bool toSockaddr(const Entry& entry, sockaddr_un* addr, socklen_t* length)
{
    if (entry.method != QLatin1String("unix"))
        return false;
    const QByteArray path = entry.value(QStringLiteral("path"));
    const QByteArray abstract = entry.value(QStringLiteral("abstract"));
    const QByteArray name = path.isEmpty() ? abstract : path;
    const std::size_t room = sizeof addr->sun_path - 1;
    if (name.isEmpty() || std::size_t(name.size()) > room)
        return false;
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    const std::size_t offset = path.isEmpty() ? 1 : 0;
    std::memcpy(addr->sun_path + offset, name.constData(), std::size_t(name.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(name.size()) + (offset ? 0 : 1));
    return true;
}

enum class Reach {
    Answered,
    Silent,
    NotThere,
    // Reached, but the look cannot finish the greeting by itself: the
    // bounded connection decides.
    Unjudged,
};

// A connected socket to the address, retrying while its backlog is full;
// invalid when nobody listens there or the deadline passed.
UniqueFd connectTo(const sockaddr_un& addr, socklen_t length, const QDeadlineTimer& deadline, bool* full)
{
    for (;;) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid())
            return fd;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), length) == 0)
            return fd;
        // A full backlog is a listener that is not taking its connections
        // (yet); anything else is nobody there.
        *full = errno == EAGAIN;
        if (!*full || deadline.hasExpired())
            return UniqueFd();
        ::usleep(useconds_t(qBound<qint64>(1, deadline.remainingTime(), kBacklogRetryMs)) * 1000);
    }
}

// What the peer of a connected socket calls itself, for the bounded
// connection to recognise the sockets it opens there.
void notePeer(int fd, QSet<QByteArray>* peers)
{
    sockaddr_storage addr;
    socklen_t length = sizeof addr;
    if (peers && ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        peers->insert(SessionBusProbe::PeerKey(reinterpret_cast<const sockaddr*>(&addr), length));
}

Reach reachUnix(const sockaddr_un& addr, socklen_t length, const QDeadlineTimer& deadline, QSet<QByteArray>* peers)
{
    bool full = false;
    const UniqueFd fd = connectTo(addr, length, deadline, &full);
    if (!fd.valid())
        return full ? Reach::Silent : Reach::NotThere;
    notePeer(fd.get(), peers);
    // A refusal is no bus either: the bus library would go on with other
    // ways to authenticate, where such a listener may stall it in turn.
    return BusGreeting::Run(fd.get(), deadline) == BusGreeting::Outcome::Answered ? Reach::Answered : Reach::Silent;
}

// The addresses a tcp entry stands for, in the order the bus library tries
// them.
QList<QByteArray> resolve(const Entry& entry)
{
    QByteArray host = entry.value(QStringLiteral("host"));
    if (host.isEmpty())
        host = "localhost";
    const QByteArray port = entry.value(QStringLiteral("port"));
    const QByteArray family = entry.value(QStringLiteral("family"));
    addrinfo hints{};
    hints.ai_family = family == "ipv4" ? AF_INET : family == "ipv6" ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    QList<QByteArray> addresses;
    if (port.isEmpty() || ::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
        return addresses;
    for (addrinfo* at = found; at; at = at->ai_next)
        addresses << QByteArray(reinterpret_cast<const char*>(at->ai_addr), int(at->ai_addrlen));
    ::freeaddrinfo(found);
    return addresses;
}

// A connected socket to one tcp address within the deadline; invalid when
// it refused, or when the deadline passed (`late`).
UniqueFd connectTcp(const QByteArray& address, const QDeadlineTimer& deadline, bool* late)
{
    const auto* addr = reinterpret_cast<const sockaddr*>(address.constData());
    UniqueFd fd(::socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return fd;
    if (::connect(fd.get(), addr, socklen_t(address.size())) == 0)
        return fd;
    if (errno != EINPROGRESS)
        return UniqueFd();
    for (;;) {
        pollfd p{fd.get(), POLLOUT, 0};
        const int n = ::poll(&p, 1, int(qBound<qint64>(0, deadline.remainingTime(), 60000)));
        if (n > 0)
            break;
        if (n < 0 && errno != EINTR)
            return UniqueFd();
        if (deadline.hasExpired()) {
            *late = true;
            return UniqueFd();
        }
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return UniqueFd();
    return fd;
}

// A tcp entry. A bus there may refuse our way to authenticate (it cannot
// see who we are) and accept one the bus library goes on to; only a
// listener that stops answering is judged here.
Reach reachTcp(const Entry& entry, const QDeadlineTimer& deadline, QSet<QByteArray>* peers)
{
    for (const QByteArray& address : resolve(entry)) {
        bool late = false;
        const UniqueFd fd = connectTcp(address, deadline, &late);
        if (late)
            return Reach::Silent;
        if (!fd.valid())
            continue;
        notePeer(fd.get(), peers);
        // The nonce comes first there; the bounded connection sends it.
        if (entry.method == QLatin1String("nonce-tcp"))
            return Reach::Unjudged;
        switch (BusGreeting::Run(fd.get(), deadline)) {
        case BusGreeting::Outcome::Answered:
            return Reach::Answered;
        case BusGreeting::Outcome::Stalled:
            return Reach::Silent;
        case BusGreeting::Outcome::Refused:
            return Reach::Unjudged;
        }
    }
    return Reach::NotThere;
}

// Kinds of entry where the bus library starts a program of its own and
// talks to it: nothing the process could bound, so never a bus.
bool isUnboundable(const QString& method)
{
    return method == QLatin1String("autolaunch") || method == QLatin1String("unixexec")
        || method == QLatin1String("launchd");
}

bool isTcp(const QString& method)
{
    return method == QLatin1String("tcp") || method == QLatin1String("nonce-tcp");
}

} // namespace

QString SessionBusProbe::SessionAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return QString();
    const QString socket = runtime + QStringLiteral("/bus");
    if (!QFileInfo::exists(socket))
        return QString();
    return QStringLiteral("unix:path=") + QString::fromLatin1(QFile::encodeName(socket).toPercentEncoding("/"));
}

QString SessionBusProbe::Place(const QString& address)
{
    QStringList places;
    for (Entry entry : parse(address)) {
        QStringList pairs;
        for (const auto& kv : entry.values) {
            if (kv.first != QLatin1String("guid"))
                pairs << kv.first + QLatin1Char('=') + QString::fromLatin1(kv.second.toPercentEncoding("/"));
        }
        std::sort(pairs.begin(), pairs.end());
        places << entry.method + QLatin1Char(':') + pairs.join(QLatin1Char(','));
    }
    return places.join(QLatin1Char(';'));
}

bool SessionBusProbe::IsSilent(const QString& address, int timeoutMs)
{
    return Judge(address, timeoutMs).silent;
}

SessionBusProbe::Look SessionBusProbe::Judge(const QString& address, int timeoutMs)
{
    Look look;
    look.peers = Peers(address);
    const QDeadlineTimer deadline(qMax(timeoutMs, 1));
    const QList<Entry> entries = parse(address);
    // Without an address the bus library starts a bus of its own.
    if (entries.isEmpty()) {
        look.silent = true;
        look.why = QStringLiteral("no address names a bus (DBUS_SESSION_BUS_ADDRESS is unset or empty and there "
                                  "is no \"bus\" in XDG_RUNTIME_DIR); the bus library would start a bus of its "
                                  "own, which this program does not let it do");
        return look;
    }
    // The bus library takes the first entry that it can connect to.
    for (const Entry& entry : entries) {
        Reach reached = Reach::NotThere;
        sockaddr_un addr;
        socklen_t length = 0;
        if (isUnboundable(entry.method))
            reached = Reach::Silent;
        else if (isTcp(entry.method))
            reached = reachTcp(entry, deadline, &look.peers);
        else if (toSockaddr(entry, &addr, &length))
            reached = reachUnix(addr, length, deadline, &look.peers);
        // Any other entry the bus library cannot connect to either, and
        // goes on to the next.
        switch (reached) {
        case Reach::Answered:
        case Reach::Unjudged:
            return look;
        case Reach::Silent:
            look.silent = true;
            look.why = isUnboundable(entry.method)
                ? QStringLiteral("the entry the bus library would take, \"%1:\", is one this program will not use: "
                                 "there the bus library starts a program of its own, which cannot be bounded")
                      .arg(entry.method)
                : QStringLiteral("the bus took the connection and did not complete the handshake and Hello in "
                                 "%1 ms, or cannot be reached within a bound")
                      .arg(timeoutMs);
            return look;
        case Reach::NotThere:
            break;
        }
    }
    return look;
}

QSet<QByteArray> SessionBusProbe::Peers(const QString& address)
{
    QSet<QByteArray> peers;
    for (const Entry& entry : parse(address)) {
        sockaddr_un addr;
        socklen_t length = 0;
        if (toSockaddr(entry, &addr, &length)) {
            peers.insert(PeerKey(reinterpret_cast<const sockaddr*>(&addr), length));
        } else if (isTcp(entry.method)) {
            for (const QByteArray& resolved : resolve(entry)) {
                const auto* addr = reinterpret_cast<const sockaddr*>(resolved.constData());
                peers.insert(PeerKey(addr, socklen_t(resolved.size())));
            }
        }
    }
    return peers;
}

QByteArray SessionBusProbe::PeerKey(const sockaddr* addr, socklen_t length)
{
    if (addr->sa_family == AF_UNIX) {
        const auto* un = reinterpret_cast<const sockaddr_un*>(addr);
        const int room = int(length) - int(offsetof(sockaddr_un, sun_path));
        if (room <= 0)
            return QByteArray();
        QByteArray name(un->sun_path, room);
        // A path ends at its first zero; an abstract name starts with one
        // and is as long as its address says.
        if (name.startsWith('\0'))
            return "abstract:" + name.mid(1);
        return "path:" + name.left(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
    }
    char host[INET6_ADDRSTRLEN] = {};
    quint16 port = 0;
    if (addr->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
    } else if (addr->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
    } else {
        return QByteArray();
    }
    return "inet:" + QByteArray(host) + ':' + QByteArray::number(port);
}

const SessionBusProbe::Look& SessionBusProbe::SessionLook()
{
    static const Look look = [] {
        const QString address = SessionAddress();
        Look judged = Judge(address, kSessionProbeMs);
        if (judged.silent)
            qWarning("session bus%s: %s: going on without a bus",
                     qPrintable(address.isEmpty() ? QString() : QStringLiteral(" at \"%1\"").arg(Place(address))),
                     qPrintable(judged.why));
        return judged;
    }();
    return look;
}

bool SessionBusProbe::SessionBusUsable()
{
    return !SessionLook().silent;
}
