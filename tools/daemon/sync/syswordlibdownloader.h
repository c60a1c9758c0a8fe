#pragma once

#include "syswordlibupdatehelper.h"
#include "wordlibdownloader.h"

#include <QMap>

// The downloader of the user's system library "sys.uwl": besides the base's
// single-file road it asks the server for increment blocks, which its
// helper downloads and merges. Nothing in the daemon constructs it; the
// system word-library task keeps "sys.uwl" current instead.
class SyswordlibDownloader : public WordlibDownloader
{
    Q_OBJECT
public:
    enum UpdateType { Complete = 0, Increment = 1 };

    SyswordlibDownloader();
    ~SyswordlibDownloader() override;

    // The base's network access manager, then the update object.
    void Init();

    QString GetRequestUrl() override;
    bool ParseQueryPathReply(const QByteArray& reply, QString& path) override;
    QString GetWordlibName() override { return QStringLiteral("sys.uwl"); }
    void DoDownload(const QString& url) override;

    void DownloadIncrement();
    QString GetIncrementDownloadPath();
    void QueryCompletedownloadPath();
    QString GetCompeleteDownloadPath(const QString& dictid);
    void SetUpdateType(UpdateType type) { m_updateType = type; }
    void DownloadComplete();
    QString GetWordlibVersion();

    UpdateType GetUpdateType() const { return m_updateType; }
    QString BlockList() const { return m_blockList; }
    const QMap<int, tagUwlInfo>& Blocks() const { return m_blocks; }
    SyswordlibUpdateHelper* UpdateHelper() const { return m_helper; }

public slots:
    void IncreatementDownloadFinished(int is_success) override;
    void OnQueryCompleteUpdateFinished(QNetworkReply* reply) override;

private:
    UpdateType m_updateType = Complete;
    QMap<int, tagUwlInfo> m_blocks;
    QString m_blockList;
    SyswordlibUpdateHelper* m_helper = nullptr;
};
