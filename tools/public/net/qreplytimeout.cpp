#include "qreplytimeout.h"

#include <QNetworkReply>
#include <QTimer>

QReplyTimeout::QReplyTimeout(QNetworkReply* reply, int timeout)
    : QObject(reply)
{
    // A reply that is already finished cannot run late; arming a timer for
    // it would only fire into nothing.
    if (reply && reply->isRunning())
        QTimer::singleShot(timeout, this, &QReplyTimeout::onTimeout);
}

void QReplyTimeout::onTimeout()
{
    auto* reply = qobject_cast<QNetworkReply*>(parent());
    if (!reply || !reply->isRunning())
        return;
    // The flag is set before the abort because abort() emits finished()
    // synchronously, and a handler of finished() must already see that the
    // reply ran out of time.
    m_timedOut = true;
    reply->abort();
    reply->deleteLater();
    emit timeout();
}
