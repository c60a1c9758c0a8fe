#include "busjoiner.h"

#include "boundedbusconnection.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

namespace {

// The look at the bus (handshake and Hello), the connection after it and
// the name request each get this long; a bus slower than that is looked at
// again later.
constexpr int kBusAnswerMs = 5000;
// RequestName's answers.
constexpr uint kPrimaryOwner = 1;
constexpr uint kInQueue = 2;
constexpr uint kAlreadyOwner = 4;

} // namespace

// What the attempt's thread reports through; it outlives the joiner, and
// reports nothing once the joiner is gone.
struct BusJoiner::Mailbox {
    QMutex mutex;
    BusJoiner* joiner = nullptr;

    // Runs `deliver(joiner)` on the joiner's thread, unless it is gone by
    // then (its pending calls go with it).
    template <typename F>
    void post(F deliver)
    {
        QMutexLocker lock(&mutex);
        if (BusJoiner* target = joiner)
            QMetaObject::invokeMethod(target, [target, deliver] { deliver(target); }, Qt::QueuedConnection);
    }
};

namespace {

BusJoiner::Result requestName(QDBusConnection& bus, const QString& busName)
{
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    // No flags: queued behind the owner, never replacing it.
    request << busName << uint(0);
    const QDBusMessage reply = bus.call(request, QDBus::Block, kBusAnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return BusJoiner::Result::Failed;
    const uint answer = reply.arguments().at(0).toUInt();
    if (answer == kPrimaryOwner || answer == kAlreadyOwner)
        return BusJoiner::Result::Owned;
    return answer == kInQueue ? BusJoiner::Result::Queued : BusJoiner::Result::Failed;
}

} // namespace

BusJoiner::BusJoiner(QObject* parent)
    : QObject(parent)
    , m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->joiner = this;
}

BusJoiner::~BusJoiner()
{
    QMutexLocker lock(&m_mailbox->mutex);
    m_mailbox->joiner = nullptr;
}

void BusJoiner::start(const QString& address, const QString& connectionName, const QString& busName,
                      Prepare prepare)
{
    if (m_busy)
        return;
    m_busy = true;
    m_connectionName = connectionName;
    m_busName = busName;
    const std::shared_ptr<Mailbox> mailbox = m_mailbox;
    QThread* thread = QThread::create([mailbox, address, connectionName, busName, prepare] {
        Result result = Result::Failed;
        {
            const BoundedBusConnection::AttemptScope scope;
            QDBusConnection bus = BoundedBusConnection::ConnectToBus(address, connectionName, kBusAnswerMs);
            if (bus.isConnected()) {
                // Watched before the request: the turn may come right after it.
                QObject::connect(bus.interface(), &QDBusConnectionInterface::serviceRegistered, bus.interface(),
                                 [mailbox, connectionName](const QString& name) {
                                     mailbox->post([name, connectionName](BusJoiner* joiner) {
                                         joiner->onNameAcquired(connectionName, name);
                                     });
                                 });
                prepare(bus);
                result = requestName(bus, busName);
            }
            if (result == Result::Failed)
                QDBusConnection::disconnectFromBus(connectionName);
        }
        mailbox->post([result, connectionName](BusJoiner* joiner) { joiner->onFinished(result, connectionName); });
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void BusJoiner::onNameAcquired(const QString& connectionName, const QString& busName)
{
    // The turn can come before the attempt has reported that it queued.
    if (m_busy && connectionName == m_connectionName) {
        m_acquiredEarly = busName;
        return;
    }
    emit nameAcquired(connectionName, busName);
}

void BusJoiner::onFinished(Result result, const QString& connectionName)
{
    m_busy = false;
    if (result == Result::Queued && m_acquiredEarly == m_busName)
        result = Result::Owned;
    m_acquiredEarly.clear();
    emit finished(result, connectionName);
}
