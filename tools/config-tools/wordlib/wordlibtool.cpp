#include "wordlibtool.h"

#include "atomicfile.h"
#include "librarylock.h"
#include "regularfile.h"
#include "utils.h"
#include "uwlfilereader.h"
#include "wayout.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <atomic>

namespace {

QMutex g_programLock;
QString g_programOverride;
WordlibTool::StepHook g_stepHook;
std::atomic<int> g_lockWaitForTests{0};

const char kWorkLibraryName[] = "user.uwl";
// As often as a wait for the lock tries it again.
const int kTurnPollMs = 20;

} // namespace

QString WordlibTool::Program()
{
    {
        QMutexLocker lock(&g_programLock);
        if (!g_programOverride.isEmpty())
            return g_programOverride;
    }
    QString program = Utils::GetWordlibToolPath();
    Utils::AppendFrameSuffix(program);
    return program;
}

void WordlibTool::SetProgramForTests(const QString& program)
{
    QMutexLocker lock(&g_programLock);
    g_programOverride = program;
}

ProcessResult WordlibTool::Run(const QStringList& arguments)
{
    return ProcessRunner::run(Program(), arguments, kRunTimeoutMs);
}

int WordlibTool::LockWaitMs()
{
    const int forTests = g_lockWaitForTests.load();
    return forTests > 0 ? forTests : kLockWaitMs;
}

void WordlibTool::SetLockWaitForTests(int ms)
{
    g_lockWaitForTests.store(ms);
}

QString WordlibTool::WaitingText()
{
    return QStringLiteral("其他程序正在使用用户词库, 等待中（最多%1秒）").arg(LockWaitMs() / 1000);
}

QString WordlibTool::GivenUpText()
{
    const QString reason = WayOut::Instance()->SessionEndReason();
    return QStringLiteral("given up as %1").arg(reason.isEmpty() ? QStringLiteral("the session ended") : reason);
}

QString WordlibTool::KeptText(bool byAnotherWindow)
{
    const QString holder = byAnotherWindow ? QStringLiteral("a run another settings window asked for before")
                                           : QStringLiteral("another program");
    return QStringLiteral("%1 kept the user library for %2 s").arg(holder).arg(LockWaitMs() / 1000);
}

QString WordlibTool::WaitingForAnotherWindowText()
{
    return QStringLiteral("另一设置窗口的词库操作仍在进行, 等待中（最多%1秒）").arg(LockWaitMs() / 1000);
}

QString WordlibTool::AnotherWindowKeptText(const QString& notDone)
{
    return QStringLiteral("另一设置窗口的词库操作等待%1秒后仍未结束, %2").arg(LockWaitMs() / 1000).arg(notDone);
}

QString WordlibTool::LogLine(const ImportResult& result, const QString& imported)
{
    // One arg() for all: a file's name may hold "%2" itself.
    const auto notDone = [&imported](const QString& why) {
        return QStringLiteral("import of %1 not done: %2").arg(imported, why);
    };
    if (result.cancelled)
        return notDone(GivenUpText());
    if (!result.process.started())
        return notDone(QStringLiteral("the word-library tool could not be started"));
    if (result.libraryBusy)
        return notDone(KeptText(result.keptByAnotherWindow));
    if (!result.lockUnusable.isEmpty())
        return notDone(result.lockUnusable);
    if (result.installFailed)
        return notDone(result.fileError.isEmpty() ? QStringLiteral("the user library was not replaced") : result.fileError);
    const QString added = QString::number(result.added);
    if (result.succeeded())
        return QStringLiteral("import of %1 done: %2 word(s) added").arg(imported, added);
    const QString tool = result.process.status == ProcessResult::Status::Finished
        ? QStringLiteral("the word-library tool ended with status %1").arg(result.process.exitCode)
        : QStringLiteral("the word-library tool did not end by itself");
    if (result.installed)
        return QStringLiteral("import of %1 done in part: %2 word(s) added, %3").arg(imported, added, tool);
    return notDone(tool);
}

void WordlibTool::SetStepHookForTests(StepHook hook)
{
    QMutexLocker lock(&g_programLock);
    g_stepHook = std::move(hook);
}

namespace {

void Reach(WordlibTool::Step step)
{
    WordlibTool::StepHook hook;
    {
        QMutexLocker lock(&g_programLock);
        hook = g_stepHook;
    }
    if (hook)
        hook(step);
}

QByteArray Content(const QString& path)
{
    RegularFile::Found found = RegularFile::Found::Missing;
    return RegularFile::Read(path, &found);
}

// Copies `source` to `target` whole, or says why not in `result`.
bool CopyWhole(const QString& source, const QString& target, bool keepBackup, const AtomicFile::Check& check,
               bool sync, WordlibTool::ImportResult& result)
{
    AtomicFile out(target);
    out.setKeepBackup(keepBackup);
    out.setCheck(check);
    out.setSync(sync);
    if (out.open() && out.copyContentFrom(source) && out.commit())
        return true;
    result.fileReason = out.reason();
    result.fileReasonPath = out.reasonPath();
    result.fileError = out.errorString();
    return false;
}

// The tool's result may replace the library when it is sound and lost none
// of the library's words; a tool that refused some lines still added the
// others.
bool MayReplace(const QString& result, const QSet<QString>& before, QSet<QString>& after)
{
    return UwlFileReader::ReadWords(result, after) && after.contains(before);
}

void Tell(const std::function<void()>& step)
{
    if (step)
        step();
}

bool Cancelled(const WordlibTool::Progress& progress)
{
    return progress.cancelled && progress.cancelled();
}

// Waits, while the caller wants the import, until `notBefore`; false when
// the caller gave up meanwhile.
bool WaitUntil(const QDeadlineTimer& notBefore, const WordlibTool::Progress& progress)
{
    while (!notBefore.hasExpired()) {
        if (Cancelled(progress))
            return false;
        QThread::msleep(qBound<qint64>(1, notBefore.remainingTime(), 20));
    }
    return !Cancelled(progress);
}

} // namespace

LibraryLock::WhileWaiting WordlibTool::WhileWaiting(const Progress& progress)
{
    return LibraryLock::TellingOnce([progress] { Tell(progress.waiting); },
                                    [progress] { return !Cancelled(progress); });
}

bool WordlibTool::AwaitTurn(const Progress& progress, QDeadlineTimer& deadline)
{
    if (!progress.turn)
        return true;
    LibraryTurn::Holder told = LibraryTurn::Holder::None;
    for (LibraryTurn::Holder ahead; (ahead = progress.turn->Ahead()) != LibraryTurn::Holder::None;) {
        if (Cancelled(progress))
            return false;
        if (ahead != told && progress.waitingForTurn)
            progress.waitingForTurn(ahead);
        told = ahead;
        // This window's run has bounds of its own, and the user sees what
        // is waited for: the bound here is for the waits on others.
        if (ahead == LibraryTurn::Holder::ThisProcess)
            deadline = QDeadlineTimer(LockWaitMs());
        else if (deadline.hasExpired())
            return false;
        QThread::msleep(kTurnPollMs);
    }
    return true;
}

void WordlibTool::GiveTurnBack(const Progress& progress)
{
    if (progress.turn)
        progress.turn->GiveBack();
}

WordlibTool::ImportResult WordlibTool::RunOnLibrary(const QString& option, const QString& textFile,
                                                    const QString& library, const QString& runDir)
{
    return RunOnLibrary(option, textFile, library, runDir, Progress());
}

WordlibTool::ImportResult WordlibTool::RunOnLibrary(const QString& option, const QString& textFile,
                                                    const QString& asked, const QString& runDir,
                                                    const Progress& progress)
{
    ImportResult result;
    const QString workLibrary = runDir + QLatin1String(kWorkLibraryName);
    const auto finish = [&] {
        WorkDir().removeRunDir(runDir);
        return result;
    };
    const auto cancel = [&] {
        result.process.status = ProcessResult::Status::Finished;
        result.cancelled = true;
        return finish();
    };
    // Given back once the lock below has been let go.
    const auto turnBack = qScopeGuard([&progress] { GiveTurnBack(progress); });
    QDeadlineTimer deadline(LockWaitMs());
    const LibraryLock::WhileWaiting whileWaiting = WhileWaiting(progress);
    // A run of this program asked for before has the library first.
    if (!AwaitTurn(progress, deadline)) {
        if (Cancelled(progress))
            return cancel();
        result.process.status = ProcessResult::Status::Finished;
        result.libraryBusy = true;
        result.keptByAnotherWindow = true;
        result.lockReason = LibraryLock::Reason::Busy;
        result.lockReasonPath = asked;
        return finish();
    }
    LibraryLock lock(QFile::encodeName(asked).toStdString());
    const bool locked = lock.Acquire(int(qMax<qint64>(0, deadline.remainingTime())), whileWaiting);
    if (!locked && Cancelled(progress))
        return cancel();
    if (!locked) {
        result.process.status = ProcessResult::Status::Finished;
        if (lock.failure() == LibraryLock::Failure::Busy)
            result.libraryBusy = true;
        else
            result.lockUnusable = lock.ErrorString();
        result.lockReason = lock.reason();
        result.lockReasonPath = lock.ReasonPath();
        return finish();
    }
    Tell(progress.locked);
    if (!WaitUntil(progress.notBefore, progress))
        return cancel();
    // Read and replaced where the lock was taken: a link on the way may be
    // pointed at another library meanwhile.
    const QString library = lock.Path();
    Reach(Step::Copy);
    const bool existed = QFileInfo::exists(library);
    QSet<QString> before;
    // The tool's copy goes with the run: nothing to flush to the disk.
    if (existed
        && (!CopyWhole(library, workLibrary, false, AtomicFile::Check(), false, result)
            || !UwlFileReader::ReadWords(workLibrary, before))) {
        // A library the engine cannot read is left to the user as it is.
        result.process.status = ProcessResult::Status::Finished;
        result.process.exitCode = 0;
        result.installFailed = true;
        return finish();
    }
    Reach(Step::Run);
    Tell(progress.starting);
    ProcessOptions run;
    run.timeoutMs = kRunTimeoutMs;
    // A tool the caller stops works on the copy, which goes with the run
    // directory, so the library stays as it was. A tool that finished by
    // itself has its result installed all the same.
    run.stop = progress.stopped;
    result.process = ProcessRunner::run(Program(), {option, textFile, workLibrary}, run);
    if (result.process.status == ProcessResult::Status::Stopped)
        return cancel();
    Reach(Step::Install);
    QSet<QString> after;
    const bool ended = result.process.status == ProcessResult::Status::Finished;
    const bool sound = ended && QFileInfo::exists(workLibrary) && MayReplace(workLibrary, before, after);
    const bool changed = sound && (!existed || Content(workLibrary) != Content(library));
    if (changed) {
        const auto usable = [](const QString& path) { return UwlFileReader::IsUsableLibrary(path); };
        result.installed = Utils::MakeDir(QFileInfo(library).absolutePath())
            && CopyWhole(workLibrary, library, true, usable, true, result);
    }
    if (result.installed)
        result.added = after.size() - before.size();
    result.installFailed = result.process.succeeded() && !result.installed && !(sound && !changed);
    return finish();
}
