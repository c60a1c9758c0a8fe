#pragma once

#include "atomicfile.h"
#include "librarylock.h"
#include "libraryturn.h"
#include "processrunner.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Runs the word-library tool "quillon-wl-tool-fcitx" for the word-library
// pages: one blocking run with an argument list (never a shell) and a
// bounded wait. The pages call these on the global thread pool and take the
// result on the GUI thread.
class WordlibTool {
public:
    // Longest run accepted: a large word list takes a while to annotate.
    static const int kRunTimeoutMs = 600000;

    // The installed program: the bin directory + "quillon-wl-tool-fcitx".
    static QString Program();
    // Tests point the pages at another program; an empty path restores the
    // installed one.
    static void SetProgramForTests(const QString& program);

    static ProcessResult Run(const QStringList& arguments);

    // How long an import or a clear of the pages waits for another program
    // that writes the library (the tool on a large list, the daemon's
    // synchronisation) before it gives up: the user is waiting in front of
    // the page.
    static const int kLockWaitMs = LibraryLock::kUserWaitMs;
    static int LockWaitMs();
    // Tests shorten the wait; 0 restores kLockWaitMs.
    static void SetLockWaitForTests(int ms);
    // The line a page shows while it waits for such a program.
    static QString WaitingText();
    // The line a page shows while a run another settings window asked for
    // before (a window closed since, say) still has its turn at the user
    // library: waited for as long as for another program.
    static QString WaitingForAnotherWindowText();
    // What a page says of a run that waited for such a run for the whole
    // wait: it was not done, for that reason. `notDone` ends the sentence.
    static QString AnotherWindowKeptText(const QString& notDone);

    // How an import into a library ended.
    struct ImportResult {
        ProcessResult process;
        // Another program kept the library to itself for the whole wait.
        bool libraryBusy = false;
        // ... and it was a run another settings window asked for before,
        // which kept its turn (libraryBusy is set too).
        bool keptByAnotherWindow = false;
        // The caller gave up before the tool ran or while it ran; nothing
        // was changed.
        bool cancelled = false;
        // Why the library could not be locked at all (a link loop, a second
        // hard link, a directory or lock file that cannot be made or
        // opened): waiting would not help. Empty otherwise.
        QString lockUnusable;
        // The same for the user: what stood in the way, and where.
        LibraryLock::Reason lockReason = LibraryLock::Reason::None;
        QString lockReasonPath;
        // The tool said it succeeded but its result was no usable library
        // or could not replace the library; or the library could not be
        // copied for the tool.
        bool installFailed = false;
        // Why a copy or the replacement failed, when a file was at fault (a
        // write cut short by a full disk or a file-size limit, a file that
        // cannot be read): for the user, and the file concerned.
        AtomicFile::Reason fileReason = AtomicFile::Reason::None;
        QString fileReasonPath;
        // The same in the log's words.
        QString fileError;
        // The library was replaced by the tool's result.
        bool installed = false;
        // Words the library gained.
        int added = 0;
        bool succeeded() const
        {
            return process.succeeded() && !installFailed && !libraryBusy && !cancelled && lockUnusable.isEmpty();
        }
    };
    // What became of an import of `imported` (the typed words, a file), in
    // the log's words: for a run whose outcome nobody is shown.
    static QString LogLine(const ImportResult& result, const QString& imported);
    // Why a run of the pages was given up, in the log's words: the way the
    // session ended (an end signal, a logout, the display's loss), as the
    // way out heard it.
    static QString GivenUpText();
    // Why a run of the pages was not done after its whole wait, in the
    // log's words: a run another settings window asked for before, or
    // another program, kept the user library.
    static QString KeptText(bool byAnotherWindow);

    // The steps of an import, for tests that make another program work on
    // the library in between.
    enum class Step { Copy, Run, Install };
    using StepHook = std::function<void(Step)>;
    static void SetStepHookForTests(StepHook hook);

    // What an import tells its caller on the way, on the thread it runs on;
    // each may be empty.
    struct Progress {
        // Another program holds the library: the wait for it begins.
        std::function<void()> waiting;
        // The library is held (with or without a wait).
        std::function<void()> locked;
        // The tool is about to start.
        std::function<void()> starting;
        // Asked until the tool starts: true ends the import there; the
        // library stays as it was.
        std::function<bool()> cancelled;
        // Asked while the tool runs: true stops it; it works on a copy, so
        // the library stays as it was. A replacement that has begun ends
        // whole.
        std::function<bool()> stopped;
        // The library is not read before this (the engine saves it first).
        QDeadlineTimer notBefore{0};
        // The run's turn at the user library, taken when the user asked for
        // it: the lock is tried once the turn has come, and the turn is
        // given back once the run has let the library go. None: the run
        // waits for no other run of this program.
        std::shared_ptr<LibraryTurn> turn;
        // A run asked for before still has its turn: told as the wait for
        // it begins, and again whenever the one waited for is another
        // (a run of this window, of another settings window).
        std::function<void(LibraryTurn::Holder)> waitingForTurn;
    };

    // What a wait for the library's lock is given (LibraryLock::Acquire):
    // tells `progress` once that the wait began, and gives up when
    // `progress` is cancelled.
    static LibraryLock::WhileWaiting WhileWaiting(const Progress& progress);
    // Waits until the run's turn has come (Progress::turn), told through
    // `progress.waitingForTurn`, given up when `progress` is cancelled. A
    // run of this window asked for before is waited for as long as it
    // lasts (its own waits are bounded), and `deadline`, the bound of the
    // waits on others, starts again once it has ended. A run of another
    // settings window is waited for within `deadline`, as another
    // program's lock is. False when the turn did not come in time, or the
    // caller gave up.
    static bool AwaitTurn(const Progress& progress, QDeadlineTimer& deadline);
    // Gives the run's turn back (none: nothing): once the run has let the
    // library go.
    static void GiveTurnBack(const Progress& progress);

    // Runs `option` (e.g. "-append") with `textFile` on a copy of `library`
    // in a private run directory of the work directory, holding the
    // library's lock from the copy to the replacement; another writer is
    // waited for at most LockWaitMs(). `library` is replaced by the result
    // whatever the tool's status, as long as the result is a sound library
    // holding every word `library` held (the previous file is kept as
    // ".bak"); otherwise it stays as it was.
    // `runDir`, made by WorkDir::createRunDir, is removed afterwards.
    static ImportResult RunOnLibrary(const QString& option, const QString& textFile, const QString& library,
                                     const QString& runDir);
    static ImportResult RunOnLibrary(const QString& option, const QString& textFile, const QString& library,
                                     const QString& runDir, const Progress& progress);
};
