/*
 * Builds the one-string status signal and hands it to the shared session connection; the result
 * says only whether the bus took it, not whether anyone received it.
 */
#include "msgtodaemon.h"

#include "sessionconnection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>

bool MsgToDaemon::SendMsgToDaemon(const QString& msg)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.corvane.update"),
                                                     QStringLiteral("msgTodaemon"));
    signal << msg;
    const bool sent = SessionConnection::Bus().send(signal);
    qDebug() << "sent message";
    return sent;
}
