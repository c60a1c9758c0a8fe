#pragma once

#include "libraryclear.h"
#include "wordlibtool.h"

#include <QString>

// The word-library page's clear of the user library, meant for the global
// thread pool: another program that writes the library is waited for as
// the imports wait for it (shown through the caller's progress, at most
// WordlibTool::LockWaitMs() in all), so the window never stalls.
class WordlibClear {
public:
    struct Result {
        LibraryClear::Result library;  // of the user library
        bool cancelled = false;        // the caller gave up the wait; nothing was cleared
        // A run another settings window asked for before kept its turn for
        // the whole wait (the lock's failure is Busy too); nothing was cleared.
        bool keptByAnotherWindow = false;
        bool cleared() const { return library.cleared; }
    };

    // Clears `library`; once it is gone, also `alsoLibrary` when one is
    // given (the library used while nobody is logged in), whose outcome is
    // not reported. The waits on others (for the turn of a run of another
    // settings window, then for the two locks) together last at most
    // LockWaitMs(); a run of this window asked for before is waited for as
    // long as it lasts (WordlibTool::AwaitTurn). A caller that gives up
    // (`progress.cancelled`) ends only the wait for `library`: a clear that
    // has begun ends whole.
    static Result Run(const QString& library, const QString& alsoLibrary, const WordlibTool::Progress& progress);

    // What the user is told of a clear that failed: what stood in the way,
    // in Chinese, with the file or folder concerned.
    static QString FailureText(const Result& result);
    // What became of a clear, in the log's words.
    static QString LogLine(const Result& result);
};
