#include "userwordlibsync.h"

#include "config.h"
#include "libraryclear.h"
#include "networkhandler.h"
#include "userwordlibtransfer.h"
#include "utils.h"
#include "uwlfilereader.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

const char kLibraryName[] = "user.uwl";
const int kFailed = -1;

// The words the library's header counts; -1 for a file whose header is no
// library's.
int wordCount(const QString& path)
{
    tagWORDLIB_INFO info;
    info.wordCount = 0;
    if (!UwlFileReader::HasLibraryHeader(path))
        return -1;
    return UwlFileReader::AnalysisUwl(path, info) ? int(info.wordCount) : 0;
}

// One run's connection to the server and the library it works on.
// Every step first asks whether the run is still wanted: once it is not,
// the step is not started and gives kGivenUp. A wait for another program
// that has the library asks too, and ends as soon as the answer is no.
class SyncRun {
public:
    SyncRun(const QString& libraryPath, const QString& loginId,
            UserWordlibSync::KeepGoing keepGoing = UserWordlibSync::KeepGoing())
        : m_path(libraryPath), m_dir(QFileInfo(libraryPath).path()), m_loginId(loginId),
          m_clientId(Utils::GethostMac()), m_keepGoing(std::move(keepGoing))
    {
        QDir().mkpath(m_dir);
    }

    bool libraryExists() const { return QFileInfo(m_path).isFile(); }

    int upload()
    {
        if (!wanted())
            return UserWordlibSync::kGivenUp;
        QString md5;
        // The upload judges the library itself and sends nothing damaged.
        return m_handler.UploadCustomWordlib(m_loginId, m_clientId, m_path, md5, qMax(0, wordCount(m_path)));
    }
    int ask(QString& address)
    {
        if (!wanted())
            return UserWordlibSync::kGivenUp;
        return m_handler.DownloadCustomWordlib(m_loginId, m_clientId, address);
    }
    // Installs the server's copy only over the library as `readAs` saw it
    // (and found it: `local`).
    int install(const QString& address, const LibraryLock::Stamp& readAs, UserWordlibTransfer::Local local)
    {
        if (!wanted())
            return UserWordlibSync::kGivenUp;
        QString target;
        return UserWordlibTransfer::DownloadFileFromWeb(m_handler, address, m_dir, target,
                                                        QLatin1String(kLibraryName), &readAs,
                                                        LibraryLock::kUserWaitMs, m_keepGoing, local);
    }
    int merge(const QString& address, int lockWaitMs, QString* lockError)
    {
        if (!wanted())
            return UserWordlibSync::kGivenUp;
        QString target;
        return UserWordlibTransfer::DownloadMergerFile(m_handler, address, m_dir, target,
                                                       QLatin1String(kLibraryName), lockWaitMs, lockError,
                                                       m_keepGoing);
    }

    // The server holds another copy: take its words into the local library
    // and send the merge back.
    int mergeAndUploadAgain(int lockWaitMs = LibraryLock::kUserWaitMs, QString* lockError = nullptr)
    {
        QString address;
        int code = ask(address);
        if (code != NetworkHandler::kSuccess)
            return code;
        code = merge(address, lockWaitMs, lockError);
        if (code != NetworkHandler::kSuccess)
            return code;
        return upload();
    }

private:
    bool wanted() const { return !m_keepGoing || m_keepGoing(); }

    NetworkHandler m_handler;
    QString m_path;
    QString m_dir;
    QString m_loginId;
    QString m_clientId;
    UserWordlibSync::KeepGoing m_keepGoing;
};

} // namespace

QString UserWordlibSync::LibraryPath(const QString& loginId)
{
    return QDir::toNativeSeparators(Config::wordLibDirPath(0) + loginId + QLatin1Char('/')
                                    + QLatin1String(kLibraryName));
}

int UserWordlibSync::UpdateUserWordlib(const QString& libraryPath, const QString& loginId,
                                       const KeepGoing& keepGoing)
{
    SyncRun run(libraryPath, loginId, keepGoing);
    QString address;
    // The library as the upload (or the word count) reads it: a library
    // written after that keeps its words, the server's copy is not put over it.
    const LibraryLock::Stamp readAs = LibraryLock::Stamp::Of(libraryPath);
    // The upload's refusal of a library that fails the validity test.
    int notSent = 0;
    UserWordlibTransfer::Local local = UserWordlibTransfer::Local::Sound;
    // A header that is no library's counts no words: the upload judges the
    // whole file, and refuses it.
    if (run.libraryExists() && wordCount(libraryPath) != 0) {
        int code = run.upload();
        if (code == NetworkHandler::kLibraryUnreadable) {
            // No verdict on the library: it may hold words the server has
            // not got, so the server's copy is not put over it either. The
            // next login tries again.
            Utils::WriteLogToFile(NotSentText(code));
            return code;
        }
        if (!NotSentText(code).isEmpty()) {
            // As a library without words, it gets the server's copy; a
            // damaged one is kept aside first.
            notSent = code;
            if (code == NetworkHandler::kLibraryDamaged)
                local = UserWordlibTransfer::Local::Damaged;
            Utils::WriteLogToFile(NotSentText(code));
        } else {
            if (code == kRetryUpload)
                return run.upload() == NetworkHandler::kSuccess ? 0 : kFailed;
            if (code == kServerCopyDiffers)
                return run.mergeAndUploadAgain() == NetworkHandler::kSuccess ? 0 : kFailed;
            if (code != NetworkHandler::kSuccess)
                return kFailed;
            if (run.ask(address) != NetworkHandler::kSuccess)
                return kFailed;
            run.install(address, readAs, UserWordlibTransfer::Local::Sound);
            return 0;
        }
    }
    const int code = run.ask(address);
    if (code == NetworkHandler::kSuccess) {
        run.install(address, readAs, local);
        return notSent;
    }
    if (!run.libraryExists() && code == kRetryUpload)
        return 0;
    return notSent != 0 ? notSent : kFailed;
}

int UserWordlibSync::QuitUploadUserlib(QString* lockError)
{
    const QString loginId = Config::GetLoginId();
    SyncRun run(LibraryPath(loginId), loginId);
    if (!run.libraryExists())
        return kNoLibrary;
    const int code = run.upload();
    // The window waits for this run, so the merge waits for another writer
    // of the library no longer than a clear does.
    if (code == kServerCopyDiffers)
        return run.mergeAndUploadAgain(LibraryClear::kLockWaitMs, lockError);
    return code;
}

QString UserWordlibSync::NotSentText(int result)
{
    switch (result) {
    case NetworkHandler::kLibraryDamaged:
        return QStringLiteral("用户词库已损坏，未上传到服务器");
    case NetworkHandler::kLibraryEmpty:
        return QStringLiteral("用户词库中没有词，未上传到服务器");
    case NetworkHandler::kLibraryUnreadable:
        return QStringLiteral("无法读取用户词库，未上传到服务器");
    default:
        return QString();
    }
}

QString UserWordlibSync::LogoutLogLine(int result, const QString& lockError)
{
    if (!NotSentText(result).isEmpty())
        return NotSentText(result);
    switch (result) {
    case 0:
        return QStringLiteral("退出登录，文件上传同步成功");
    case kNoLibrary:
        return QStringLiteral("用户词库不存在，退出不更新");
    case NetworkHandler::kTimedOut:
        return QStringLiteral("请求超时");
    case UserWordlibTransfer::kLibraryBusy:
        return QStringLiteral("用户词库正被其他程序写入，未合并服务器词库，退出不更新");
    case UserWordlibTransfer::kLibraryUnusable:
        return QStringLiteral("无法锁定用户词库（%1），未合并服务器词库，退出不更新").arg(lockError);
    default:
        return QStringLiteral("服务器返回失败，错误码%1").arg(result);
    }
}
