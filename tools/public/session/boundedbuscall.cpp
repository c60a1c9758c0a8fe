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

// The time-out the bus library is given for a call whose bound is kept
// here. The library times a call out with Qt's timers, coarse ones that
// fire up to 5 % early, and the "no reply" it then makes up looks like any
// other. Set past the bound by more than that, it can only come once the
// bound has passed: until then whatever arrives is the answer, and only
// the time measured here from the call decides that none came.
int pastTheBound(int boundMs)
{
    return boundMs + boundMs / 10 + 100;
}

// Waits until `pending` is answered or `timeoutMs` have passed since
// `clock` started; true when it was answered. An answer is looked for
// before the time is, so one that came in time is never missed. The
// answer is taken in by the bus library's own thread, so this waits
// without an event loop, as a blocking call does.
bool waitFor(const QDBusPendingCall& pending, const QElapsedTimer& clock, qint64 timeoutMs)
{
    unsigned long nap = 1;
    while (!pending.isFinished()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        QThread::msleep(qMin<unsigned long>(nap, (unsigned long)(left)));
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
    const QDBusPendingCall pending = bus.asyncCall(call, pastTheBound(bound));
    if (waitFor(pending, clock, bound))
        return pending.reply();
    const QDBusMessage silence =
        call.createErrorReply(QDBusError::NoReply, QStringLiteral("no answer within %1 ms").arg(bound));
    if (!bus.isConnected())
        return silence;
    if (!IsToTheBus(call)) {
        qWarning("bus call %s.%s to %s got no answer within %d ms: that peer is silent, the bus stays in use",
                 qPrintable(call.interface()), qPrintable(call.member()), qPrintable(call.service()), bound);
        return silence;
    }
    qWarning("bus call %s.%s got no answer within %d ms: that bus counts as not working",
             qPrintable(call.interface()), qPrintable(call.member()), bound);
    GiveUp(bus.name());
    return silence;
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
        bus.asyncCall(BusMethod(QStringLiteral("RequestName"), {name, flags}), pastTheBound(kAnswerAtAllMs));
    if (!waitFor(pending, clock, bound)) {
        qWarning("bus call RequestName for %s got no answer within %d ms: waiting up to %d ms in all for a bus "
                 "that may only be slow",
                 qPrintable(name), bound, kAnswerAtAllMs);
        if (waitFor(pending, clock, kAnswerAtAllMs) && pending.reply().type() == QDBusMessage::ReplyMessage)
            qWarning("the bus answered RequestName for %s after %lld ms: it is slow, not gone", qPrintable(name),
                     clock.elapsed());
    }
    if (!pending.isFinished()) {
        if (bus.isConnected()) {
            qWarning("bus call RequestName for %s got no answer within %d ms: that bus counts as not working",
                     qPrintable(name), kAnswerAtAllMs);
            GiveUp(bus.name());
        }
        return NoAnswer;
    }
    const QDBusMessage reply = pending.reply();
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
