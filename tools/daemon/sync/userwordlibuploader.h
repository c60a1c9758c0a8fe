#pragma once

#include <QAtomicInt>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

class QFile;
class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkRequest;

// A timer-driven uploader of the user word library: asks the engine to save
// it, compares its MD5 with the server's and uploads it when they differ. The
// daemon does not construct it (the user word-library task keeps the library
// in step); its flag isUesrwordlibDownload is read by the downloaders.
class UserWordlibUploader : public QObject
{
    Q_OBJECT
public:
    static bool isUesrwordlibDownload;

    explicit UserWordlibUploader(QObject* parent = nullptr);
    ~UserWordlibUploader() override;

    void Init();
    void SetUploadUserWorlibInterval();
    quint32 Interval() const { return m_interval; }
    void Start();
    bool IsAutoUploadUserWordlib();
    static QString GetUserWordlibPath();
    void WriteLogToFile(const QString& text);
    QString GetUploadUrl();
    QString GetUserWordlibMd5Url();
    bool GetUserWordlibMd5(QString& md5, QString& clientId);
    static bool AnalysisUwl(const QString& path, int& wordCount);
    void DoHttp();
    static bool ParseUploadFeedBack(const QByteArray& body);
    void UploadWordlib();
    bool IsWorking() const { return m_working.loadAcquire() != 0; }

    // The pause after "saveUserWordlib" (tests shorten it).
    void SetSaveWaitMs(int ms) { m_saveWaitMs = ms; }

signals:
    void Done();

public slots:
    // An upload that got its answer: the status line, the server's
    // feedback, the end of the cycle.
    void OnUploadDone(QNetworkReply* reply);
    void UploadError(QNetworkReply::NetworkError error_code);
    void OnTimeUp();
    void AfterSavedUserWordlib();
    int CompareLocalUserWordlibWithServer();

private:
    void StartTimer();
    void SetStatusWorking();
    void SetStatusUnWorking();
    void SetStatusUnWorkingAndNodownlod();
    void CloseUserWordlib();
    QNetworkReply* PostUpload(QNetworkAccessManager& manager, const QNetworkRequest& request);

    QNetworkAccessManager* m_manager = nullptr;
    QHttpMultiPart* m_multipart = nullptr;
    QFile* m_file = nullptr;
    QAtomicInt m_working;
    QTimer* m_timer = nullptr;
    QTimer m_saveWait;
    quint32 m_interval = 14400000;
    int m_wordCount = 0;
    QString m_loginId;    // nothing assigns these two; kept as the fields of the query
    QString m_clientId;
    int m_saveWaitMs = 1000;
    QString m_errorText;  // the failed upload reply's own error text
};
