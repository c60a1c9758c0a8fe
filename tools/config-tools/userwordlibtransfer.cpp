#include "userwordlibtransfer.h"

#include "atomicfile.h"
#include "damagedlibrary.h"
#include "networkhandler.h"
#include "processrunner.h"
#include "tempfilelock.h"
#include "utils.h"
#include "uwlfilereader.h"
#include "workdir.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_programLock;
QString g_programOverride;
UserWordlibTransfer::StepHook g_stepHook;

void Step(const char* name)
{
    QMutexLocker lock(&g_programLock);
    const UserWordlibTransfer::StepHook hook = g_stepHook;
    lock.unlock();
    if (hook)
        hook(name);
}

const char kBackupSuffix[] = ".bak.tools";

bool usable(const QString& path)
{
    return UwlFileReader::IsUsableLibrary(path);
}

// A private directory for one merge, removed with everything in it.
class RunDir {
public:
    RunDir() : m_path(m_work.createRunDir(QStringLiteral("usersync-"))) {}
    ~RunDir()
    {
        if (!m_path.isEmpty())
            m_work.removeRunDir(m_path);
    }
    QString path() const { return m_path; }

private:
    WorkDir m_work;
    QString m_path;
};

// The library as it was judged damaged, under its lock: nothing replaces it
// before it is aside whole.
bool KeepDamagedAside(const QString& library)
{
    QString error;
    if (DamagedLibrary::KeepCopy(library, &error))
        return true;
    Utils::WriteLogToFile(
        QStringLiteral("cannot keep the damaged user.uwl aside, user.uwl left as it is:%1").arg(error));
    return false;
}

} // namespace

QString UserWordlibTransfer::MergeProgram()
{
    QMutexLocker lock(&g_programLock);
    if (!g_programOverride.isEmpty())
        return g_programOverride;
    return Utils::GetBinFilePath() + QStringLiteral("quillon-merge-wordlib");
}

void UserWordlibTransfer::SetMergeProgramForTests(const QString& program)
{
    QMutexLocker lock(&g_programLock);
    g_programOverride = program;
}

void UserWordlibTransfer::SetStepHookForTests(StepHook hook)
{
    QMutexLocker lock(&g_programLock);
    g_stepHook = std::move(hook);
}

bool UserWordlibTransfer::InstallLibrary(const QString& source, const QString& target)
{
    if (!usable(source))
        return false;
    Step("replace");
    // The backup is itself replaced in one step, so an old backup is only
    // gone once the new one is complete.
    if (QFileInfo::exists(target) && !AtomicFile::copyFile(target, target + QLatin1String(kBackupSuffix)))
        return false;
    return AtomicFile::copyFile(source, target, false, usable);
}

int UserWordlibTransfer::DownloadFileFromWeb(NetworkHandler& handler, const QString& url, const QString& dir,
                                             QString& targetPath, const QString& fileName,
                                             const LibraryLock::Stamp* readAs, int lockWaitMs,
                                             const LibraryLock::WhileWaiting& whileWaiting, Local local)
{
    QString tmpPath;
    // Held until it has been installed and removed (below, in this order).
    TempFileLock held;
    const int code = handler.getTmpFile(url, fileName, dir, targetPath, tmpPath, held);
    if (code != NetworkHandler::kSuccess)
        return code;
    Step("downloaded");
    int result = -2;
    // Compared and replaced where the lock was taken, whatever a link on
    // the way leads to by now.
    LibraryLock lock(targetPath);
    if (!lock.Acquire(lockWaitMs, whileWaiting))
        result = -2;
    else if (readAs && LibraryLock::Stamp::Of(lock.Path()) != *readAs)
        result = kLibraryChanged;   // written since: its words stay, the next sync sends them
    else if (local == Local::Damaged && !KeepDamagedAside(lock.Path()))
        result = -2;
    else if (InstallLibrary(tmpPath, lock.Path()))
        result = NetworkHandler::kSuccess;
    QFile::remove(tmpPath);
    return result;
}

int UserWordlibTransfer::DownloadMergerFile(NetworkHandler& handler, const QString& url, const QString& dir,
                                            QString& targetPath, const QString& fileName, int lockWaitMs,
                                            QString* lockError, const LibraryLock::WhileWaiting& whileWaiting)
{
    const int kFailed = 2;
    QString tmpPath;
    // Held until it has been merged and removed: every way out below
    // removes it first.
    TempFileLock held;
    if (handler.getTmpFile(url, fileName, dir, targetPath, tmpPath, held) != NetworkHandler::kSuccess)
        return kFailed;
    const auto failed = [&] {
        QFile::remove(tmpPath);
        return kFailed;
    };
    if (!usable(tmpPath))
        return failed();
    Step("downloaded");
    // What is merged is what gets replaced: no other program writes the
    // library from the copy to the replacement.
    LibraryLock lock(targetPath);
    if (!lock.Acquire(lockWaitMs, whileWaiting)) {
        QFile::remove(tmpPath);
        if (lockError)
            *lockError = lock.ErrorString();
        return lock.failure() == LibraryLock::Failure::Busy ? kLibraryBusy : kLibraryUnusable;
    }
    const QString library = lock.Path();
    if (!QFileInfo::exists(library))
        return failed();

    // The merge works on private copies and writes a fresh output: only an
    // output that exists and passes the engine's checks counts as a merge.
    RunDir run;
    if (run.path().isEmpty())
        return failed();
    const QString local = run.path() + QStringLiteral("user.uwl");
    const QString server = run.path() + QStringLiteral("user.tmp.tools");
    const QString merged = run.path() + QStringLiteral("merged.uwl");
    Step("copy");
    // Copied through AtomicFile, which never waits on a FIFO or a device
    // in the library's place.
    if (!AtomicFile::copyFile(library, local) || !AtomicFile::copyFile(tmpPath, server))
        return failed();
    Step("merge");
    const ProcessResult process = ProcessRunner::run(MergeProgram(), {local, server, merged}, kMergeTimeoutMs);
    if (process.status != ProcessResult::Status::Finished || !QFileInfo(merged).isFile())
        return failed();
    if (!InstallLibrary(merged, library))
        return failed();
    QFile::remove(tmpPath);
    return NetworkHandler::kSuccess;
}

// The client's own names for the two installations; the work is above.

int NetworkHandler::DownloadFileFromWeb(const QString& url, const QString& dir, QString& targetPath,
                                        const QString& fileName)
{
    return UserWordlibTransfer::DownloadFileFromWeb(*this, url, dir, targetPath, fileName);
}

int NetworkHandler::DownloadMergerFile(const QString& url, const QString& dir, QString& targetPath,
                                       const QString& fileName)
{
    return UserWordlibTransfer::DownloadMergerFile(*this, url, dir, targetPath, fileName);
}
