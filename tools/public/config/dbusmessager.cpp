#include "dbusmessager.h"

#include "boundedbuscall.h"
#include "sessionconnection.h"

#include <QDBusMessage>

namespace {
const char kPath[] = "/";
const char kPanelInterface[] = "com.corvane.candibar";
const char kPanelService[] = "com.corvane.quillon.velmar";

void sendPanelSignal(const QString& member, const QList<QVariant>& arguments)
{
    QDBusMessage message = QDBusMessage::createSignal(kPath, kPanelInterface, member);
    message.setArguments(arguments);
    SessionConnection::Bus().send(message);
}
}

void DbusMessager::SendMsgToCandibar(const QString& name, int value)
{
    sendPanelSignal(name, {value});
}

void DbusMessager::SendCandibarIntChange(QString key, int value)
{
    sendPanelSignal(QStringLiteral("candibar_config_int"), {key, value});
}

void DbusMessager::SendCandibarStrChange(QString key, QString value)
{
    sendPanelSignal(QStringLiteral("candibar_config_str"), {key, value});
}

void DbusMessager::SendCandibarFontSize(QString, int size)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPanelService, kPath, kPanelInterface,
                                                       QStringLiteral("ChangeCandiBarSize"));
    call << size;
    // Blocks until the panel answers, at most as long as any call on a bus;
    // an absent panel fails at once. A panel that owns its name and never
    // answers costs that bound and nothing more: the bus stays in use, and
    // every notice after this one goes out. The reply, an error included, is
    // of no use.
    BoundedBusCall::Call(SessionConnection::Bus(), call);
}
