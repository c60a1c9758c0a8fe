#include "replyreceiver.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

QAtomicInteger<qint64> g_sizeCap(0);

} // namespace

void ReplyReceiver::SetSizeCapForTesting(qint64 bytes)
{
    g_sizeCap.storeRelaxed(bytes > 0 ? bytes : 0);
}

QNetworkRequest ReplyReceiver::Unencoded(QNetworkRequest request)
{
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

ReplyReceiver::ReplyReceiver(QNetworkReply* reply, qint64 maxBytes, QIODevice* sink)
    : QObject(reply)
    , m_reply(reply)
    , m_sink(sink)
    , m_maxBytes(maxBytes)
{
    const qint64 cap = g_sizeCap.loadRelaxed();
    if (cap > 0 && m_maxBytes > cap)
        m_maxBytes = cap;
    // Without a sink the reader takes the body only once the reply has
    // finished, so its buffer must be able to hold all of it.
    if (m_sink)
        reply->setReadBufferSize(kReadBufferBytes);
    // The announced length is looked at as soon as the headers are there,
    // the received length with every piece (readyRead comes for each piece,
    // before the reply finishes, unlike the throttled progress signal).
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyReceiver::checkAnnounced);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyReceiver::drain);
    connect(reply, &QNetworkReply::finished, this, &ReplyReceiver::drain);
}

void ReplyReceiver::checkAnnounced()
{
    if (m_tooLarge || m_sinkFailed || m_encoded)
        return;
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        fail(m_encoded);
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_maxBytes)
        fail(m_tooLarge);
}

void ReplyReceiver::drain()
{
    if (m_tooLarge || m_sinkFailed || m_encoded || !m_reply->isOpen())
        return;
    if (!m_sink) {
        // The body stays in the reply for its reader.
        m_received = m_reply->bytesAvailable();
        if (m_received > m_maxBytes)
            fail(m_tooLarge);
        return;
    }
    char piece[16 * 1024];
    qint64 n;
    while ((n = m_reply->read(piece, sizeof piece)) > 0) {
        m_received += n;
        if (m_received > m_maxBytes) {
            fail(m_tooLarge);
            return;
        }
        if (m_sink->write(piece, n) != n) {
            fail(m_sinkFailed);
            return;
        }
        if (m_digest)
            m_digest->addData(piece, int(n));
    }
}

void ReplyReceiver::fail(bool& reason)
{
    reason = true;
    if (m_reply->isRunning())
        m_reply->abort();
}
