/*
 * Downloads a word-library increment as one zip archive and merges its blocks into the user's
 * "sys.uwl". SetUwlInfo and SetDownloadPath must come before DownloadIncrement, which opens a
 * fresh run directory holding the archive file; a ReplyReceiver then streams the reply into that
 * file. OnDownloadError or OnDownloadDone ends the download, and each one disconnects the
 * manager's finished signal. Finish closes the archive, removes the run directory and emits
 * DownloadFinished. MergeSysWordlib unzips the archive inside the run directory and passes the
 * blocks to SysWordlibBlockMerger.
 */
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
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace {

const char kArchiveName[] = "tmp.zip";

// The archive's file could not be made, or not filled: the debug output
// names it either way.
void SayArchiveNotCreated(const QString& path)
{
    qDebug() << "Create File [" << path << "] Faild!";
}

} // namespace

SyswordlibUpdateHelper::SyswordlibUpdateHelper(QObject* parent)
    : QObject(parent)
    , m_mergeTool(Utils::GetBinFilePath() + QStringLiteral("quillon-merge-wordlib"))
    , m_manager(new QNetworkAccessManager(this))
{
}

SyswordlibUpdateHelper::~SyswordlibUpdateHelper()
{
    // A run directory still held by an unfinished download is removed together with the helper.
    if (!m_runDir.isEmpty())
        WorkDir().removeRunDir(m_runDir);
}

void SyswordlibUpdateHelper::DownloadIncrement()
{
    // With no URL or no blocks, nothing is started and DownloadFinished is never emitted.
    if (m_url.isEmpty() || !m_info || m_info->isEmpty())
        return;
    // An archive that cannot be opened still ends the download through Finish, reporting 0.
    if (!OpenArchive()) {
        Finish(0);
        return;
    }
    QNetworkRequest request(QUrl(m_url, QUrl::TolerantMode));
    request.setSslConfiguration(Utils::GetQsslConfig());
    QNetworkReply* reply = m_manager->get(ReplyReceiver::Unencoded(request));
    connect(reply, &QNetworkReply::errorOccurred, this,
            &SyswordlibUpdateHelper::OnDownloadError);
    // This is connected once per download, and both endings disconnect it, so a later download
    // does not see the signal twice.
    connect(m_manager, &QNetworkAccessManager::finished, this, &SyswordlibUpdateHelper::OnDownloadDone);
    new QReplyTimeout(reply, ServerRequest::Limit(kDownloadTimeoutMs));
    // The receiver writes each piece into the open archive file; m_receiver is a QPointer, so it
    // reads as null once the receiver is gone.
    m_receiver = new ReplyReceiver(reply, ServerRequest::kLibraryBytes, m_archive.get());
}

bool SyswordlibUpdateHelper::OpenArchive()
{
    // Each download gets a run directory of its own: nothing another program
    // keeps in the work directory is read or removed.
    WorkDir work;
    // A run directory left from an earlier download is removed first, so two downloads never share
    // one.
    if (!m_runDir.isEmpty())
        work.removeRunDir(m_runDir);
    m_runDir = work.ensure() ? work.createRunDir(QStringLiteral("sysdl-")) : QString();
    m_archive = std::make_unique<QFile>();
    if (m_runDir.isEmpty()) {
        Utils::WriteLogToFile(QStringLiteral("increment not downloaded, work directory unusable:%1")
                                  .arg(work.errorString()));
        SayArchiveNotCreated(work.filePath(QLatin1String(kArchiveName)));
        return false;
    }
    WorkDir run(m_runDir);
    if (!run.openForWrite(*m_archive, QLatin1String(kArchiveName))) {
        Utils::WriteLogToFile(QStringLiteral("increment not downloaded:%1").arg(run.errorString()));
        SayArchiveNotCreated(run.filePath(QLatin1String(kArchiveName)));
        return false;
    }
    return true;
}

void SyswordlibUpdateHelper::OnDownloadError(QNetworkReply::NetworkError error)
{
    qDebug() << "下载增量包失败，失败原因 : code is "
             << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    // Disconnecting finished keeps OnDownloadDone from merging whatever an erroring reply left in
    // the archive.
    disconnect(m_manager, &QNetworkAccessManager::finished, nullptr, nullptr);
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        reply->deleteLater();
    Finish(0);
}

void SyswordlibUpdateHelper::OnDownloadDone(QNetworkReply* reply)
{
    disconnect(m_manager, &QNetworkAccessManager::finished, nullptr, nullptr);
    reply->deleteLater();
    // The receiver has handed every piece to the archive's file by now.
    const bool stored = m_archive && !(m_receiver && m_receiver->sinkFailed()) && m_archive->flush();
    if (m_archive)
        m_archive->close();
    if (!stored) {
        SayArchiveNotCreated(m_runDir + QLatin1String(kArchiveName));
        Finish(0);
        return;
    }
    // The merge runs before Finish removes the run directory, because the archive and blocks live
    // there.
    Finish(MergeSysWordlib() ? 1 : 0);
}

void SyswordlibUpdateHelper::Finish(int is_success)
{
    // Closed, not destroyed: a reply that ends with an error may still hand
    // its receiver a last piece, which a closed file refuses.
    if (m_archive)
        m_archive->close();
    // Clearing m_runDir keeps the destructor or the next OpenArchive from removing the same
    // directory again.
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
    // If the "blocks/" subdirectory cannot be made or the archive cannot be unzipped, false is
    // returned before the library is touched.
    if (!QDir().mkpath(blockDir) || !Utils::DepressedZlibFile(m_runDir + QLatin1String(kArchiveName), blockDir))
        return false;
    // The map is walked in ascending block number.
    QVector<SysWordlibBlockMerger::Block> blocks;
    for (const tagUwlInfo& info : *m_info)
        blocks.append({info.block, info.fileName, info.fulldictmd5});
    SysWordlibBlockMerger merger(m_runDir, blockDir, m_mergeTool);
    merger.SetLog([](const QString& text) { qDebug().noquote() << QStringLiteral("合并出错: ") + text; });
    // Only Merged counts as success; any other result from Apply makes the download report 0.
    return merger.Apply(Config::configDirPath() + QStringLiteral("wordlib/sys.uwl"), blocks)
        == SysWordlibBlockMerger::Merged;
}
