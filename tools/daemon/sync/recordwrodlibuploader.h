#pragma once

#include <QAtomicInt>
#include <QNetworkReply>
#include <QObject>
#include <QStringList>

class DateHelper;
class QNetworkAccessManager;
class QTimer;

// Uploads the input engine's daily input records ("wordlib/record/YYYYMMDD.uwl")
// and deletes each once the server took it; records older than five days and
// files whose names are no dates are deleted without upload, today's record is
// left alone. Lives on the daemon's main thread; the first pass runs in the
// constructor.
//
// Each upload is bounded in time (a server that never answers cannot hold the
// daemon's start), a record that cannot be read is kept for a later pass
// rather than sent empty and deleted, and only plain record names go into the
// form header.
class RecordWrodlibUploader : public QObject
{
    Q_OBJECT
public:
    // The longest wait for one upload's reply.
    static const int kUploadTimeoutMs = 60000;

    explicit RecordWrodlibUploader(QObject* parent = nullptr);
    ~RecordWrodlibUploader() override;

    void Init();
    void SetUploadInterval();
    int Interval() const { return m_interval; }
    // Minutes from the setting, with the 10-to-720-minute guard, in ms.
    static int IntervalFromMinutes(qint64 minutes);

    void SetStatusWorking();
    void SetStatusUnworking();
    bool IsWorking() const;

    static QString GetWordlibDir();
    static QString GetUrlPath();
    // The whole upload address: server, path and the common parameters;
    // empty when the server address is incomplete.
    static QString GetUrl();
    // A record name that may go into the form header: eight digits, then
    // nothing that could break the header, then ".uwl".
    static bool IsUploadableName(const QString& fileName);

    void RemoveFilesOutOfDate();
    void RemoveTodayRecord();
    void UploadWordlib();
    // Uploads one record: true when the server took it (it is then deleted).
    bool DoHttp(const QString& fileName);
    QStringList PendingList() const { return m_pending; }

public slots:
    void UploadError(QNetworkReply::NetworkError code);
    void OnTimeUp();

private:
    QNetworkAccessManager* m_manager = nullptr;
    QAtomicInt m_working;
    int m_interval = 14400000;
    DateHelper* m_date = nullptr;
    QStringList m_pending;
    QTimer* m_timer = nullptr;
};
