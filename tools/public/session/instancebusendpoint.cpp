#include "instancebusendpoint.h"

#include "boundedbuscall.h"

#include <QDBusMessage>
#include <QDeadlineTimer>

#include <unistd.h>

namespace {

const char kPath[] = "/com/corvane/quillon/Instance";
const char kInterface[] = "com.corvane.quillon.Instance";
const char kMessage[] = "Message";

// The name has no owner (any more).
bool isNobodyThere(const QDBusMessage& reply)
{
    const QString error = reply.errorName();
    return error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

enum class Owner { ThisUser, Nobody, Unknown, NoBus };

// Who owns `busName`: a process of this user, nobody (or another user),
// the bus would not say, or the bus did not answer in time (and counts as
// not working now).
Owner ownerOf(QDBusConnection& bus, const QString& busName, const QDeadlineTimer& deadline)
{
    const QDBusMessage reply =
        BoundedBusCall::Call(bus, BoundedBusCall::BusMethod(QStringLiteral("GetConnectionUnixUser"), {busName}),
                             int(qMax<qint64>(1, deadline.remainingTime())));
    if (BoundedBusCall::IsGivenUp(bus.name()))
        return Owner::NoBus;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return isNobodyThere(reply) ? Owner::Nobody : Owner::Unknown;
    const bool thisUser = reply.arguments().size() == 1 && reply.arguments().at(0).toUInt() == ::geteuid();
    return thisUser ? Owner::ThisUser : Owner::Nobody;
}

} // namespace

InstanceBusEndpoint::InstanceBusEndpoint(QObject* parent)
    : QObject(parent)
{
}

bool InstanceBusEndpoint::registerOn(QDBusConnection bus)
{
    return bus.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportScriptableSlots);
}

void InstanceBusEndpoint::Message(const QString& text, qlonglong senderPid)
{
    emit messageReceived(text, senderPid);
}

InstanceChannel::Delivery InstanceBusEndpoint::send(QDBusConnection bus, const QString& busName,
                                                    const QString& message, int timeoutMs)
{
    const QDeadlineTimer deadline(qMax(timeoutMs, 1));
    if (!bus.isConnected())
        return InstanceChannel::Delivery::NotReached;
    switch (ownerOf(bus, busName, deadline)) {
    case Owner::ThisUser:
        break;
    case Owner::Nobody:
    case Owner::NoBus:
        return InstanceChannel::Delivery::NotReached;
    case Owner::Unknown:
        // The name was owned a moment ago; a bus too slow to say by whom
        // is no reason for a second instance.
        return InstanceChannel::Delivery::Unanswered;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(busName, QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QString::fromLatin1(kMessage));
    call << message << qlonglong(::getpid());
    const QDBusMessage reply = BoundedBusCall::Call(bus, call, int(qMax<qint64>(1, deadline.remainingTime())));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return InstanceChannel::Delivery::Acknowledged;
    // The owner went meanwhile; any other failure (no answer in time, an
    // owner that does not serve the object) is still a running instance.
    return isNobodyThere(reply) ? InstanceChannel::Delivery::NotReached : InstanceChannel::Delivery::Unanswered;
}
