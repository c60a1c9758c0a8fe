/*
 * Checks one reply's body against a byte limit and, when a sink is given, copies the body there
 * piece by piece. The receiver is a child of the reply, so it is deleted with it. downloadProgress
 * checks the announced and received lengths; readyRead and finished drain into the sink. Going
 * over the limit, or a short write to the sink, aborts the reply and sets a flag that stops all
 * later handling.
 */
#include "replyreceiver.h"

#include <QAtomicInteger>
#include <QIODevice>
#include <QNetworkReply>

namespace {

// A test cap on every byte limit; 0 means no cap.
QAtomicInteger<qint64> g_sizeCap(0);

} // namespace

void ReplyReceiver::SetSizeCapForTesting(qint64 bytes)
{
    g_sizeCap.storeRelaxed(bytes > 0 ? bytes : 0);
}

ReplyReceiver::ReplyReceiver(QNetworkReply* reply, qint64 maxBytes, QIODevice* sink)
    : QObject(reply)
    , m_reply(reply)
    , m_sink(sink)
    , m_maxBytes(maxBytes)
{
    const qint64 cap = g_sizeCap.loadRelaxed();
    // For example, a limit of 500 with a cap of 100 becomes 100, while a limit of 50 stays 50.
    if (cap > 0 && m_maxBytes > cap)
        m_maxBytes = cap;
    // The announced length is looked at as soon as it is known, the
    // received length with every piece.
    connect(reply, &QNetworkReply::downloadProgress, this, &ReplyReceiver::onProgress);
    if (m_sink) {
        connect(reply, &QNetworkReply::readyRead, this, &ReplyReceiver::drain);
        // Draining on finished as well writes any bytes still buffered when the reply ends.
        connect(reply, &QNetworkReply::finished, this, &ReplyReceiver::drain);
    }
}

void ReplyReceiver::onProgress(qint64 received, qint64 total)
{
    // After an abort, these flags keep later signals from acting again.
    if (m_tooLarge || m_sinkFailed)
        return;
    if (received > m_maxBytes || total > m_maxBytes) {
        m_tooLarge = true;
        abortReply();
    }
}

void ReplyReceiver::drain()
{
    if (!m_sink || m_tooLarge || m_sinkFailed)
        return;
    char piece[16 * 1024];
    qint64 n;
    while ((n = m_reply->read(piece, sizeof piece)) > 0) {
        m_received += n;
        // Counting the bytes actually read means the sink never receives more than m_maxBytes.
        if (m_received > m_maxBytes) {
            m_tooLarge = true;
            abortReply();
            return;
        }
        if (m_sink->write(piece, n) != n) {
            m_sinkFailed = true;
            abortReply();
            return;
        }
    }
}

void ReplyReceiver::abortReply()
{
    if (m_reply->isRunning())
        m_reply->abort();
}
