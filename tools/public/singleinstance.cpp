#include "singleinstance.h"

#include "instancechannel.h"
#include "sessionbusprobe.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <unistd.h>

namespace {

const char kBusNamePrefix[] = "com.corvane.quillon.instance.";
const char kChannelPrefix[] = "@quillon-instance/";
const char kRejoinPrefix[] = "rejoin-";
const char kRejoinConnectionPrefix[] = "quillon-instance-rejoin-";
const char kLocalPath[] = "/org/freedesktop/DBus/Local";
const char kLocalInterface[] = "org.freedesktop.DBus.Local";
const char kDisconnected[] = "Disconnected";
// The first look for the bus that comes back, and the longest wait between
// two: a start on that bus finds the window through its channel meanwhile,
// so only the window's own bus work waits for this.
constexpr int kFirstRejoinDelayMs = 250;
constexpr int kLongestRejoinDelayMs = 4000;
// A bus that is there answers its first handshake line at once; one that
// does not is looked at again later rather than holding the window.
constexpr int kRejoinProbeMs = 1000;
// Keeps the abstract name within a socket address whatever the id.
constexpr int kLongestPlainName = 40;

bool isPlain(QChar c, bool allowDotAndDash)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
        || (allowDotAndDash && (c == QLatin1Char('-') || c == QLatin1Char('.')));
}

// The id as one file name, for the lock file and socket of a start without
// a bus.
QString safeFileName(const QString& appId)
{
    QString name;
    for (const QChar c : appId)
        name += isPlain(c, true) ? c : QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("app") : name;
}

// The id as one element of a bus name: the program's own name, and for an
// id that is a path (every copy of a program at one path is one program)
// a digest of the whole path, so that two paths stay two programs.
QString busElement(const QString& appId)
{
    const bool path = appId.contains(QLatin1Char('/'));
    QString name;
    for (const QChar c : appId.mid(appId.lastIndexOf(QLatin1Char('/')) + 1))
        name += isPlain(c, false) ? c : QLatin1Char('_');
    if (name.isEmpty() || name.at(0).isDigit())
        name.prepend(QLatin1Char('_'));
    if (!path && name.size() <= kLongestPlainName)
        return name;
    const QByteArray digest = QCryptographicHash::hash(appId.toUtf8(), QCryptographicHash::Sha1).toHex();
    return name.left(kLongestPlainName) + QLatin1Char('_') + QString::fromLatin1(digest.left(12));
}

} // namespace

SingleInstance::SingleInstance(const QString& appId, QObject* parent)
    : QObject(parent)
    , m_appId(appId)
{
}

SingleInstance::~SingleInstance()
{
    // A socket file goes while its lock is still held; an abstract name
    // goes with its socket.
    if (m_channel && m_channel->isListening() && m_lock && m_lock->isLocked())
        ::unlink(QFile::encodeName(m_address).constData());
}

QString SingleInstance::BusName(const QString& appId)
{
    return QString::fromLatin1(kBusNamePrefix) + busElement(appId);
}

QString SingleInstance::ChannelName(const QString& appId, const QString& busId)
{
    return QString::fromLatin1(kChannelPrefix) + busElement(appId) + QLatin1Char('/')
        + QString::number(::geteuid()) + QLatin1Char('/') + busId;
}

QString SingleInstance::RejoinChannelName(const QString& appId, const QString& place)
{
    const QByteArray digest = QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha1).toHex();
    return ChannelName(appId, QString::fromLatin1(kRejoinPrefix) + QString::fromLatin1(digest.left(24)));
}

QString SingleInstance::BusId(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return QString();
    const QDBusMessage reply = bus.interface()->call(QStringLiteral("GetId"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return QString();
    const QString id = reply.arguments().at(0).toString();
    // The bus's id is hexadecimal; anything else is not put into a name.
    for (const QChar c : id) {
        if (!isPlain(c, false))
            return QString();
    }
    return id.left(64);
}

QString SingleInstance::runtimeDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && WorkDir::isSafeDirectory(runtime))
        return runtime.endsWith(QLatin1Char('/')) ? runtime : runtime + QLatin1Char('/');
    WorkDir work;
    if (work.ensure())
        return work.path();
    qWarning("single instance: %s", qPrintable(work.errorString()));
    // The shared work directory can be taken by another user; the home
    // directory cannot, so the rule still holds there.
    WorkDir home(QDir::homePath() + QStringLiteral("/.cache/quillon-instance/"));
    if (home.ensure()) {
        qWarning("single instance: using %s instead", qPrintable(home.path()));
        return home.path();
    }
    qWarning("single instance: %s", qPrintable(home.errorString()));
    return QString();
}

bool SingleInstance::isRunning()
{
    if (!m_checked) {
        m_checked = true;
        m_primary = becomePrimary();
    }
    return !m_primary;
}

bool SingleInstance::becomePrimary()
{
    switch (claimBusName()) {
    case Claim::Owned:
        startListening(false);
        return true;
    case Claim::Taken:
        return false;
    case Claim::Unavailable:
        break;
    }
    return becomePrimaryByLockFile();
}

SingleInstance::Claim SingleInstance::claimBusName()
{
    // A bus that takes connections and never answers would hold this call,
    // and every later bus call of the process, for good.
    if (!SessionBusProbe::SessionBusUsable())
        return Claim::Unavailable;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString busId = BusId(bus);
    if (busId.isEmpty())
        return Claim::Unavailable;
    m_address = ChannelName(m_appId, busId);
    // Never queued and never handed over: the name stays with the first
    // instance until its process ends, and a later start learns at once
    // that it is taken.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        BusName(m_appId), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qWarning("single instance: cannot own %s on the session bus: %s", qPrintable(BusName(m_appId)),
                 qPrintable(reply.error().message()));
        m_address.clear();
        return Claim::Unavailable;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return Claim::Taken;
    m_place = SessionBusProbe::Place(SessionBusProbe::SessionAddress());
    if (yieldsToRejoining(bus))
        return Claim::Taken;
    watchForLoss(bus);
    // Heard at the bus's place from the start: a start on the bus that comes
    // back reaches this instance even before it has noticed the loss.
    if (m_rejoins && !m_place.isEmpty())
        m_placeChannel = listenAt(RejoinChannelName(m_appId, m_place), false);
    return Claim::Owned;
}

// An instance that lost this bus (it went and came back) still runs and
// waits to take the name again: this start is a later start of it.
bool SingleInstance::yieldsToRejoining(QDBusConnection& bus)
{
    if (m_place.isEmpty())
        return false;
    const QString rejoin = RejoinChannelName(m_appId, m_place);
    if (!InstanceChannel::isListenedTo(rejoin))
        return false;
    m_address = rejoin;
    // It asks for the name in the queue: it gets it the moment this start
    // lets go.
    bus.interface()->unregisterService(BusName(m_appId));
    return true;
}

void SingleInstance::watchForLoss(QDBusConnection& bus)
{
    // Sent by the bus library itself when the connection ends: no polling,
    // nothing wakes while the bus is there.
    if (!bus.connect(QString(), QString::fromLatin1(kLocalPath), QString::fromLatin1(kLocalInterface),
                     QString::fromLatin1(kDisconnected), this, SLOT(onBusGone())))
        qWarning("single instance: cannot watch the session bus connection");
}

void SingleInstance::onBusGone()
{
    // Only the connection in use counts; one let go of earlier may still
    // say goodbye.
    const QDBusConnection current =
        m_rejoinConnection.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_rejoinConnection);
    if (current.isConnected())
        return;
    dropRejoinConnection();
    // Lost while waiting in the queue: nothing was held.
    if (!m_channel)
        return scheduleRejoin();
    qWarning("single instance: the session bus is gone (pid %lld); later starts can no longer reach this "
             "instance there",
             qint64(::getpid()));
    // Its channel is named after a bus that no start will find again.
    delete m_channel;
    m_channel = nullptr;
    if (m_placeChannel) {
        m_address = m_placeChannel->address();
        scheduleRejoin();
    }
    emit busLost();
}

void SingleInstance::scheduleRejoin()
{
    if (!m_placeChannel)
        return;
    if (!m_rejoinTimer) {
        m_rejoinTimer = new QTimer(this);
        m_rejoinTimer->setSingleShot(true);
        connect(m_rejoinTimer, &QTimer::timeout, this, &SingleInstance::tryRejoin);
    }
    m_rejoinDelayMs = m_rejoinDelayMs == 0 ? kFirstRejoinDelayMs : qMin(m_rejoinDelayMs * 2, kLongestRejoinDelayMs);
    m_rejoinTimer->start(m_rejoinDelayMs);
}

void SingleInstance::tryRejoin()
{
    if (SessionBusProbe::IsSilent(m_place, kRejoinProbeMs))
        return scheduleRejoin();
    m_rejoinConnection = QString::fromLatin1(kRejoinConnectionPrefix) + QString::number(++m_rejoinAttempts);
    QDBusConnection bus = QDBusConnection::connectToBus(m_place, m_rejoinConnection);
    const QString busId = BusId(bus);
    if (busId.isEmpty()) {
        dropRejoinConnection();
        return scheduleRejoin();
    }
    watchForLoss(bus);
    connect(bus.interface(), &QDBusConnectionInterface::serviceRegistered, this, &SingleInstance::onNameAcquired);
    // Queued behind whoever holds it now: a start that finds this instance
    // at its place lets go of the name and leaves.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        BusName(m_appId), QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        dropRejoinConnection();
        return scheduleRejoin();
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered)
        onNameAcquired(BusName(m_appId));
}

void SingleInstance::onNameAcquired(const QString& name)
{
    // The reply and the bus's signal both say so; the second finds it done.
    if (name != BusName(m_appId) || m_rejoinConnection.isEmpty() || m_channel)
        return;
    const QString busId = BusId(QDBusConnection(m_rejoinConnection));
    if (busId.isEmpty())
        return;
    m_address = ChannelName(m_appId, busId);
    m_channel = listenAt(m_address, false);
    m_rejoinDelayMs = 0;
    qInfo("single instance: back on the session bus as %s", qPrintable(name));
}

void SingleInstance::dropRejoinConnection()
{
    if (m_rejoinConnection.isEmpty())
        return;
    QDBusConnection::disconnectFromBus(m_rejoinConnection);
    m_rejoinConnection.clear();
}

bool SingleInstance::becomePrimaryByLockFile()
{
    const QString dir = runtimeDirectory();
    if (dir.isEmpty()) {
        // Nowhere safe to coordinate: behave as the only one, and say so.
        qWarning("single instance: no private directory for the lock, not checking for another instance");
        return true;
    }
    const QString stem = dir + safeFileName(m_appId) + QLatin1Char('-') + QString::number(::geteuid());
    m_address = stem + QStringLiteral(".sock");
    m_lock = std::make_unique<QLockFile>(stem + QStringLiteral(".lock"));
    // A lock never goes stale by age, only when its owner is gone.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        qWarning("single instance: cannot create the lock file for %s", qPrintable(m_address));
        return true;
    }
    startListening(true);
    return true;
}

void SingleInstance::startListening(bool replaceStaleFile)
{
    m_channel = listenAt(m_address, replaceStaleFile);
}

InstanceChannel* SingleInstance::listenAt(const QString& address, bool replaceStaleFile)
{
    // Holding the lock, a socket file left behind belongs to a dead instance.
    if (replaceStaleFile)
        ::unlink(QFile::encodeName(address).constData());
    auto* channel = new InstanceChannel(address, this);
    connect(channel, &InstanceChannel::messageReceived, this, [this](const QString& message, qint64 pid) {
        // One line per later start, so that a start that left can be told
        // from a second instance in the logs.
        qInfo("single instance: a later start (pid %lld) said: %s", pid, qPrintable(message.left(200)));
        emit messageReceived(message);
    });
    if (!channel->listen())
        qWarning("single instance: cannot listen on %s", qPrintable(channel->errorString()));
    return channel;
}

bool SingleInstance::sendMessage(const QString& message, int timeoutMs)
{
    if (!isRunning() || m_address.isEmpty())
        return false;
    return InstanceChannel::send(m_address, message, timeoutMs);
}
