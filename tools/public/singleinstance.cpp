#include "singleinstance.h"

#include "workdir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <unistd.h>

namespace {

// A message travels as a 4-byte big-endian length and its UTF-8 bytes; the
// receiver answers with one acknowledgement byte.
constexpr char kAck = '\x06';
constexpr quint32 kMaxMessageBytes = 1 << 20;
constexpr int kConnectRetryMs = 50;
const char* const kBufferProperty = "quillonSingleInstanceBuffer";

QString safeName(const QString& appId)
{
    QString name;
    for (const QChar c : appId) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('.');
        name += plain ? c : QLatin1Char('_');
    }
    return name.isEmpty() ? QStringLiteral("app") : name;
}

} // namespace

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

SingleInstance::SingleInstance(const QString& appId, QObject* parent)
    : QObject(parent)
{
    const QString dir = runtimeDirectory();
    if (!dir.isEmpty()) {
        const QString stem = dir + safeName(appId) + QLatin1Char('-') + QString::number(::geteuid());
        m_socketPath = stem + QStringLiteral(".sock");
        m_lock = std::make_unique<QLockFile>(stem + QStringLiteral(".lock"));
        // A lock never goes stale by age, only when its owner is gone.
        m_lock->setStaleLockTime(0);
    }
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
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
    if (!m_lock) {
        // Nowhere safe to coordinate: behave as the only one, and say so.
        qWarning("single instance: no private directory for the lock, not checking for another instance");
        return true;
    }
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        qWarning("single instance: cannot create the lock file for %s", qPrintable(m_socketPath));
        return true;
    }
    // We own the lock, so a socket file left behind belongs to a dead instance.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(m_socketPath))
        qWarning("single instance: cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(m_server->errorString()));
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket* socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    if (buffer.size() < 4) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > kMaxMessageBytes) {
        socket->abort();
        return;
    }
    if (quint32(buffer.size()) - 4 < length) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    socket->setProperty(kBufferProperty, QVariant());
    const QString message = QString::fromUtf8(buffer.constData() + 4, int(length));
    socket->write(&kAck, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(message);
}

bool SingleInstance::sendMessage(const QString& message, int timeoutMs)
{
    if (!isRunning() || m_socketPath.isEmpty())
        return false;
    QDeadlineTimer deadline(qMax(timeoutMs, 1));
    QLocalSocket socket;
    // The first instance may hold the lock a moment before it listens.
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(quint32(qMin<qint64>(kConnectRetryMs, deadline.remainingTime())));
    }
    const QByteArray payload = message.toUtf8();
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAck;
}
