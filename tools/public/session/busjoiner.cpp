#include "busjoiner.h"

#include "boundedbuscall.h"
#include "boundedbusconnection.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

namespace {

// The look at the bus (handshake and Hello), the connection after it and
// the name request each get this long; a bus slower than that is looked at
// again later.
constexpr int kBusAnswerMs = BoundedBusCall::kLongestMs;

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
    // No flags: queued behind the owner, never replacing it.
    switch (BoundedBusCall::RequestName(bus, busName, 0, kBusAnswerMs)) {
    case BoundedBusCall::PrimaryOwner:
    case BoundedBusCall::AlreadyOwner:
        return BusJoiner::Result::Owned;
    case BoundedBusCall::InQueue:
        return BusJoiner::Result::Queued;
    case BoundedBusCall::Exists:
    case BoundedBusCall::NoAnswer:
        break;
    }
    return BusJoiner::Result::Failed;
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
