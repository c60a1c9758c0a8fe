#include "syswordlibupdatehelper.h"

#include "replyreceiver.h"
#include "config.h"
#include "qreplytimeout.h"
#include "serverrequest.h"
#include "syswordlibblockmerger.h"
#include "utils.h"
#include "workdir.h"

#include <QDebug>
#include <QDir>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

SyswordlibUpdateHelper::SyswordlibUpdateHelper(QObject* parent)
    : QObject(parent)
    , m_mergeTool(Utils::GetBinFilePath() + QStringLiteral("quillon-merge-wordlib"))
    , m_manager(new QNetworkAccessManager(this))
{
}

SyswordlibUpdateHelper::~SyswordlibUpdateHelper()
{
    if (!m_runDir.isEmpty())
        WorkDir().removeRunDir(m_runDir);
}

void SyswordlibUpdateHelper::DownloadIncrement()
{
    if (m_url.isEmpty() || !m_info || m_info->isEmpty())
        return;
    QNetworkRequest request(QUrl(m_url, QUrl::TolerantMode));
    request.setSslConfiguration(Utils::GetQsslConfig());
    QNetworkReply* reply = m_manager->get(request);
    connect(reply, &QNetworkReply::errorOccurred, this,
            &SyswordlibUpdateHelper::OnDownloadError);
    connect(m_manager, &QNetworkAccessManager::finished, this, &SyswordlibUpdateHelper::OnDownloadDone);
    new QReplyTimeout(reply, ServerRequest::Limit(kDownloadTimeoutMs));
    new ReplyReceiver(reply, ServerRequest::kLibraryBytes);
}

void SyswordlibUpdateHelper::OnDownloadError(QNetworkReply::NetworkError error)
{
    qDebug() << "下载增量包失败，失败原因 : code is "
             << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    disconnect(m_manager, &QNetworkAccessManager::finished, nullptr, nullptr);
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        reply->deleteLater();
    Finish(0);
}

void SyswordlibUpdateHelper::OnDownloadDone(QNetworkReply* reply)
{
    disconnect(m_manager, &QNetworkAccessManager::finished, nullptr, nullptr);
    reply->deleteLater();
    // Each download gets a run directory of its own: nothing another program
    // keeps in the work directory is read or removed.
    WorkDir work;
    if (!m_runDir.isEmpty())
        work.removeRunDir(m_runDir);
    m_runDir = work.ensure() ? work.createRunDir(QStringLiteral("sysdl-")) : QString();
    if (m_runDir.isEmpty() || !WorkDir(m_runDir).writeFile(QStringLiteral("tmp.zip"), reply->readAll())) {
        qDebug() << "Create File [" << m_runDir + QStringLiteral("tmp.zip") << "] Faild!";
        Finish(0);
        return;
    }
    Finish(MergeSysWordlib() ? 1 : 0);
}

void SyswordlibUpdateHelper::Finish(int is_success)
{
    if (!m_runDir.isEmpty()) {
        WorkDir().removeRunDir(m_runDir);
        m_runDir.clear();
    }
    emit DownloadFinished(is_success);
}

bool SyswordlibUpdateHelper::MergeSysWordlib()
{
    if (m_runDir.isEmpty() || !m_info)
        return false;
    const QString blockDir = m_runDir + QStringLiteral("blocks/");
    if (!QDir().mkpath(blockDir) || !Utils::DepressedZlibFile(m_runDir + QStringLiteral("tmp.zip"), blockDir))
        return false;
    // The map is walked in ascending block number.
    QVector<SysWordlibBlockMerger::Block> blocks;
    for (const tagUwlInfo& info : *m_info)
        blocks.append({info.block, info.fileName, info.fulldictmd5});
    SysWordlibBlockMerger merger(m_runDir, blockDir, m_mergeTool);
    merger.SetLog([](const QString& text) { qDebug().noquote() << QStringLiteral("合并出错: ") + text; });
    return merger.Apply(Config::configDirPath() + QStringLiteral("wordlib/sys.uwl"), blocks)
        == SysWordlibBlockMerger::Merged;
}
