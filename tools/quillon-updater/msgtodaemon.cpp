#include "msgtodaemon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>

bool MsgToDaemon::SendMsgToDaemon(const QString& msg)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.corvane.update"),
                                                     QStringLiteral("msgTodaemon"));
    signal << msg;
    const bool sent = QDBusConnection::sessionBus().send(signal);
    qDebug() << "sent message";
    return sent;
}
