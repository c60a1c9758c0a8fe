#pragma once

#include <QByteArray>
#include <QHostInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "serverrequest.h"
#include "wordliblistinfo.h"

#include <functional>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class TempFileLock;

// One image sent with a feedback: the file at `path`, streamed, or, when the
// path is empty, `data` (a pasted bitmap has no file).
struct FeedbackAttachment {
    QString fileName;   // the name the server is given
    QString path;
    QByteArray data;
};

// What the system word-library detail question hands back.
struct SystemWordlibInfoStru {
    QString date;       // "date" as text
    QString name;
    int valid = 0;
    int dateValue = 0;  // "date" as a number (0 when it is none)
    QString id;
};

// The settings tool's client of the product server. Every operation blocks:
// it builds one request, sends it, waits in a local event loop of the calling
// thread until the reply has finished or its time has run out, and turns the
// outcome into one integer. Nothing is shared between operations, so an
// instance may be created and used on a worker thread.
//
// Result codes of the operations that read the reply envelope:
//   0     success; the out arguments hold the reply's fields
//   -1    the request could not be built, or the body is not JSON
//   -2    the certificate file is missing (nothing sent), or the envelope
//         lacks "code" or "message", or its "code" is no decimal text
//   -3    a body that was to be stored as it arrived could not be
//   666   the time limit ran out
//   other the reply's QNetworkReply::NetworkError (connection, TLS, HTTP
//         status), or the server's "code" as a number
class NetworkHandler : public QObject {
    Q_OBJECT

public:
    enum ResultCode {
        kSuccess = 0,
        kRequestNotBuilt = -1,
        kNotJson = -1,
        kNoCertificate = -2,
        kBadEnvelope = -2,
        kNotStored = -3,
        kTimedOut = 666,
    };
    // What the new-version check came to.
    enum VersionCheckResult {
        kVersionAnswerRead = 0,
        kVersionTimedOut = 1,
        kVersionNoAnswer = 2,
        kVersionNotJson = 3,
        kVersionNoResult = 4,
    };
    static const int kRequestTimeoutMs = 5000;
    static const int kStallTimeoutMs = 60000;

    // The tool's callers always pass no parent.
    explicit NetworkHandler(QObject* parent = nullptr);
    ~NetworkHandler() override;

    // The process-wide instance, created on the first call and never
    // destroyed. The first call must not race with another.
    static NetworkHandler* Instance();

    // ---- request building ----
    // The configured server address (scheme, host and port).
    bool GetRequesetHeader(QString& header);
    // A fresh request for `path` (starting with "/", may hold a query) on
    // the configured server, with the common parameters appended.
    bool GenerateRequest(QString path, QNetworkRequest& request);
    // TLS 1.2 or later with the peer verified. A non-empty `certPath` names
    // the DER CA certificates the server must chain to; false, and nothing
    // changed, when no such file exists. An empty path trusts the system
    // CAs and the product CA.
    bool SetSSlConfigToRequest(QNetworkRequest& request, const QString& certPath);

    // ---- the reply envelope ----
    // A reply with an HTTP error status is read too: its envelope's code is
    // the server's own answer. Only when the body is no envelope, or claims
    // a success the status denies, is the status's network error returned.
    int ParserRequestReply(QNetworkReply* reply, const QString& label, QJsonObject& result);
    int ParserRequestReplyStr(QNetworkReply* reply, const QString& label, QJsonValue& result);
    // The envelope rules on a body: `result` receives "result" only on a
    // success that carries one, and keeps its value otherwise.
    static int ParseEnvelope(const QByteArray& body, QJsonValue& result);

    // ---- queries ----
    // GET `path` with the common parameters, bounded by `timeoutMs`, and the
    // envelope read into `result`.
    int GetEnvelope(const QString& path, const QString& certPath, const QString& label,
                    QJsonObject& result, int timeoutMs = kRequestTimeoutMs);
    int GetEnvelopeValue(const QString& path, const QString& certPath, const QString& label,
                         QJsonValue& result, int timeoutMs = kRequestTimeoutMs);

    // ---- new-version check ----
    // The address of the version question, built from the installed
    // package information.
    static QString GetVersionCheckUrl();
    // `update` is only ever set to true; `version` only when the answer has one.
    int CheckNewVersion(bool& update, QString& version);

    bool canVisitWeb();

    // ---- form bodies ----
    using FormFields = QList<QPair<QString, QString>>;
    // "name=value&..." with every value percent-encoded (plain letters and
    // digits come out unchanged, so the server reads the same values).
    static QByteArray FormBody(const FormFields& fields);
    // The only form in which a password leaves the tool: the lower-case
    // hexadecimal MD5 of its UTF-8 bytes.
    static QString PasswordDigest(const QString& password);
    // The fields of a change of password, passwords as their digests.
    static FormFields ChangePasswordForm(const QString& loginId, const QString& oldPassword,
                                         const QString& newPassword);
    // Declares the request's body a form ("application/x-www-form-urlencoded").
    static void SetFormContentType(QNetworkRequest& request);
    // POSTs `body` as form data on `request` (which carries its URL and TLS
    // set-up) and waits as every operation does.
    int PostForm(QNetworkRequest request, const QByteArray& body, int timeoutMs,
                 const std::function<int(QNetworkReply*)>& read,
                 ServerRequest::HttpErrors httpErrors = ServerRequest::HttpErrors::AreNetworkErrors);

    // GETs `request` (which carries its URL, headers and TLS set-up) and
    // waits as every operation does.
    int GetRequest(const QNetworkRequest& request, int timeoutMs, const std::function<int(QNetworkReply*)>& read,
                   ServerRequest::HttpErrors httpErrors = ServerRequest::HttpErrors::AreNetworkErrors);

    // ---- further operations (TLS with the system CAs and the product CA) ----
    int ChangeUserPassword(const QString& loginId, const QString& oldPassword, const QString& newPassword);
    // 1 when the server has nothing newer; `addr` only set on "update" "true".
    int DownloadHighFrequencyWordlib(const QString& md5, const QString& name, QString& addr);
    int CheckSystemWordlib(const QString& md5, QString& id, QString& newMd5);
    int GetSystemWordlibVersionInfo(const QString& md5, SystemWordlibInfoStru& info);
    // Without a total time limit; a server that stops sending is still given up.
    int CheckCommonWordlib(const QString& md5, const QString& name, QString& addr);
    // Always asks with the time "-1"; `time` only receives the server's.
    int DownloadCutomPhraseFile(const QString& loginId, QString& time, bool& update, QString& addr);
    // Read by "code" alone: -2 body not JSON, -3 no usable "code".
    int UploadInputStatsCount(const QString& clientId, const QString& loginId, const QString& version,
                              const QString& date, int inputCount);
    // The whole reply body, no envelope read.
    int GetSysWordlibIncreInfo(const QString& md5, QString& body);
    // -1 and nothing sent when a file cannot be read.
    int UploadUserConfigFile(const QString& loginId, const QString& time, const QString& filePath);
    int UploadCustomPhraseFile(const QString& loginId, const QString& time, const QString& filePath);
    // The version, the client id as it is and the texts, then one part per
    // file. -1 and nothing sent when a file cannot be read.
    int UploadFeedbackInfo(const QString& version, const QString& clientId, const QString& loginId,
                           const QString& title, const QString& content, const QString& type,
                           const QStringList& filePaths);
    bool IsNetworkConnected();

    // ---- feedback (this client's operation and the feedback page's own) ----
    // The body of a feedback: `fields` as text parts in their order, then
    // one "attachList" part per attachment. Null when an attachment's file
    // cannot be read.
    static QHttpMultiPart* FeedbackBody(const FormFields& fields, const QList<FeedbackAttachment>& attachments);
    // Takes `body` (deleted on every path) and posts it to the feedback
    // address; `certPath` as for SetSSlConfigToRequest. The answer is read
    // by "code" alone: -2 body not JSON, -3 no usable "code".
    int PostFeedback(QHttpMultiPart* body, const QString& certPath);

    // ---- the user's own word library ----
    static const int kUploadTimeoutMs = 10000;
    // The address of the server's copy of the user's library.
    int DownloadCustomWordlib(const QString& loginId, const QString& clientId, QString& address);
    // Sends the library at `filePath`; -1 and nothing sent without a file or
    // a client id; kLibraryDamaged, kLibraryEmpty or kLibraryUnreadable and
    // nothing sent when it fails the validity test or cannot be read for it.
    // On 0 `md5` holds the digest the server reports.
    int UploadCustomWordlib(const QString& loginId, const QString& clientId, const QString& filePath,
                            QString& md5, int wordCount);
    static const int kLibraryDamaged = -8;
    static const int kLibraryEmpty = -9;     // a sound library without a word
    static const int kLibraryUnreadable = -10;
    // Fetches `url` (https only) into `dir` + "//" + name + ".tmp.tools" and
    // names both paths. The name is `fileName`, or for an address with a
    // query the one of the Content-Disposition header, else the address's
    // last segment; always reduced to one safe path component.
    // 0 fetched; -1 no https address, a network error or HTTP status not
    // 200; -2 the temporary file could not be written; -3 no usable name.
    int getTmpFile(const QString& url, const QString& fileName, const QString& dir, QString& targetPath,
                   QString& tmpPath);
    // The same, the download held by `held` (see TempFileLock) from its
    // creation until the caller lets go: an installer keeps it until the
    // file is in place and removed, so no sweep takes it meanwhile.
    int getTmpFile(const QString& url, const QString& fileName, const QString& dir, QString& targetPath,
                   QString& tmpPath, TempFileLock& held);
    // The server's copy installed as the user's library, or merged into it.
    // The work (library lock, checks, backup, merge tool) is
    // UserWordlibTransfer's, whose codes these return; they are defined
    // beside it, so a program that never installs a library does not carry
    // the word-library checks.
    int DownloadFileFromWeb(const QString& url, const QString& dir, QString& targetPath, const QString& fileName);
    int DownloadMergerFile(const QString& url, const QString& dir, QString& targetPath, const QString& fileName);

    // Declared by the interface, with nothing behind them: each returns 0.
    int UserAccountLogin(const QString& account, const QString& password);
    int UserPhoneLogin(const QString& phone, const QString& code);
    int RegisterUserAccount(const QString& account, const QString& password);
    int GetVerificationCode(const QString& phone);
    int DownloadUserConfigFile(const QString& loginId, QString& time, bool& update, QString& addr);
    int DownloadFullSysWordlib(const QString& md5, const QString& name, const QString& path);
    int get_profess_wordlib_list(QVector<WordlibListInfo>& list);

signals:
    void networkStatusResult(bool status);

public slots:
    void onLookupHost(QHostInfo hostInfo);

protected:
    // Sends `request` with GET and waits at most `timeoutMs`. Without a total
    // limit (0) the wait still ends when nothing arrives for kStallTimeoutMs:
    // the reply is aborted and its network error returned. Returns kTimedOut,
    // the reply's network error, or what `read` makes of the finished reply.
    // `send` issues the request (GET when not given). With `httpErrors`
    // AreReplies an answer with an HTTP error status goes to `read` as well.
    using SendFunction = std::function<QNetworkReply*(QNetworkAccessManager&, const QNetworkRequest&)>;
    using HttpErrors = ServerRequest::HttpErrors;
    int Exchange(const QNetworkRequest& request, int timeoutMs,
                 const std::function<int(QNetworkReply*)>& read, const SendFunction& send = {},
                 HttpErrors httpErrors = HttpErrors::AreNetworkErrors);

private:
    // Builds the request for `path`, gives it its TLS set-up and exchanges it.
    int SendGet(const QString& path, const QString& certPath, int timeoutMs,
                const std::function<int(QNetworkReply*)>& read, HttpErrors httpErrors = HttpErrors::AreNetworkErrors);
    // The further operations: `path` on the configured server, TLS with an
    // empty certificate path.
    int PostOperationForm(const QString& path, const FormFields& fields, int timeoutMs,
                          const std::function<int(QNetworkReply*)>& read,
                          HttpErrors httpErrors = HttpErrors::AreNetworkErrors);
    // Takes `multiPart` (deleted on every path). `certPath` as for
    // SetSSlConfigToRequest.
    int PostOperationMultipart(const QString& path, QHttpMultiPart* multiPart,
                               const std::function<int(QNetworkReply*)>& read,
                               const QString& certPath = QString(),
                               HttpErrors httpErrors = HttpErrors::AreNetworkErrors);
    // One of the user's files with the login id, the time and the system.
    int UploadUserFile(const QString& path, const QString& fileField, const QString& label,
                       const QString& loginId, const QString& time, const QString& filePath);
    // GET answered with an envelope whose "update" decides: 1 for "false",
    // else 0 with `onUpdate` run on the result when it is "true".
    int AskForUpdate(const QString& path, const QString& label, int timeoutMs,
                     const std::function<void(const QJsonObject&)>& onUpdate);

    bool m_reachable = false;
};
