#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

// The session bus connection this process speaks and listens on.
//
// Normally that is the process's default session bus connection, made
// once and bounded (BoundedBusConnection): not connected when that bus was
// given up on, at its connection or after a call on it got no answer
// (BoundedBusCall). The settings window outlives a restart of its bus (it
// holds what the user typed) and takes its place again on the bus that
// comes back, on a connection of its own; from then on every signal it
// sends and every signal it listens to goes through that connection. Whoever
// uses the bus asks Bus() each time it sends, and listens again on moved().
class SessionConnection : public QObject {
    Q_OBJECT
public:
    static SessionConnection* Instance();

    // The connection in use now. Safe from any thread.
    static QDBusConnection Bus();
    // Whether the process speaks on a bus at all by now; unlike Bus(), the
    // question never makes a connection.
    static bool InUse();

    // From now on the process speaks on the named connection (one made with
    // QDBusConnection::connectToBus). Emits moved() on the instance's thread.
    void moveTo(const QString& connectionName);

    // Something that lives on one connection: a subscription's receiver, a
    // proxy. Made with a parent, usually `owner`.
    using Maker = std::function<QObject*(const QDBusConnection& bus)>;
    // Makes it for the connection in use, and again, on `owner`'s thread,
    // for each connection the process moves to while `owner` lives. The one
    // made for the connection left is deleted first, and with it its
    // subscriptions there: nothing is heard twice after a move.
    static void Follow(QObject* owner, const Maker& make);

signals:
    // The connection changed: listeners connect again on Bus().
    void moved();

private:
    SessionConnection() = default;

    mutable QMutex m_mutex;
    // Empty: the default session bus connection.
    QString m_connectionName;
    // The named connection itself, kept: finding one by name waits for
    // whatever connection the process is making meanwhile.
    QDBusConnection m_connection{QString()};
};
