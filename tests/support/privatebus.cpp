#include "privatebus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>

namespace {

constexpr int kStartWaitMs = 30000;

} // namespace

PrivateBus::PrivateBus(const QString& socketPath)
    : m_socketPath(socketPath)
{
}

PrivateBus::~PrivateBus()
{
    kill();
}

bool PrivateBus::start()
{
    kill();
    // A killed bus leaves its socket file behind.
    QFile::remove(m_socketPath);
    m_daemon = std::make_unique<QProcess>();
    // Its complaints about the test's limits are not the test's output.
    m_daemon->setStandardErrorFile(QProcess::nullDevice());
    m_daemon->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                                                   QStringLiteral("--address=") + address()});
    if (!m_daemon->waitForStarted(kStartWaitMs))
        return false;
    // It prints its address once it listens.
    const QDeadlineTimer deadline(kStartWaitMs);
    while (!m_daemon->canReadLine()) {
        if (deadline.hasExpired() || m_daemon->state() != QProcess::Running)
            return false;
        m_daemon->waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 1000)));
    }
    // One name per bus and start in the whole test: a name already in use
    // would give the connection to another bus.
    static QAtomicInt buses;
    m_connectionName = QStringLiteral("private-bus-%1").arg(buses.fetchAndAddRelaxed(1) + 1);
    return QDBusConnection::connectToBus(address(), m_connectionName).isConnected();
}

void PrivateBus::kill()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
    if (!m_daemon)
        return;
    m_daemon->kill();
    m_daemon->waitForFinished(kStartWaitMs);
    m_daemon.reset();
}

QString PrivateBus::address() const
{
    return QStringLiteral("unix:path=") + m_socketPath;
}

QProcessEnvironment PrivateBus::environment(const QProcessEnvironment& base) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address());
    return env;
}

QDBusConnection PrivateBus::connection() const
{
    return QDBusConnection(m_connectionName);
}

qint64 PrivateBus::ownerOf(const QString& name) const
{
    if (m_connectionName.isEmpty())
        return 0;
    const QDBusReply<uint> pid = connection().interface()->servicePid(name);
    return pid.isValid() ? qint64(pid.value()) : 0;
}
