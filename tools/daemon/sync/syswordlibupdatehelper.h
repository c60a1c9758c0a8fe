#pragma once

#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QFile;
class QNetworkAccessManager;
class ReplyReceiver;

// One block of a system word-library increment.
struct tagUwlInfo {
    int block = 0;          // "block"
    QString fileName;       // "fileName": the block's library inside the archive
    QString fulldictmd5;    // "fulldictmd5": MD5 of the whole library after this block
};

// Downloads the increment blocks as one zip archive and merges them in
// ascending block order into the user's "sys.uwl" (see
// SysWordlibBlockMerger); tells the result through DownloadFinished (1 merged,
// 0 not). Work files go to a private run directory of the work directory;
// the archive streams into it as it arrives, never held in memory whole.
class SyswordlibUpdateHelper : public QObject
{
    Q_OBJECT
public:
    static const int kDownloadTimeoutMs = 10 * 60 * 1000;

    explicit SyswordlibUpdateHelper(QObject* parent = nullptr);
    ~SyswordlibUpdateHelper() override;

    void SetUwlInfo(QMap<int, tagUwlInfo>* info) { m_info = info; }
    void SetDownloadPath(const QString& url) { m_url = url; }
    void DownloadIncrement();
    bool MergeSysWordlib();

    // The merge tool started for each block (default: the installed one).
    void SetMergeToolPath(const QString& path) { m_mergeTool = path; }
    // The archive and work files of the current download ("" when none).
    QString RunDir() const { return m_runDir; }

signals:
    void DownloadFinished(int is_success);

public slots:
    void OnDownloadDone(QNetworkReply* reply);
    void OnDownloadError(QNetworkReply::NetworkError error);

private:
    void Finish(int is_success);
    // A fresh run directory with the archive's file open in it.
    bool OpenArchive();

    QMap<int, tagUwlInfo>* m_info = nullptr;
    QString m_url;
    QString m_mergeTool;
    QString m_runDir;
    QNetworkAccessManager* m_manager = nullptr;
    std::unique_ptr<QFile> m_archive;
    QPointer<ReplyReceiver> m_receiver;
};
