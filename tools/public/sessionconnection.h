#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QString>

// The session bus connection this process speaks and listens on.
//
// Normally that is the process's default session bus connection. The
// settings window outlives a restart of its bus (it holds what the user
// typed) and takes its place again on the bus that comes back, on a
// connection of its own; from then on every signal it sends and every
// signal it listens to goes through that connection. Whoever uses the bus
// asks Bus() each time it sends, and listens again on moved().
class SessionConnection : public QObject {
    Q_OBJECT
public:
    static SessionConnection* Instance();

    // The connection in use now. Safe from any thread.
    static QDBusConnection Bus();

    // From now on the process speaks on the named connection (one made with
    // QDBusConnection::connectToBus). Emits moved() on the instance's thread.
    void moveTo(const QString& connectionName);

signals:
    // The connection changed: listeners connect again on Bus().
    void moved();

private:
    SessionConnection() = default;

    mutable QMutex m_mutex;
    // Empty: the default session bus connection.
    QString m_connectionName;
};
