#pragma once

#include <QObject>
#include <QtGlobal>

class QCryptographicHash;
class QIODevice;
class QNetworkReply;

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
class ReplyReceiver : public QObject
{
    Q_OBJECT
public:
    static const qint64 kReadBufferBytes = 1024 * 1024;

    ReplyReceiver(QNetworkReply* reply, qint64 maxBytes, QIODevice* sink = nullptr);

    // Every piece the sink took is added to `digest` as well (for a body
    // that is judged by its digest and then thrown away).
    void setDigest(QCryptographicHash* digest) { m_digest = digest; }

    // Tests lower every size limit to at most `bytes`; 0 lifts the cap.
    // Not used by the programs.
    static void SetSizeCapForTesting(qint64 bytes);

    bool isTooLarge() const { return m_tooLarge; }
    bool sinkFailed() const { return m_sinkFailed; }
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
};
