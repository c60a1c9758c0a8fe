#pragma once

#include "serverrequest.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AtomicFile;
class QNetworkAccessManager;
class ReplyReceiver;

// Base of the single-file word-library downloaders: ask the server where the
// current library is, download it, and when it is a valid library put it in
// place of the user's file (the previous one kept as ".bak") and tell the
// engine ("loadWordlib"). Subclasses name the query and the file. The daemon
// constructs the cloud downloader but never starts it.
//
// The library is only ever replaced in one step by a checked copy; every
// request is bounded in time, and a library streams to its file as it
// arrives, never held in memory whole.
class WordlibDownloader : public QObject
{
    Q_OBJECT
public:
    static const int kQueryTimeoutMs = 20000;
    static const int kDownloadTimeoutMs = 10 * 60 * 1000;
    static const int kToolTimeoutMs = 5 * 60 * 1000;

    explicit WordlibDownloader(QObject* parent = nullptr);
    ~WordlibDownloader() override;

    virtual QString GetRequestUrl() = 0;
    virtual bool ParseQueryPathReply(const QByteArray& reply, QString& path);
    virtual QString GetWordlibName() = 0;
    virtual bool IsAutoSynchronize();
    virtual QString GetWordlibSavePath();
    virtual void DoDownload(const QString& url);

    void Init();
    void Start();
    void QueryWordlibPath();

    QString GetWordlibMd5();
    bool IsWordlibValid(const QString& path);
    bool RestoreUserWordlib();
    void SaveWordlibVersion(const QString& key, const QString& value);

    void SetStatusWorking();
    void SetStatisUnworking();
    bool IsWorking() const { return m_working; }

    // The user's library, its download in progress and its backup.
    QString LibraryPath();
    QString TempPath() { return LibraryPath() + QStringLiteral(".tmp"); }
    QString BackupPath() { return LibraryPath() + QStringLiteral(".bak"); }
    QString InstalledPath();

    // The word-library tool that validation runs (default: the installed one).
    void SetWordlibToolPath(const QString& path) { m_wordlibTool = path; }

signals:
    void IncreatementDownloadDone(int is_success);
    void QueryCompleteUpdateDone(QNetworkReply* reply);
    void UserWordLibDownloadDone();

public slots:
    void OnQueryWordlibPathDone(QNetworkReply* reply);
    virtual void OnDownloadWordlibDone(QNetworkReply* reply);
    virtual void IncreatementDownloadFinished(int is_success);
    virtual void OnQueryCompleteUpdateFinished(QNetworkReply* reply);
    void OnHttpError(QNetworkReply::NetworkError error);

protected:
    // What validation can tell: a tool that cannot run decides nothing.
    enum class Validity { Valid, Invalid, Undecided };
    Validity CheckWordlib(const QString& path);
    // Sends a GET bounded by `timeoutMs` and `maxBytes`, its reply handed to
    // `slot`; with a `sink` the body goes there as it arrives.
    QNetworkReply* Get(const QString& url, int timeoutMs, void (WordlibDownloader::*slot)(QNetworkReply*),
                       qint64 maxBytes = ServerRequest::kEnvelopeBytes, QIODevice* sink = nullptr);
    // Drops what the running download has written.
    void DiscardDownload();
    // The MD5 the next download must have ("" when the server named none).
    void SetExpectedMd5(const QString& md5) { m_expectedMd5 = md5; }

    QNetworkAccessManager* m_manager = nullptr;

private:
    // The library download's file (it becomes TempPath()) and the receiver
    // that fills it.
    std::unique_ptr<AtomicFile> m_download;
    QPointer<ReplyReceiver> m_receiver;
    bool m_working = false;
    QString m_expectedMd5;
    QString m_wordlibTool;
};
