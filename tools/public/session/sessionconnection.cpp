/*
 * Keeps, under a mutex, which session bus connection the process speaks on: the bounded default
 * one while no name is set, else a named connection kept by value. moveTo switches the name and
 * emits moved(), and Follow remakes an owner's bus objects on each move. Once the named connection
 * is given up on, Bus() gives an unconnected connection and InUse() gives false.
 */
#include "sessionconnection.h"

#include "boundedbuscall.h"
#include "boundedbusconnection.h"

#include <QMutexLocker>
#include <QPointer>

#include <memory>

SessionConnection* SessionConnection::Instance()
{
    // Made on first use and never deleted, so it lasts until the process ends.
    static SessionConnection* instance = new SessionConnection;
    return instance;
}

QDBusConnection SessionConnection::Bus()
{
    SessionConnection* self = Instance();
    QMutexLocker lock(&self->m_mutex);
    if (self->m_connectionName.isEmpty()) {
        // Released before asking for the default connection, which may be made here, so a slow
        // connect does not block other threads.
        lock.unlock();
        return BoundedBusConnection::SessionBus();
    }
    // A bus that stopped answering is spoken on no more.
    if (BoundedBusCall::IsGivenUp(self->m_connectionName))
        return QDBusConnection(QString());
    return self->m_connection;
}

bool SessionConnection::InUse()
{
    SessionConnection* self = Instance();
    {
        QMutexLocker lock(&self->m_mutex);
        if (!self->m_connectionName.isEmpty())
            return !BoundedBusCall::IsGivenUp(self->m_connectionName);
    }
    return BoundedBusConnection::SessionBusMade();
}

void SessionConnection::moveTo(const QString& connectionName)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_connectionName == connectionName)
            return;
        m_connectionName = connectionName;
        m_connection = QDBusConnection(connectionName);
    }
    // Emitted after the mutex is released, so a slot that calls Bus() does not lock it again.
    emit moved();
}

void SessionConnection::Follow(QObject* owner, const Maker& make)
{
    // Shared by the slot's copies; a guard, as the owner may delete its children first.
    auto made = std::make_shared<QPointer<QObject>>(make(Bus()));
    // With `owner` as context, the slot runs on its thread and is dropped when it is destroyed.
    connect(Instance(), &SessionConnection::moved, owner, [made, make] {
        delete made->data();
        *made = make(Bus());
    });
}
