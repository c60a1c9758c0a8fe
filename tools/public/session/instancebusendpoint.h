#pragma once

#include "instancechannel.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Where later starts reach an instance that owns its name on the session
// bus: an object on the connection that holds the name. The bus carries the
// message, so a later start finds the instance whatever its environment
// (another runtime directory, another home), and a stopped instance gets the
// message queued by the bus and reads it when it runs again.
//
// Only this user's processes are on this user's session bus; the sender
// still checks that the name's owner runs as this user.
class InstanceBusEndpoint : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.corvane.quillon.Instance")
public:
    explicit InstanceBusEndpoint(QObject* parent = nullptr);

    // Serves on `bus` (again, after a move to another connection).
    bool registerOn(QDBusConnection bus);

    // Hands `message` to the owner of `busName` on `bus` and waits at most
    // `timeoutMs` for its answer.
    static InstanceChannel::Delivery send(QDBusConnection bus, const QString& busName, const QString& message,
                                          int timeoutMs);

public slots:
    // `senderPid`: the sender's own word, for the log only.
    Q_SCRIPTABLE void Message(const QString& text, qlonglong senderPid);

signals:
    void messageReceived(const QString& message, qint64 senderPid);
};
