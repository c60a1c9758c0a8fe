#pragma once

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class AtomicFile;
class QNetworkAccessManager;
class ReplyReceiver;


// Fetches one package over HTTPS into a file. The body streams, as it
// arrives and through a bounded read buffer (ReplyReceiver), into a
// temporary file beside the target, which replaces the target only when the
// whole body has arrived with an HTTP 2xx status: an interrupted or refused
// download never leaves a partial package under the package's name, and a
// download costs the same memory whatever the body's size. A download that
// receives nothing for the stall time (60 s), or more than any package
// brings, is aborted. Addresses that are not https are refused.
class PackageDownloader : public QObject {
    Q_OBJECT

public:
    enum Result {
        Stored = 0,
        NotHttps,        // nothing sent
        NoResponse,      // no HTTP answer: connection, TLS, stall, size limit or abort
        HttpError,       // an HTTP status other than 2xx; nothing stored
        WriteFailed,     // the package file could not be written
    };
    static constexpr int kStallTimeoutMs = 60000;

    explicit PackageDownloader(QObject* parent = nullptr);
    ~PackageDownloader() override;

    void SetStallTimeoutMs(int ms) { m_stallMs = ms; }
    // The most a body may bring (default: ServerRequest::kPackageBytes),
    // counted as it arrives, whether a length was announced or not.
    void SetMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    void SetSslConfiguration(const QSslConfiguration& config) { m_ssl = config; }
    // The product CA and the system's CAs (for content networks), peer
    // verified, TLS 1.2 or later. What arrives is checked by its MD5.
    static QSslConfiguration DefaultSslConfiguration();

    // Starts fetching `url` into `targetPath`. False (and no finished())
    // when the address is not https, the target is empty or cannot be
    // written beside, or a download is still running.
    bool Start(const QUrl& url, const QString& targetPath);
    void Abort();
    bool IsRunning() const { return m_reply != nullptr; }

    // How the last download ended; valid from its finished() on.
    Result LastResult() const { return m_result; }
    int HttpStatus() const { return m_status; }
    // Lower-case hexadecimal MD5 of the body the last download received,
    // whatever its status (an error answer's body is never stored, but it
    // can still be told from the package); "" while nothing has arrived
    // or when no whole HTTP answer came.
    QString BodyMd5() const { return m_bodyMd5; }
    // Whether the last stored download took the place of a file that was
    // already at the target.
    bool ReplacedFile() const { return m_replacedFile; }
    QString ErrorString() const { return m_error; }

signals:
    void progress(qint64 received, qint64 total);
    // The download's reply has ended and LastResult() tells how; the reply
    // is deleted once control returns to the event loop.
    void finished(QNetworkReply* reply);

private:
    void OnFinished();
    Result Conclude(QNetworkReply* reply);
    Result Store();
    bool StatusIsSuccess() const;

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<ReplyReceiver> m_receiver;
    std::unique_ptr<AtomicFile> m_file;
    // Unset: DefaultSslConfiguration() when a download starts.
    std::optional<QSslConfiguration> m_ssl;
    QString m_target;
    QString m_error;
    QCryptographicHash m_bodyHash{QCryptographicHash::Md5};
    QString m_bodyMd5;
    int m_stallMs = kStallTimeoutMs;
    qint64 m_maxBytes;
    int m_status = 0;
    Result m_result = NoResponse;
    bool m_replacedFile = false;
};
