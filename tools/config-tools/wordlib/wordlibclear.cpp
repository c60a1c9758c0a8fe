/*
 * Runs the user library clear and turns its outcome into user and log text. Run first waits for
 * its turn among runs of settings windows, then clears the library and, on success, the second
 * one. All waits share one deadline. FailureText and LogLine test the Result's fields in a fixed
 * order, so an earlier condition decides the wording.
 */
#include "wordlibclear.h"

#include "corereasontext.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

#include <cstring>

WordlibClear::Result WordlibClear::Run(const QString& library, const QString& alsoLibrary,
                                       const WordlibTool::Progress& progress)
{
    Result result;
    // The turn is given back on every return, the early one included.
    const auto turnBack = qScopeGuard([&progress] { WordlibTool::GiveTurnBack(progress); });
    // One bound for every wait. If LockWaitMs() is 5000 and the turn took 2000, each clear gets at
    // most the remaining 3000.
    QDeadlineTimer deadline(WordlibTool::LockWaitMs());
    const LibraryLock::WhileWaiting whileWaiting = WordlibTool::WhileWaiting(progress);
    // Clamped so an expired deadline passes 0, never a negative wait.
    const auto remaining = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    // A run of this program asked for before has the library first.
    if (!WordlibTool::AwaitTurn(progress, deadline)) {
        result.library.lockFailure = LibraryLock::Failure::Busy;
        result.library.lockReason = LibraryLock::Reason::Busy;
        result.library.lockReasonPath = library;
        result.library.lockError = QStringLiteral("a run another settings window asked for before keeps writing %1").arg(library);
        result.cancelled = progress.cancelled && progress.cancelled();
        // A wait the caller gave up is not blamed on another window.
        result.keptByAnotherWindow = !result.cancelled;
        return result;
    }
    result.library = LibraryClear::Clear(library, remaining(), whileWaiting);
    // Cancellation counts only when nothing was cleared.
    result.cancelled = !result.library.cleared && progress.cancelled && progress.cancelled();
    // A clear that has begun is finished whole: once the library is gone,
    // the other one goes too, within what is left of the bound, whether or
    // not the caller still waits for it.
    if (result.library.cleared && !alsoLibrary.isEmpty())
        LibraryClear::Clear(alsoLibrary, remaining(), LibraryLock::TellingOnce([progress] {
                                if (progress.waiting)
                                    progress.waiting();
                            }));
    return result;
}

QString WordlibClear::FailureText(const Result& result)
{
    const LibraryClear::Result& library = result.library;
    if (result.keptByAnotherWindow)
        return WordlibTool::AnotherWindowKeptText(QStringLiteral("用户词库未清空, 请稍后再试！"));
    // Integer seconds: 5500 ms reads as 5.
    if (library.lockFailure == LibraryLock::Failure::Busy) {
        return QStringLiteral("其他程序正在使用用户词库, 等待%1秒后仍未结束, 用户词库未清空, 请稍后再试！")
            .arg(WordlibTool::LockWaitMs() / 1000);
    }
    if (library.lockFailure == LibraryLock::Failure::Unusable) {
        // Waiting would not help here: say what stands in the way.
        return QStringLiteral("无法锁定用户词库, 清空失败！\n%1")
            .arg(CoreReasonText::Lock(library.lockReason, library.lockReasonPath));
    }
    return QStringLiteral("清空失败！\n%1").arg(CoreReasonText::Removal(library.removeError, library.notRemoved));
}

QString WordlibClear::LogLine(const Result& result)
{
    const QString notDone = QStringLiteral("clear of the user library not done: %1");
    // Checked first, so a given-up wait is logged as such even when the lock also reports Busy.
    if (result.cancelled)
        return notDone.arg(WordlibTool::GivenUpText());
    if (result.cleared())
        return QStringLiteral("clear of the user library done");
    const LibraryClear::Result& library = result.library;
    if (result.keptByAnotherWindow || library.lockFailure == LibraryLock::Failure::Busy)
        return notDone.arg(WordlibTool::KeptText(result.keptByAnotherWindow));
    if (!library.lockError.isEmpty())
        return notDone.arg(library.lockError);
    // removeError is an errno value, turned into words by strerror.
    return notDone.arg(QStringLiteral("cannot remove %1: %2")
                           .arg(library.notRemoved, QString::fromLocal8Bit(std::strerror(library.removeError))));
}
