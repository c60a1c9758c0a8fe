/*
 * Holds the name of the connection in use behind a mutex, so Bus() may read it on any thread while
 * moveTo() replaces it; moved() is emitted only on a real change, after the lock is released.
 */
#include "sessionconnection.h"

#include <QMutexLocker>

SessionConnection* SessionConnection::Instance()
{
    static SessionConnection* instance = new SessionConnection;
    return instance;
}

QDBusConnection SessionConnection::Bus()
{
    SessionConnection* self = Instance();
    QMutexLocker lock(&self->m_mutex);
    return self->m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(self->m_connectionName);
}

void SessionConnection::moveTo(const QString& connectionName)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_connectionName == connectionName)
            return;
        m_connectionName = connectionName;
    }
    emit moved();
}
