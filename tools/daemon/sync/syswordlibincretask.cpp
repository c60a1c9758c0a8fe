/*
 * Runs a periodic task that keeps the user's copy of "sys.uwl" current. Each round skips users
 * with no input today, then sends the user library's MD5 to the increment endpoint. The reply
 * leads to one of three outcomes: code 1101 triggers a whole-library download, another failure is
 * logged, and a block list goes to RunBlocks. RunBlocks sorts the blocks and creates a fresh run
 * directory with a "blocks" subdirectory. It then fetches the blocks, either one by one from CDN
 * addresses checked by MD5 or as one server archive unpacked there. SysWordlibBlockMerger merges
 * them into the user library, and a failed merge falls back to the whole-library download.
 * m_runDir and m_blockDir are set only while RunBlocks runs and are cleared at its end.
 */
#include "syswordlibincretask.h"

#include "atomicfile.h"
#include "librarylock.h"
#include "syswordlibblockmerger.h"
#include "config.h"
#include "configbus.h"
#include "errorcodemap.h"
#include "serverrequest.h"
#include "tasklog.h"
#include "utils.h"
#include "workdir.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace {

// One hook for the whole process, set only by SetStepHookForTesting. It is empty by default, so
// Step does nothing.
SysWordlibIncreTask::StepHook g_stepHook;

// The text after the last "/" of an address, without query or fragment.
QString LastPathSegment(const QString& url)
{
    QString path = url;
    const int end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        path.truncate(end);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ErrorText(int code)
{
    return Errorcode_Map.value(code);
}

// The query's result for a reply code that is neither "200" nor "1101".
const int kOtherServerCode = 5;

bool InstalledLibraryExists()
{
    // isFile is used, so a directory at that path counts as missing.
    return QFileInfo(SysWordlibIncreTask::InstalledLibraryPath()).isFile();
}

} // namespace

SysWordlibIncreTask::SysWordlibIncreTask()
    : m_mergeTool(Utils::GetBinFilePath() + QStringLiteral("quillon-merge-wordlib"))
{
}

SysWordlibIncreTask::~SysWordlibIncreTask()
{
    StopAndWait();
}

void SysWordlibIncreTask::SetStepHookForTesting(StepHook hook)
{
    g_stepHook = std::move(hook);
}

void SysWordlibIncreTask::Step(const QString& step)
{
    if (g_stepHook)
        g_stepHook(step);
}

QString SysWordlibIncreTask::UserLibraryPath()
{
    // The user's copy is the one queried, merged and replaced; the installed copy only seeds it in
    // EnsureUserLibrary.
    return Config::configDirPath() + QStringLiteral("wordlib/sys.uwl");
}

QString SysWordlibIncreTask::InstalledLibraryPath()
{
    return Utils::GetQuillONInstallDirPath() + QStringLiteral("wordlib/sys.uwl");
}

void SysWordlibIncreTask::WriteLogToFile(const QString& text)
{
    // Also serves as the merger's log sink, so merge failures land in this same task log.
    TaskLog::Write(QString::fromLatin1(TaskLog::kSysWordlibUpdate), text);
}

void SysWordlibIncreTask::OnThreadStart()
{
    WriteLogToFile(QStringLiteral("sys wordlib increase task interval:%1min").arg(IntervalMinutes()));
}

void SysWordlibIncreTask::task_sleep()
{
    TaskThread::task_sleep();
}

// ---------------------------------------------------------------- round

TaskThread::NextRound SysWordlibIncreTask::RunRound()
{
    WriteLogToFile(QStringLiteral("-----------------------------------"));
    // An inactive user skips the whole round. Every path of a round asks for the next one after
    // the usual interval.
    if (Config::GetTodayInputCount() < 1) {
        WriteLogToFile(QStringLiteral("today input count is 0 user is InActive User"));
        return NextRound::AfterInterval;
    }

    QVector<WORDLIB_BLOCK_INFO> blocks;
    // Code 1101, also returned when the installed library is missing, means a whole-library
    // download. Code 0 means a possibly empty block list. Anything else is only logged with its
    // error text.
    const int code = check_sys_wordlib_update(blocks);
    if (code == 1101) {
        WriteLogToFile(QStringLiteral("Download full sys wordlib return code:%1").arg(download_full_syswordlib()));
    } else if (code != 0) {
        WriteLogToFile(QStringLiteral("check sys wordlib block return:%1 error:%2").arg(code).arg(ErrorText(code)));
    } else {
        WriteLogToFile(QStringLiteral("get block succeed the wordlib block count is %1").arg(blocks.size()));
        if (!blocks.isEmpty())
            RunBlocks(blocks);
    }
    return NextRound::AfterInterval;
}

void SysWordlibIncreTask::RunBlocks(QVector<WORDLIB_BLOCK_INFO>& blocks)
{
    // Blocks are merged in ascending number because each block's fulldictmd5 names the library
    // after that block: server order 7, 5, 6 is merged as 5, 6, 7. A stable sort keeps server
    // order among equal numbers.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const WORDLIB_BLOCK_INFO& a, const WORDLIB_BLOCK_INFO& b) { return a.block < b.block; });

    // Every file of this round goes into a directory of its own, so nothing
    // another program keeps in the work directory is touched, and the round
    // removes exactly what it made.
    WorkDir work;
    // If the work directory or run directory cannot be made, the round ends without any merge or
    // whole-library fallback.
    m_runDir = work.ensure() ? work.createRunDir(QStringLiteral("sysincre-")) : QString();
    if (m_runDir.isEmpty()) {
        WriteLogToFile(QStringLiteral("work directory unusable:%1").arg(work.errorString()));
        return;
    }
    m_blockDir = m_runDir + QStringLiteral("blocks/");
    // If "blocks/" cannot be created, nothing is downloaded, but the run directory is still
    // removed below.
    if (!QDir().mkdir(m_blockDir)) {
        WriteLogToFile(QStringLiteral("cannot create %1").arg(m_blockDir));
    } else if (blocks.first().addrtype == QLatin1String("cdn")) {
        RunCdnPath(blocks);
    } else {
        RunServerPath(blocks);
    }
    // Reached on every path once the run directory exists, so downloaded blocks and merge outputs
    // go with it. Once the fields are cleared, DownloadFileFromCdnUrl and MergeSysWordlib refuse
    // to work outside a round.
    work.removeRunDir(m_runDir);
    m_runDir.clear();
    m_blockDir.clear();
}

void SysWordlibIncreTask::RunServerPath(QVector<WORDLIB_BLOCK_INFO>& blocks)
{
    WriteLogToFile(QStringLiteral("Start Download Wordlib Block From Server"));
    int r = 0;
    {
        NetworkHandler handler;
        // The handler is pointed at the run directory, where MergeSysWordlib looks for "tmp.zip".
        // The handler lives in its own scope and is gone before merging starts.
        handler.SetBlockArchiveDir(m_runDir);
        // The login id is sent only when logged in, otherwise empty.
        const QString loginId = Config::IsLogin() ? Config::GetLoginId() : QString();
        r = handler.DownloadSysWordlibBlockFromServer(Utils::GethostMac(), loginId, blocks);
    }
    // A failed download ends the round without the whole-library fallback that a failed merge
    // gets.
    if (r != 0) {
        WriteLogToFile(QStringLiteral("download sys wordlib block errror return%1:%2").arg(r).arg(ErrorText(r)));
        return;
    }
    WriteLogToFile(QStringLiteral("download sys wordlib block succeed"));
    const int m = MergeSysWordlib(blocks);
    WriteLogToFile(QStringLiteral("mergeSyswordlib return %1").arg(m));
    // As on the CDN path: a failed merge falls back to the whole library, a
    // successful one is announced like a full download.
    if (m != 0) {
        WriteLogToFile(QStringLiteral("merge sys wordlib block failed:%1,download full").arg(m));
        WriteLogToFile(QStringLiteral("download full wordlib return:%1").arg(download_full_syswordlib()));
    } else {
        AnnounceReload();
    }
}

void SysWordlibIncreTask::RunCdnPath(QVector<WORDLIB_BLOCK_INFO>& blocks)
{
    WriteLogToFile(QStringLiteral("Start Download Wordlib Block From CDN"));
    // As on the server road, a failed download ends the round with no whole-library fallback.
    if (DownloadBlockFromCDN(blocks) != 0) {
        WriteLogToFile(QStringLiteral("download wordlib block from cdn failed"));
        return;
    }
    WriteLogToFile(QStringLiteral("download wordlib block from cdn succeed"));
    const int m = MergeSysWordlibCdnBlock(blocks);
    WriteLogToFile(QStringLiteral("MergeSysWordlibCdnBlock return %1").arg(m));
    if (m != 0) {
        WriteLogToFile(QStringLiteral("MergeSysWordlibCdnBlock failed:%1,download full").arg(m));
        WriteLogToFile(QStringLiteral("download full wordlib return:%1").arg(download_full_syswordlib()));
    } else {
        WriteLogToFile(QStringLiteral("MergeSysWordlibCdnBlock succeed"));
        AnnounceReload();
    }
}

void SysWordlibIncreTask::AnnounceReload()
{
    // Called only after the user library was replaced by a merge or a whole download. The test
    // hook then sees "announced".
    ConfigBus::instance()->valueChanged(QStringLiteral("loadWordlib"), QString());
    Step(QStringLiteral("announced"));
}

// ---------------------------------------------------------------- increment query

QString SysWordlibIncreTask::GetSysWordlibMD5()
{
    // The user copy is seeded first, so the MD5 sent is of the library that a merge would start
    // from.
    EnsureUserLibrary();
    RegularFile::Found found = RegularFile::Found::Missing;
    const QString md5 = Utils::GetFileMD5(UserLibraryPath(), &found);
    // Only a path that exists but is not a regular file is logged; a missing file is not.
    if (found == RegularFile::Found::NotRegular)
        WriteLogToFile(RegularFile::Why(found, UserLibraryPath()));
    return md5;
}

void SysWordlibIncreTask::EnsureUserLibrary()
{
    const QString user = UserLibraryPath();
    // The installed library is copied only when the user copy is missing.
    if (!QFileInfo::exists(user) && InstalledLibraryExists()) {
        QDir().mkpath(QFileInfo(user).absolutePath());
        LibraryLock lock(user);
        QString error;
        // Existence is checked again under the lock, so a copy made meanwhile by another program
        // is not overwritten. If the lock is not got within kWaitMs, nothing is copied and nothing
        // is logged.
        if (lock.Acquire(LibraryLock::kWaitMs) && !QFileInfo::exists(user)
            && !AtomicFile::copyFile(InstalledLibraryPath(), user, false, {}, &error))
            WriteLogToFile(QStringLiteral("copy installed sys wordlib failed:%1").arg(error));
    }
}

QString SysWordlibIncreTask::get_wordlib_update_url()
{
    // Building the address has a side effect: GetSysWordlibMD5 may seed the user library.
    QString url = Config::Instance()->GetServerUrl() + QStringLiteral("/taskapi/v1/dict/mainincrement?") + QStringLiteral("md5=")
        + ServerRequest::Encoded(GetSysWordlibMD5()) + QStringLiteral("&fromos=")
        + QString::number(Utils::GetOSTypeIndex()) + QStringLiteral("&reqver=") + QStringLiteral("2");
    Utils::AddSystemExtraParamer(url, OP_TYPE_TASK);
    return url;
}

int SysWordlibIncreTask::check_sys_wordlib_update(QVector<WORDLIB_BLOCK_INFO>& blocks)
{
    const QString url = get_wordlib_update_url();
    qDebug() << url;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setSslConfiguration(Utils::GetQsslConfig());
    int status = 0;
    QByteArray body;
    // HTTP error statuses come back as replies, so the callback records status and body for them
    // too. Anything but a finished request with status 200 is ReplyCodeError, while a timeout is
    // Timeout.
    const ServerRequest::Outcome outcome = ServerRequest::Get(
        request, kQueryTimeoutMs,
        [&](QNetworkReply* reply) {
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            body = reply->readAll();
        },
        nullptr, ServerRequest::HttpErrors::AreReplies);
    if (outcome == ServerRequest::Outcome::TimedOut)
        return RequestOutcome::Timeout;
    if (outcome != ServerRequest::Outcome::Finished || status != 200)
        return RequestOutcome::ReplyCodeError;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return RequestOutcome::ParseJsonError;

    const QJsonObject answer = document.object();
    // A missing or non-string "code" becomes empty and falls into the non-200 branch.
    const QString code = answer.value(QLatin1String("code")).toString();
    if (code == QLatin1String("1101"))
        return 1101;
    if (code != QLatin1String("200")) {
        // With the installed library present, another code is reported as kOtherServerCode for
        // RunRound to log. Without it, 1101 forces a whole-library download.
        if (InstalledLibraryExists()) {
            WriteLogToFile(QStringLiteral("sys wordlib get increase info return:%1").arg(code));
            return kOtherServerCode;
        }
        WriteLogToFile(QStringLiteral("ERROR-----------------安装目录系统词库丢失！"));
        return 1101;
    }

    // A missing or non-array "result" yields no blocks and Succeed, which RunRound logs as zero
    // blocks and then does nothing.
    const QJsonArray result = answer.value(QLatin1String("result")).toArray();
    for (const QJsonValue& value : result) {
        const QJsonObject element = value.toObject();
        // A non-object element converts to an empty object and fails this check. One bad element
        // fails the reply, and the blocks appended before it are ignored by RunRound for a nonzero
        // code.
        if (!element.contains(QLatin1String("fileName")) || !element.contains(QLatin1String("block"))
            || !element.contains(QLatin1String("fulldictmd5"))) {
            WriteLogToFile(QStringLiteral("wordlib block json info is not valid"));
            return RequestOutcome::ReplyFieldError;
        }
        WORDLIB_BLOCK_INFO block;
        block.block = element.value(QLatin1String("block")).toInt();
        block.fileName = element.value(QLatin1String("fileName")).toString();
        block.fulldictmd5 = element.value(QLatin1String("fulldictmd5")).toString();
        // The CDN fields are taken only when all three are present; otherwise addrtype stays
        // empty.
        if (element.contains(QLatin1String("addrtype")) && element.contains(QLatin1String("addr"))
            && element.contains(QLatin1String("md5"))) {
            block.addrtype = element.value(QLatin1String("addrtype")).toString();
            block.addr = element.value(QLatin1String("addr")).toString();
            block.md5 = element.value(QLatin1String("md5")).toString();
        }
        blocks.append(block);
    }
    return RequestOutcome::Succeed;
}

// ---------------------------------------------------------------- CDN blocks

int SysWordlibIncreTask::DownloadBlockFromCDN(QVector<WORDLIB_BLOCK_INFO>& blocks)
{
    // An empty list is refused with InputParamError.
    if (blocks.isEmpty())
        return RequestOutcome::InputParamError;
    for (WORDLIB_BLOCK_INFO& block : blocks) {
        if (block.addrtype != QLatin1String("cdn"))
            continue;
        // Only std::exception is caught. The first failing block stops the loop with 1, and files
        // fetched before it stay until the run directory is removed.
        try {
            if (DownloadFileFromCdnUrl(block.addr, block.md5) != 0) {
                WriteLogToFile(QStringLiteral("download file:%1 from CND error").arg(block.fileName));
                return 1;
            }
        } catch (const std::exception&) {
            return RequestOutcome::ThrowException;
        }
    }
    return RequestOutcome::Succeed;
}

int SysWordlibIncreTask::DownloadFileFromCdnUrl(QString& url, QString md5)
{
    // Outside a round m_blockDir is empty. That case and any non-HTTPS address are both refused as
    // ReplyCodeError.
    if (m_blockDir.isEmpty() || !ServerRequest::IsHttpsUrl(url))
        return RequestOutcome::ReplyCodeError;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setSslConfiguration(Utils::GetQsslConfig());
    // The block goes to disk as it arrives and takes its name once complete.
    WorkDir blockDir(m_blockDir);
    // The block's file name: what the error lines name.
    const QString name = LastPathSegment(url);
    // The temporary file is opened inside the block directory itself; QTemporaryFile replaces the
    // "XXXXXX" with a unique part.
    QTemporaryFile body(blockDir.filePath(QStringLiteral(".cdn-XXXXXX")));
    if (!body.open()) {
        Utils::WriteLogToFile(QStringLiteral("%1errorInfo:%2").arg(name, body.errorString()));
        return RequestOutcome::ReplyFieldError;
    }
    int status = 0;
    const ServerRequest::Outcome outcome = ServerRequest::Get(
        request, kCdnTimeoutMs,
        [&status](QNetworkReply* reply) {
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        },
        nullptr, ServerRequest::HttpErrors::AreNetworkErrors, ServerRequest::kLibraryBytes, &body);
    // NotStored passes this check so that the name check and the log line below still run; it is
    // refused at the KeepDownload step.
    if (outcome != ServerRequest::Outcome::Finished && outcome != ServerRequest::Outcome::NotStored)
        return RequestOutcome::ReplyCodeError;
    // Only a 200 carries the block: an empty 204 or a redirect that was not
    // followed is a failed download, not a block that merely fails its MD5.
    if (outcome == ServerRequest::Outcome::Finished && status != 200)
        return RequestOutcome::ReplyCodeError;

    // The saved name comes from the address, not from the reply's "fileName". The merger opens
    // each block by "fileName", so the two must agree for the merge to find the file.
    if (!SysWordlibBlockMerger::IsPlainFileName(name)) {
        Utils::WriteLogToFile(QStringLiteral("%1errorInfo:%2").arg(name, QStringLiteral("not a plain file name")));
        return RequestOutcome::ReplyFieldError;
    }
    if (outcome == ServerRequest::Outcome::NotStored || !ServerRequest::KeepDownload(body, blockDir.filePath(name))) {
        Utils::WriteLogToFile(QStringLiteral("%1errorInfo:%2").arg(name, body.errorString()));
        return RequestOutcome::ReplyFieldError;
    }
    // The check uses the block's own "md5", not fulldictmd5. A mismatch is DownloadCorrupted,
    // which DownloadBlockFromCDN turns into 1.
    return Utils::GetFileMD5(blockDir.filePath(name)) == md5 ? RequestOutcome::Succeed
                                                              : RequestOutcome::DownloadCorrupted;
}

// ---------------------------------------------------------------- merge

int SysWordlibIncreTask::MergeSysWordlib(QVector<WORDLIB_BLOCK_INFO> blocks)
{
    // The run directory is new, so nothing of an earlier round is left to
    // clear before the archive is unpacked.
    if (m_blockDir.isEmpty() || !Utils::DepressedZlibFile(m_runDir + QStringLiteral("tmp.zip"), m_blockDir)) {
        // Returning 1 makes RunServerPath treat this as a failed merge and fall back to the whole
        // library.
        WriteLogToFile(QStringLiteral("sys wordlib block archive unreadable"));
        return 1;
    }
    return MergeBlocks(blocks);
}

int SysWordlibIncreTask::MergeSysWordlibCdnBlock(QVector<WORDLIB_BLOCK_INFO> blocks)
{
    // CDN blocks are already saved in the block directory, so there is nothing to unpack.
    return MergeBlocks(blocks);
}

int SysWordlibIncreTask::MergeBlocks(const QVector<WORDLIB_BLOCK_INFO>& blocks)
{
    QVector<SysWordlibBlockMerger::Block> ordered;
    for (const WORDLIB_BLOCK_INFO& block : blocks)
        ordered.append({block.block, block.fileName, block.fulldictmd5});
    SysWordlibBlockMerger merger(m_runDir, m_blockDir, m_mergeTool);
    // The static members serve as hook and sink, so the merger's steps reach the test hook and its
    // failures reach the task log.
    merger.SetStepHook(&SysWordlibIncreTask::Step);
    merger.SetLog(&SysWordlibIncreTask::WriteLogToFile);
    // Returns Merged (0), NoLibrary (2) or Mismatch (3). Either caller falls back to the
    // whole-library download on any nonzero value.
    return merger.Apply(UserLibraryPath(), ordered);
}

// ---------------------------------------------------------------- full download

int SysWordlibIncreTask::download_full_syswordlib()
{
    EnsureUserLibrary();
    // The library as the server is asked about it is the one that may be
    // replaced once the new one has arrived.
    const LibraryLock::Stamp readAs = LibraryLock::Stamp::Of(UserLibraryPath());
    // The MD5 sent is the stamp's MD5 as hex, so the query and the later replacement refer to the
    // same read of the library.
    const QString md5 = QString::fromLatin1(readAs.md5.toHex());
    NetworkHandler handler;
    QString url;
    QString newMd5;
    const int c = handler.check_system_wordlib_update(md5, url, newMd5);
    if (c != 0) {
        WriteLogToFile(QStringLiteral("full wordlib check error code:%1:%2").arg(c).arg(ErrorText(c)));
        // Any nonzero check code becomes 2 here; the code itself is only logged.
        return 2;
    }
    if (url.isEmpty() || newMd5.isEmpty()) {
        WriteLogToFile(QStringLiteral("full sys wordlib dosen't exist update"));
        // An empty address or MD5 means no update: 0 is returned without announcing a reload.
        return 0;
    }
    WriteLogToFile(QStringLiteral("get full syswordlib has update"));
    Step(QStringLiteral("full-found"));
    const int b = handler.download_full_sys_wordlib(url, newMd5, readAs, m_lockWaitMs);
    WriteLogToFile(QStringLiteral("download sys wordlib return:%1").arg(b));
    if (b != 0) {
        WriteLogToFile(QStringLiteral("download full wordlib error:%1:%2").arg(b).arg(ErrorText(b)));
        // The handler's nonzero code is returned unchanged; only a zero code announces a reload.
        return b;
    }
    WriteLogToFile(QStringLiteral("download full sys wordlib succeed"));
    AnnounceReload();
    return 0;
}
