#include "boundedbuscall.h"

#include <QDBusError>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

namespace {

const char kBusService[] = "org.freedesktop.DBus";
const char kBusPath[] = "/org/freedesktop/DBus";
const char kBusInterface[] = "org.freedesktop.DBus";

// The connections given up on; a few names per bus that stopped answering.
QMutex& givenUpMutex()
{
    static QMutex* mutex = new QMutex;
    return *mutex;
}

QSet<QString>& givenUpNames()
{
    static QSet<QString>* names = new QSet<QString>;
    return *names;
}

// Whether `reply` says that no answer came within the bound: the bus
// library's own time-out, which fires with Qt's timers (coarse ones, up to
// 5 % early). The same error when the peer went away without answering
// comes at once.
bool ranOut(const QDBusMessage& reply, qint64 elapsedMs, int timeoutMs)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QString error = reply.errorName();
    const bool noReply = error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || error == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || error == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
    return noReply && elapsedMs >= timeoutMs - timeoutMs / 20;
}

// Waits up to `timeoutMs` for `pending` to be answered; true when it was.
// The answer is taken in by the bus library's own thread, so this waits
// without an event loop, as a blocking call does.
bool waitFor(const QDBusPendingCall& pending, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    unsigned long nap = 1;
    while (!pending.isFinished()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(nap);
        nap = qMin<unsigned long>(nap * 2, 10);
    }
    return true;
}

} // namespace

const char BoundedBusCall::kSessionBusName[] = "qt_default_session_bus";

QDBusMessage BoundedBusCall::Call(QDBusConnection bus, const QDBusMessage& call, int timeoutMs)
{
    if (IsGivenUp(bus.name()))
        return call.createErrorReply(QDBusError::Disconnected, QStringLiteral("that bus stopped answering calls"));
    const int bound = qBound(1, timeoutMs, kLongestMs);
    QElapsedTimer clock;
    clock.start();
    const QDBusMessage reply = bus.call(call, QDBus::Block, bound);
    if (!bus.isConnected() || !ranOut(reply, clock.elapsed(), bound))
        return reply;
    if (!IsToTheBus(call)) {
        qWarning("bus call %s.%s to %s got no answer within %d ms: that peer is silent, the bus stays in use",
                 qPrintable(call.interface()), qPrintable(call.member()), qPrintable(call.service()), bound);
        return reply;
    }
    qWarning("bus call %s.%s got no answer within %d ms: that bus counts as not working",
             qPrintable(call.interface()), qPrintable(call.member()), bound);
    GiveUp(bus.name());
    return reply;
}

QDBusMessage BoundedBusCall::BusMethod(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kBusService),
                                                          QString::fromLatin1(kBusPath),
                                                          QString::fromLatin1(kBusInterface), method);
    message.setArguments(arguments);
    return message;
}

bool BoundedBusCall::IsToTheBus(const QDBusMessage& call)
{
    return call.service() == QLatin1String(kBusService);
}

BoundedBusCall::NameAnswer BoundedBusCall::RequestName(QDBusConnection bus, const QString& name, uint flags,
                                                       int timeoutMs)
{
    if (IsGivenUp(bus.name()) || !bus.isConnected())
        return NoAnswer;
    const int bound = qBound(1, timeoutMs, kLongestMs);
    QElapsedTimer clock;
    clock.start();
    // Sent once and waited for: asked again, the bus would answer the
    // second request only after the first.
    const QDBusPendingCall pending =
        bus.asyncCall(BusMethod(QStringLiteral("RequestName"), {name, flags}), kAnswerAtAllMs);
    if (!waitFor(pending, bound)) {
        qWarning("bus call RequestName for %s got no answer within %d ms: waiting up to %d ms in all for a bus "
                 "that may only be slow",
                 qPrintable(name), bound, kAnswerAtAllMs);
        waitFor(pending, kAnswerAtAllMs - int(clock.elapsed()));
        if (pending.isFinished() && !ranOut(pending.reply(), clock.elapsed(), kAnswerAtAllMs))
            qWarning("the bus answered RequestName for %s after %lld ms: it is slow, not gone", qPrintable(name),
                     clock.elapsed());
    }
    const QDBusMessage reply = pending.isFinished() ? pending.reply() : QDBusMessage();
    if (bus.isConnected() && (!pending.isFinished() || ranOut(reply, clock.elapsed(), kAnswerAtAllMs))) {
        qWarning("bus call RequestName for %s got no answer within %d ms: that bus counts as not working",
                 qPrintable(name), kAnswerAtAllMs);
        GiveUp(bus.name());
        return NoAnswer;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return NoAnswer;
    const uint answer = reply.arguments().at(0).toUInt();
    return answer >= PrimaryOwner && answer <= AlreadyOwner ? NameAnswer(answer) : NoAnswer;
}

void BoundedBusCall::GiveUp(const QString& connectionName)
{
    {
        QMutexLocker lock(&givenUpMutex());
        if (connectionName.isEmpty() || givenUpNames().contains(connectionName))
            return;
        givenUpNames().insert(connectionName);
    }
    emit Notifier()->givenUp(connectionName);
}

bool BoundedBusCall::IsGivenUp(const QString& connectionName)
{
    QMutexLocker lock(&givenUpMutex());
    return givenUpNames().contains(connectionName);
}

BoundedBusCall* BoundedBusCall::Notifier()
{
    static BoundedBusCall* notifier = new BoundedBusCall;
    return notifier;
}
