#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

class QDBusMessage;

// One D-Bus signal, from any sender and object path, handed on only when its
// arguments have exactly the expected D-Bus signature. Any process on the
// session bus can send anything under a known name; a message with other
// types, or with fewer or more arguments, is dropped with one debug line
// instead of being converted (which aborts the process for containers).
class StrictBusSignal : public QObject
{
    Q_OBJECT
public:
    // Receives the arguments, already of the expected types.
    using Handler = std::function<void(const QVariantList& arguments)>;

    // Subscribes; the subscription ends when `owner` is destroyed. False when
    // the bus refused the subscription.
    static bool Listen(QDBusConnection bus, const QString& interface, const QString& member,
                       const QString& signature, QObject* owner, Handler handler);
    // The same on the connection the process speaks on, listening again on
    // each connection it moves to (SessionConnection) and no longer on the
    // one it left.
    static void ListenOnSession(const QString& interface, const QString& member, const QString& signature,
                                QObject* owner, const Handler& handler);

private:
    StrictBusSignal(const QString& signature, Handler handler, QObject* owner);
    static bool Subscribe(QDBusConnection bus, const QString& interface, const QString& member,
                          StrictBusSignal* listener);

private slots:
    void OnMessage(const QDBusMessage& message);

private:
    QString m_signature;
    Handler m_handler;
};
