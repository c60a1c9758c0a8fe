#pragma once

#include <QObject>

class QNetworkReply;

// Bounds the whole transfer of one network reply. Created right after the
// request is issued, as a child of the reply, so it goes away with it. When
// the time runs out while the reply is still running, the reply is aborted
// and scheduled for deletion, and the waiting code learns through
// isTimeout() that the failure was the time-out and not a network error.
class QReplyTimeout : public QObject
{
    Q_OBJECT
public:
    QReplyTimeout(QNetworkReply* reply, int timeout);

    bool isTimeout() const { return m_timedOut; }

signals:
    void timeout();

private slots:
    void onTimeout();

private:
    bool m_timedOut = false;
};
