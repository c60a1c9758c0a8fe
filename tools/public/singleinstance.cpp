#include "singleinstance.h"

#include "instancechannel.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

const char kBusNamePrefix[] = "com.corvane.quillon.instance.";
const char kChannelPrefix[] = "@quillon-instance/";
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
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Owned : Claim::Taken;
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
    // Holding the lock, a socket file left behind belongs to a dead instance.
    if (replaceStaleFile)
        ::unlink(QFile::encodeName(m_address).constData());
    m_channel = new InstanceChannel(m_address, this);
    connect(m_channel, &InstanceChannel::messageReceived, this, [this](const QString& message, qint64 pid) {
        // One line per later start, so that a start that left can be told
        // from a second instance in the logs.
        qInfo("single instance: a later start (pid %lld) said: %s", pid, qPrintable(message.left(200)));
        emit messageReceived(message);
    });
    if (!m_channel->listen())
        qWarning("single instance: cannot listen on %s", qPrintable(m_channel->errorString()));
}

bool SingleInstance::sendMessage(const QString& message, int timeoutMs)
{
    if (!isRunning() || m_address.isEmpty())
        return false;
    return InstanceChannel::send(m_address, message, timeoutMs);
}
