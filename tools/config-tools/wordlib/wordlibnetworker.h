#pragma once

#include "networkhandler.h"
#include "wordlibinfo.h"

#include <QFuture>
#include <QJsonValueRef>
#include <QPointer>

#include <memory>
#include <vector>

class AtomicFile;
class QNetworkAccessManager;
class QNetworkReply;
class QReplyTimeout;
class ReplyReceiver;
class WorkDir;

// The word-library page's client of the product server: the list of
// libraries the server offers ("/manuapi/v1/dict/dictlist"), the download of
// one library at a time into the work directory, checked against the list's
// MD5, and the deletion of the logged-in user's library copy on the server
// ("/manuapi/v1/dict/customDelete"). Built on the settings tool's server
// client for request building, TLS and the bounded wait.
class WordlibNetworker : public NetworkHandler {
    Q_OBJECT

public:
    // Results of GetWordlibInfoFromServer.
    enum ListResult {
        kListFetched = 0,
        kListTimedOut = 1,
        kListNoStatus = 2,
        kListBadStatus = 3,
        kListNotJson = 4,
    };
    static const int kListTimeoutMs = 5000;
    // Why the last download failed.
    enum DownloadFailure {
        kDownloadSucceeded = 0,
        kDownloadNoServer,     // no answer with an HTTP status (connection, name, TLS)
        kDownloadTimedOut,
        kDownloadBadStatus,    // an HTTP status other than 200
        kDownloadUnreadable,   // an answer beyond any real library
        kDownloadMd5Mismatch,
        kDownloadNotWritable,  // the work directory does not take the file
        kDownloadBadAddress,   // the list names no https address
    };

    explicit WordlibNetworker(QObject* parent = nullptr);
    ~WordlibNetworker() override;

    void Init();

    // One list request and parse, blocking the calling thread (the page
    // runs it on the global thread pool). One of ListResult.
    int GetWordlibInfoFromServer();
    // The list of the last successful parse, keyed by file name. Read only
    // after GetWordlibInfoFromServer has returned.
    WordlibList GetWordlibInfo() const;
    // The HTTP status of the last list answer; 0 when none came.
    int LastListHttpStatus() const;

    // Parses a list reply into the server list; false when the body is no
    // JSON document (the list is then empty).
    bool PhraseJsonInfo(const QByteArray& body);
    // One element of the list; false when it is dropped.
    bool FillDataToWordlibInfoEntity(tagWORDLIB_INFO& info, QJsonValueRef value);
    // The library file name a server name stands for: ".uwl" appended
    // unless present; empty when it cannot safely name one file in the
    // work and cloud folders.
    static QString SafeLibraryFileName(const QString& serverName);

    // Starts the download of `info`; WordlibDownloadDone follows exactly
    // once. The next download may start only after it.
    void DownloadWordlib(const tagWORDLIB_INFO& info);
    // Where a finished download lies: the work directory + file name.
    static QString DownloadedFilePath(const QString& fileName);
    // Whether the file at `path` (by default where the current download
    // lies) has the MD5 the list names for the current download; an
    // unreadable file never has. The digests are logged.
    bool VerifyMD5(const QString& path = QString()) const;
    // Why the download that ended last failed (kDownloadSucceeded when it
    // did not), and the HTTP status of its answer (0 when none came).
    DownloadFailure LastDownloadFailure() const { return m_downloadFailure; }
    int LastDownloadHttpStatus() const { return m_downloadHttpStatus; }
    // For kDownloadNotWritable: what the work directory would not take, in
    // the user's words with the folder or file concerned; empty otherwise.
    QString LastDownloadWriteReason() const { return m_downloadWriteReason; }

    // Asks the server to delete the user's library copy; nothing waits for
    // the answer. It is read, bounded in size and time, and logged;
    // ClearUserWordlibDone follows exactly once.
    void ClearUserWordlib(const QString& loginId);
    // The whole wait for the delete's answer.
    static const int kClearTimeoutMs = 60000;
    // Whether a delete asked for is still waiting for its answer (at most
    // kClearTimeoutMs). Polled by whoever waits: waiting on a future that
    // has not started yet would run it on the waiting thread, whose events
    // its network wait would then handle.
    bool IsClearingUserWordlib() const;

signals:
    void GetWordlibInfoDone();
    // 0: the file is in the work directory and its MD5 matches the list;
    // 1: the download failed.
    void WordlibDownloadDone(int code);
    // Whether the server said it deleted the user's library copy; false for
    // an answer that failed, was too large or too slow.
    void ClearUserWordlibDone(bool deleted);

public slots:
    // Completes the current download; any other reply is not its business.
    void OnDownloadWordlibDone(QNetworkReply* reply);

private:
    void SendSignal(int code);
    void SendSignalLater(int code);
    void Fail(DownloadFailure failure, bool later = false);
    void FailUnwritable(const WorkDir& work, bool later);
    void FailUnwritable(const AtomicFile& file, bool later = false);
    DownloadFailure FailureOf(QNetworkReply* reply, int httpStatus) const;
    void SetDownloadSsl(QNetworkRequest& request);
    static bool ClearAnswered(QNetworkReply* reply, const ReplyReceiver& receiver, const QReplyTimeout& timeout);
    // Sends the delete and waits for its answer on the calling thread.
    static bool SendDelete(const QNetworkRequest& request, const QByteArray& body);

    tagWORDLIB_INFO m_currentDownload;
    WordlibList m_serverList;
    int m_listHttpStatus = 0;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_downloadReply;
    QPointer<QReplyTimeout> m_downloadTimeout;
    QPointer<ReplyReceiver> m_downloadReceiver;
    DownloadFailure m_downloadFailure = kDownloadSucceeded;
    int m_downloadHttpStatus = 0;
    QString m_downloadWriteReason;
    std::unique_ptr<AtomicFile> m_downloadFile;   // where the running download goes
    std::vector<QFuture<bool>> m_clears;          // the deletes asked for, on the pool
};
