#pragma once

#include <QObject>
#include <QtGlobal>

class QCryptographicHash;
class QIODevice;
class QNetworkReply;
class QNetworkRequest;

// Bounds the body of one network reply while it arrives. Created right
// after the request is issued, as a child of the reply. Without a sink the
// body stays in the reply for the reader, but never beyond `maxBytes`; with
// a sink every piece is written there as soon as it arrives, so a download
// is never held whole. A body that announces or reaches more than
// `maxBytes`, or a piece the sink does not take, aborts the reply: it then
// ends as cancelled, and isTooLarge() / sinkFailed() say why.
//
// With a sink the reply buffers at most kReadBufferBytes: the network
// thread waits for the sink rather than piling the body up in memory when
// the sink (a disk, a busy GUI thread) is slower than the network. The
// memory a download costs is then the same for any body size.
//
// Bodies are received as sent, never decoded: a request that does not ask
// for an encoding itself gets "gzip, deflate" added by Qt, which then
// inflates what arrives before anyone can count or store it (a few
// megabytes of gzip become gigabytes, piled up in memory). Every request
// goes out through Unencoded(), and a reply that comes encoded all the same
// is refused (isEncoded()): its bytes are not the file it stands for, and
// what is counted against the limit is always what is stored.
class ReplyReceiver : public QObject
{
    Q_OBJECT
public:
    static const qint64 kReadBufferBytes = 1024 * 1024;

    // `request` asking for the body as it is ("Accept-Encoding: identity"),
    // which also keeps Qt from decoding it.
    static QNetworkRequest Unencoded(QNetworkRequest request);

    ReplyReceiver(QNetworkReply* reply, qint64 maxBytes, QIODevice* sink = nullptr);

    // Every piece the sink took is added to `digest` as well (for a body
    // that is judged by its digest and then thrown away).
    void setDigest(QCryptographicHash* digest) { m_digest = digest; }

    // Tests lower every size limit to at most `bytes`; 0 lifts the cap.
    // Not used by the programs.
    static void SetSizeCapForTesting(qint64 bytes);

    bool isTooLarge() const { return m_tooLarge; }
    bool sinkFailed() const { return m_sinkFailed; }
    // The reply named a content encoding other than "identity".
    bool isEncoded() const { return m_encoded; }
    qint64 received() const { return m_received; }

    // Hands what is still buffered in the reply to the sink. Runs by itself
    // when the reply finishes (before handlers connected later).
    void drain();

private:
    void checkAnnounced();
    void fail(bool& reason);

    QNetworkReply* m_reply;
    QIODevice* m_sink;
    QCryptographicHash* m_digest = nullptr;
    qint64 m_maxBytes;
    qint64 m_received = 0;
    bool m_tooLarge = false;
    bool m_sinkFailed = false;
    bool m_encoded = false;
};
