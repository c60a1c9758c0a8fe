/*
 * Decides whether the session bus took a connection and then stalled, so the process can carry on
 * without a bus instead of hanging on it. It splits a bus address into entries and turns each Unix
 * entry into a socket address. It then connects on a non-blocking socket, retrying while the
 * listener's backlog is full, and runs BusGreeting against one deadline shared by all entries.
 * SessionAddress finds the address, Place gives one text for one location, IsSilent walks the
 * entries in order, and SessionBusUsable keeps a single answer for the whole process.
 */
#include "sessionbusprobe.h"

#include "busgreeting.h"
#include "uniquefd.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Long enough for a bus on a loaded machine, short enough that a start
// does not look hung.
constexpr int kSessionProbeMs = 5000;
// Longest sleep between connect attempts while the backlog is full; the sleep is also cut down to
// the time left before the deadline.
constexpr int kBacklogRetryMs = 50;

// One ';'-separated part of an address: the method before the first ':' and the key=value pairs
// after it.
struct Entry {
    QString method;
    QList<QPair<QString, QByteArray>> values;  // keys in the order given, values unescaped

    // Returns the first pair with the key, so a key given twice yields its first value; an absent
    // key and an empty value both give an empty array.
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

// "unix:path=/run/bus,guid=ab;tcp:host=x" gives a "unix" entry with path and guid and a "tcp"
// entry with host. A part with no ':' or starting with ':' is dropped, as is a pair with no '=' or
// an empty key.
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
    // One byte is kept back: a path needs its trailing NUL, an abstract name its leading NUL.
    const std::size_t room = sizeof addr->sun_path - 1;
    if (name.isEmpty() || std::size_t(name.size()) > room)
        return false;
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // An abstract name starts at sun_path[1], leaving sun_path[0] zero from the memset; path wins
    // when both are given. Path "/run/bus" (8 bytes) gives a length of the header plus 9, counting
    // the NUL; abstract "x" gives the header plus 2 with no trailing NUL.
    const std::size_t offset = path.isEmpty() ? 1 : 0;
    std::memcpy(addr->sun_path + offset, name.constData(), std::size_t(name.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(name.size()) + (offset ? 0 : 1));
    return true;
}

// Answered covers both a finished greeting and a refusal; Silent covers a stall after accept and a
// backlog still full at the deadline.
enum class Reach { Answered, Silent, NotThere };

// A connected socket to the address, retrying while its backlog is full;
// invalid when nobody listens there or the deadline passed.
UniqueFd connectTo(const sockaddr_un& addr, socklen_t length, const QDeadlineTimer& deadline, bool* full)
{
    for (;;) {
        // Non-blocking, so a full backlog makes connect fail with EAGAIN instead of blocking past
        // the deadline. A failed socket() returns with *full untouched.
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid())
            return fd;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), length) == 0)
            return fd;
        // A full backlog is a listener that is not taking its connections
        // (yet); anything else is nobody there.
        *full = errno == EAGAIN;
        // The sleep is between 1 ms and kBacklogRetryMs and never passes the deadline: with 30 ms
        // left, it sleeps 30 ms.
        if (!*full || deadline.hasExpired())
            return UniqueFd();
        ::usleep(useconds_t(qBound<qint64>(1, deadline.remainingTime(), kBacklogRetryMs)) * 1000);
    }
}

Reach reach(const sockaddr_un& addr, socklen_t length, const QDeadlineTimer& deadline)
{
    bool full = false;
    const UniqueFd fd = connectTo(addr, length, deadline, &full);
    // A backlog still full when time ran out means a listener exists but never accepts, so it
    // counts as silent.
    if (!fd.valid())
        return full ? Reach::Silent : Reach::NotThere;
    // A listener that refuses us is no hang: the bus library hears the
    // same refusal at once.
    return BusGreeting::Run(fd.get(), deadline) == BusGreeting::Outcome::Stalled ? Reach::Silent : Reach::Answered;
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
    // The path is percent-encoded except '/', the same form that parse() unescapes.
    return QStringLiteral("unix:path=") + QString::fromLatin1(QFile::encodeName(socket).toPercentEncoding("/"));
}

QString SessionBusProbe::Place(const QString& address)
{
    QStringList places;
    // guid is dropped, keys are sorted and values re-encoded, so "unix:path=/run/%61,guid=1" and
    // "unix:path=/run/a" both become "unix:path=/run/a".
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
    // Clamped to at least 1 ms, because a negative QDeadlineTimer never expires.
    const QDeadlineTimer deadline(qMax(timeoutMs, 1));
    // The bus library takes the first entry that it can connect to.
    for (const Entry& entry : parse(address)) {
        sockaddr_un addr;
        socklen_t length = 0;
        // A non-Unix entry, or a name that does not fit, ends the probe as not silent.
        if (!toSockaddr(entry, &addr, &length))
            return false;
        switch (reach(addr, length, deadline)) {
        case Reach::Answered:
            return false;
        case Reach::Silent:
            return true;
        case Reach::NotThere:
            break;
        }
    }
    // An empty address, or one where no entry has a listener, is not silent.
    return false;
}

bool SessionBusProbe::SessionBusUsable()
{
    // A function-local static is initialised once even across threads, so the probe runs at most
    // once per process.
    static const bool usable = [] {
        const QString address = SessionAddress();
        if (!IsSilent(address, kSessionProbeMs))
            return true;
        qWarning("session bus at %s took the connection and did not complete the handshake and Hello in %d ms: going on without a bus",
                 qPrintable(Place(address)), kSessionProbeMs);
        return false;
    }();
    return usable;
}
