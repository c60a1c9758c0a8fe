#include "singleinstance.h"

#include "boundedbuscall.h"
#include "boundedbusconnection.h"
#include "instancebusendpoint.h"
#include "sessionbusprobe.h"
#include "sessionconnection.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <unistd.h>

namespace {

const char kBusNamePrefix[] = "com.corvane.quillon.instance.";
const char kRejoinConnectionPrefix[] = "quillon-instance-rejoin-";
const char kLocalPath[] = "/org/freedesktop/DBus/Local";
const char kLocalInterface[] = "org.freedesktop.DBus.Local";
const char kDisconnected[] = "Disconnected";
// The first look for the bus that comes back, and the longest wait between
// two: a start on that bus finds the window through its display's channel
// meanwhile, so only the window's own bus work waits for this.
constexpr int kFirstRejoinDelayMs = 250;
constexpr int kLongestRejoinDelayMs = 4000;
// A start that finds the place of an instance empty looks again this often
// (the owner went meanwhile) before it goes on alone.
constexpr int kClaimRounds = 3;
// Keeps a bus name element short whatever the id.
constexpr int kLongestPlainName = 40;
// A start's message on a display's channel: its bus address, this, the
// message.
const QChar kAddressEnd = QLatin1Char('\n');

bool isPlain(QChar c, bool allowDotAndDash)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
        || (allowDotAndDash && (c == QLatin1Char('-') || c == QLatin1Char('.')));
}

// The text as one file name part.
QString safeFileName(const QString& text)
{
    QString name;
    for (const QChar c : text)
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

// The user's display as a file name part: what stays when the session bus
// restarts. An X display without its screen number (":0.0" is ":0").
QString displayKey()
{
    QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        display.remove(QRegularExpression(QStringLiteral("\\.[0-9]+$")));
        return QStringLiteral("x") + safeFileName(display);
    }
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return QStringLiteral("w") + safeFileName(wayland);
    return QStringLiteral("none");
}

QString stemIn(const QString& dir, const QString& appId)
{
    return dir + safeFileName(appId) + QLatin1Char('-') + QString::number(::geteuid());
}

QString lockPathOf(const QString& socketPath)
{
    return socketPath.left(socketPath.size() - int(qstrlen(".sock"))) + QStringLiteral(".lock");
}

// A lock that never goes stale by age, only when its owner is gone.
std::unique_ptr<QLockFile> lockAt(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

SingleInstance::SingleInstance(const QString& appId, QObject* parent)
    : QObject(parent)
    , m_appId(appId)
    , m_endpoint(new InstanceBusEndpoint(this))
{
    connect(m_endpoint, &InstanceBusEndpoint::messageReceived, this, &SingleInstance::hear);
    // Queued: a call that ran out may be deep in whatever made it.
    connect(BoundedBusCall::Notifier(), &BoundedBusCall::givenUp, this, &SingleInstance::onGivenUp,
            Qt::QueuedConnection);
}

SingleInstance::~SingleInstance()
{
    // A socket file goes while its lock is still held: a start that takes
    // the lock next finds no file of ours.
    if (m_channel && m_channel->isListening() && m_lock && m_lock->isLocked())
        ::unlink(QFile::encodeName(m_lockChannelPath).constData());
    if (m_displayChannel && m_displayChannel->isListening() && m_displayLock && m_displayLock->isLocked())
        ::unlink(QFile::encodeName(m_displayChannelPath).constData());
}

QString SingleInstance::BusName(const QString& appId)
{
    return QString::fromLatin1(kBusNamePrefix) + busElement(appId);
}

QString SingleInstance::DisplayChannelPath(const QString& appId)
{
    const QString dir = runtimeDirectory();
    if (dir.isEmpty())
        return QString();
    return stemIn(dir, appId) + QLatin1Char('-') + displayKey() + QStringLiteral(".sock");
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
    m_route = Route::None;
    switch (claimBusName()) {
    case Claim::Owned:
        return true;
    case Claim::Taken:
        return false;
    case Claim::Unavailable:
        break;
    }
    // Without a bus a window of this display is found all the same (and
    // rejoins at the bus of a later start that has one); the lock file
    // decides only when none runs.
    if (m_rejoins && !claimDisplay()) {
        m_route = Route::DisplayChannel;
        return false;
    }
    if (becomePrimaryByLockFile())
        return true;
    releaseDisplay();
    return false;
}

SingleInstance::Claim SingleInstance::claimBusName()
{
    // Looked at and bounded: a bus that takes connections and never
    // completes them would hold this call, and every later bus call of the
    // process, for good.
    QDBusConnection bus = BoundedBusConnection::SessionBus();
    if (!bus.isConnected())
        return Claim::Unavailable;
    // The display's channel is heard before the name is owned: whoever
    // finds the name owned on a bus that came back finds the channel too.
    const bool displayFree = !m_rejoins || claimDisplay();
    // Served before the name is owned: a later start that finds the name
    // owned finds someone to take its message.
    serveOn(bus);
    // Never queued and never handed over: the name stays with the first
    // instance until its process ends, and a later start learns at once
    // that it is taken. A bus that does not answer in time counts as none
    // (BoundedBusCall).
    switch (BoundedBusCall::RequestName(bus, BusName(m_appId), BoundedBusCall::kDoNotQueue)) {
    case BoundedBusCall::PrimaryOwner:
    case BoundedBusCall::AlreadyOwner:
        break;
    case BoundedBusCall::InQueue:
    case BoundedBusCall::Exists:
        releaseDisplay();
        m_route = Route::Bus;
        return Claim::Taken;
    case BoundedBusCall::NoAnswer:
        qWarning("single instance: cannot own %s on the session bus", qPrintable(BusName(m_appId)));
        releaseDisplay();
        return Claim::Unavailable;
    }
    m_busAddress = SessionBusProbe::Place(SessionBusProbe::SessionAddress());
    // A window of this user on this display that lost its bus (it went and
    // came back, perhaps elsewhere) still runs: this start is a later start
    // of it.
    if (!displayFree) {
        m_route = Route::DisplayChannel;
        m_yieldingName = true;
        return Claim::Taken;
    }
    serveOnDefault(bus);
    return Claim::Owned;
}

// False when an instance of this user holds the display's lock.
bool SingleInstance::claimDisplay()
{
    const QString path = DisplayChannelPath(m_appId);
    if (path.isEmpty()) {
        qWarning("single instance: no private directory for the display's channel; a start on a bus that comes "
                 "back elsewhere will not find this instance");
        return true;
    }
    std::unique_ptr<QLockFile> lock = lockAt(lockPathOf(path));
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            m_channelPath = path;
            return false;
        }
        qWarning("single instance: cannot create the lock file for %s", qPrintable(path));
        return true;
    }
    m_displayLock = std::move(lock);
    m_displayChannelPath = path;
    m_displayChannel = listenAt(path);
    return true;
}

void SingleInstance::releaseDisplay()
{
    if (m_displayChannel) {
        delete m_displayChannel;
        m_displayChannel = nullptr;
        ::unlink(QFile::encodeName(m_displayChannelPath).constData());
    }
    m_displayLock.reset();
}

bool SingleInstance::becomePrimaryByLockFile()
{
    const QString dir = runtimeDirectory();
    if (dir.isEmpty()) {
        // Nowhere safe to coordinate: behave as the only one, and say so.
        qWarning("single instance: no private directory for the lock, not checking for another instance");
        return true;
    }
    const QString stem = stemIn(dir, m_appId);
    m_lock = lockAt(stem + QStringLiteral(".lock"));
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_route = Route::LockChannel;
            m_channelPath = stem + QStringLiteral(".sock");
            return false;
        }
        qWarning("single instance: cannot create the lock file for %s", qPrintable(stem));
        return true;
    }
    m_lockChannelPath = stem + QStringLiteral(".sock");
    m_channel = listenAt(m_lockChannelPath);
    return true;
}

SingleInstance::Handover SingleInstance::handOver(const QString& message, int timeoutMs)
{
    for (int round = 0; round < kClaimRounds; ++round) {
        if (!isRunning())
            return Handover::NoneRunning;
        const InstanceChannel::Delivery delivery = deliver(message, timeoutMs);
        if (delivery != InstanceChannel::Delivery::NotReached) {
            finishYield();
            return delivery == InstanceChannel::Delivery::Acknowledged ? Handover::Heard : Handover::Unheard;
        }
        qWarning("single instance: no instance of this user took the message (pid %lld)", qint64(::getpid()));
        if (!lookAgainAfterNobody())
            break;
    }
    m_route = Route::None;
    m_checked = true;
    m_primary = true;
    return Handover::NoneRunning;
}

// Nobody of this user took the message where an instance seemed to be.
// False when this start is the instance now; true when there is another
// place to look.
bool SingleInstance::lookAgainAfterNobody()
{
    if (m_route == Route::DisplayChannel) {
        m_route = Route::None;
        if (m_yieldingName) {
            // This start owns the name on its bus; the window's display
            // channel stays its own.
            m_yieldingName = false;
            serveOnDefault(BoundedBusConnection::SessionBus());
            return false;
        }
        // Without a bus the lock file decides.
        m_primary = becomePrimaryByLockFile();
        return true;
    }
    // Whoever held the name or the lock went meanwhile, or is no instance
    // of ours: look again.
    m_checked = false;
    m_lock.reset();
    return true;
}

InstanceChannel::Delivery SingleInstance::deliver(const QString& message, int timeoutMs)
{
    switch (m_route) {
    case Route::Bus:
        return InstanceBusEndpoint::send(BoundedBusConnection::SessionBus(), BusName(m_appId), message, timeoutMs);
    case Route::DisplayChannel:
        // The window rejoins at this start's bus.
        return InstanceChannel::send(m_channelPath, m_busAddress + kAddressEnd + message, timeoutMs);
    case Route::LockChannel:
        return InstanceChannel::send(m_channelPath, kAddressEnd + message, timeoutMs);
    case Route::None:
        break;
    }
    return InstanceChannel::Delivery::NotReached;
}

// A start that won the name on its bus and handed its message to the
// window lets go of the name: the window is queued for it.
void SingleInstance::finishYield()
{
    if (m_yieldingName)
        BoundedBusCall::Call(BoundedBusConnection::SessionBus(),
                             BoundedBusCall::BusMethod(QStringLiteral("ReleaseName"), {BusName(m_appId)}));
}

void SingleInstance::leave()
{
    if (m_left)
        return;
    m_left = true;
    m_rejoins = false;
    if (m_rejoinTimer)
        m_rejoinTimer->stop();
    // Held, or waited for in the bus's queue on a connection that came back.
    if (m_serving || !m_rejoinConnection.isEmpty()) {
        m_serving = false;
        // Sent, not called: the bus answers in its own time, and a later
        // start that asks after this finds the name free. The connection
        // stays, for whatever the process still sends.
        QDBusConnection bus = m_rejoinConnection.isEmpty() ? m_servedOnDefault : QDBusConnection(m_rejoinConnection);
        if (bus.isConnected())
            bus.send(BoundedBusCall::BusMethod(QStringLiteral("ReleaseName"), {BusName(m_appId)}));
        m_servedOnDefault = QDBusConnection(QString());
    }
    releaseDisplay();
    if (m_channel) {
        delete m_channel;
        m_channel = nullptr;
        // Gone while its lock is still held, as at the end of a process.
        ::unlink(QFile::encodeName(m_lockChannelPath).constData());
    }
    m_lock.reset();
}

void SingleInstance::serveOn(QDBusConnection bus)
{
    if (!m_endpoint->registerOn(bus))
        qWarning("single instance: cannot serve later starts on the session bus");
}

InstanceChannel* SingleInstance::listenAt(const QString& path)
{
    // Called holding the lock: a socket file left behind belongs to a dead
    // instance.
    ::unlink(QFile::encodeName(path).constData());
    auto* channel = new InstanceChannel(path, this);
    connect(channel, &InstanceChannel::messageReceived, this, &SingleInstance::onChannelMessage);
    if (!channel->listen())
        qWarning("single instance: cannot listen on %s", qPrintable(channel->errorString()));
    return channel;
}

void SingleInstance::onChannelMessage(const QString& frame, qint64 pid)
{
    const int end = frame.indexOf(kAddressEnd);
    hear(end < 0 ? frame : frame.mid(end + 1), pid);
    if (end > 0)
        offerBusAddress(frame.left(end));
}

void SingleInstance::hear(const QString& message, qint64 pid)
{
    // One line per later start, so that a start that left can be told from
    // a second instance in the logs.
    qInfo("single instance: a later start (pid %lld) said: %s", pid, qPrintable(message.left(200)));
    emit messageReceived(message);
}

// A later start on this display found the name free on its bus: that is
// the bus to be on, whatever became of the one this instance knew.
void SingleInstance::offerBusAddress(const QString& address)
{
    if (!m_rejoins || !m_displayChannel)
        return;
    const QString place = SessionBusProbe::Place(address);
    if (place != m_busAddress) {
        qInfo("single instance: a later start is on the session bus at %s", qPrintable(place));
        m_busAddress = place;
    }
    // While this instance is on a live bus it stays there; the address
    // counts once that bus goes.
    if (m_serving)
        return;
    if (!m_rejoinConnection.isEmpty() && m_rejoinConnectionAddress != m_busAddress)
        dropRejoinConnection();
    m_rejoinDelayMs = 0;
    tryRejoin();
}

void SingleInstance::watchForLoss(QDBusConnection bus)
{
    // Sent by the bus library itself when the connection ends: no polling,
    // nothing wakes while the bus is there.
    if (!bus.connect(QString(), QString::fromLatin1(kLocalPath), QString::fromLatin1(kLocalInterface),
                     QString::fromLatin1(kDisconnected), this, SLOT(onBusGone())))
        qWarning("single instance: cannot watch the session bus connection");
}

// The name is held on the process's default connection from here on.
void SingleInstance::serveOnDefault(QDBusConnection bus)
{
    m_serving = true;
    m_servedOnDefault = bus;
    watchForLoss(bus);
}

void SingleInstance::onGivenUp(const QString& connectionName)
{
    // Only the connection in use counts: a rejoin attempt's own reports
    // itself.
    const QString current =
        m_rejoinConnection.isEmpty() ? QString::fromLatin1(BoundedBusCall::kSessionBusName) : m_rejoinConnection;
    if (connectionName == current)
        onBusGone();
}

void SingleInstance::onBusGone()
{
    // Only the connection in use counts; one let go of earlier may still
    // say goodbye.
    const QDBusConnection current =
        m_rejoinConnection.isEmpty() ? BoundedBusConnection::SessionBus() : QDBusConnection(m_rejoinConnection);
    if (current.isConnected() && !BoundedBusCall::IsGivenUp(current.name()))
        return;
    dropRejoinConnection();
    // The default connection cannot be closed: a bus given up on (it stopped
    // answering) that answers again must not find the name held there, or
    // the next attempt would only queue behind this very process.
    if (m_servedOnDefault.isConnected())
        m_servedOnDefault.send(BoundedBusCall::BusMethod(QStringLiteral("ReleaseName"), {BusName(m_appId)}));
    m_servedOnDefault = QDBusConnection(QString());
    // Lost while waiting in the queue: nothing was held.
    if (!m_serving)
        return scheduleRejoin();
    m_serving = false;
    qWarning("single instance: the session bus is gone (pid %lld); later starts can no longer reach this "
             "instance there",
             qint64(::getpid()));
    scheduleRejoin();
    emit busLost();
}

void SingleInstance::scheduleRejoin()
{
    if (!m_rejoins)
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
    if (m_left || m_serving || m_busAddress.isEmpty() || !m_rejoinConnection.isEmpty())
        return;
    if (!m_joiner) {
        m_joiner = new BusJoiner(this);
        connect(m_joiner, &BusJoiner::finished, this, &SingleInstance::onJoinFinished);
        connect(m_joiner, &BusJoiner::nameAcquired, this, &SingleInstance::onNameAcquired);
    }
    // One attempt at a time; the one running reports, and the next one
    // goes where the latest start said.
    if (m_joiner->isBusy())
        return;
    // Served before the name is asked for, as at the start.
    InstanceBusEndpoint* endpoint = m_endpoint;
    m_joiner->start(m_busAddress,
                    QString::fromLatin1(kRejoinConnectionPrefix) + QString::number(++m_rejoinAttempts),
                    BusName(m_appId), [endpoint](QDBusConnection& bus) { endpoint->registerOn(bus); });
    m_rejoinConnectionAddress = m_busAddress;
}

void SingleInstance::onJoinFinished(BusJoiner::Result result, const QString& connectionName)
{
    // An attempt made before this instance left: nothing of it stays.
    if (m_left) {
        if (result != BusJoiner::Result::Failed)
            QDBusConnection::disconnectFromBus(connectionName);
        return;
    }
    if (result == BusJoiner::Result::Failed)
        return scheduleRejoin();
    // A start brought another address meanwhile: that is where to be.
    if (m_serving || m_rejoinConnectionAddress != m_busAddress) {
        QDBusConnection::disconnectFromBus(connectionName);
        return scheduleRejoin();
    }
    m_rejoinConnection = connectionName;
    QDBusConnection bus(connectionName);
    watchForLoss(bus);
    // Gone before it was watched: no goodbye will come.
    if (!bus.isConnected())
        return onBusGone();
    if (result == BusJoiner::Result::Owned)
        onNameAcquired(connectionName, BusName(m_appId));
}

void SingleInstance::onNameAcquired(const QString& connectionName, const QString& name)
{
    // The reply and the bus's signal both say so; the second finds it done.
    if (m_left || name != BusName(m_appId) || connectionName != m_rejoinConnection || m_serving)
        return;
    m_serving = true;
    m_rejoinDelayMs = 0;
    SessionConnection::Instance()->moveTo(connectionName);
    qInfo("single instance: back on the session bus as %s", qPrintable(name));
}

void SingleInstance::dropRejoinConnection()
{
    if (m_rejoinConnection.isEmpty())
        return;
    QDBusConnection::disconnectFromBus(m_rejoinConnection);
    m_rejoinConnection.clear();
}
