#pragma once

#include "librarylock.h"

#include <QString>

// Empties a word library for good: the library, its ".bak" and what writers
// left beside it go together, under the library lock, so neither a writer
// that read the library before, nor a repair from the backup, nor a partial
// copy left by a killed writer keeps the words.
class LibraryClear {
public:
    // How long a clear waits by default for another program writing the
    // library (a caller whose user waits in front of it passes its own).
    static const int kLockWaitMs = 10000;

    // The marker beside a library that was brought back from its ".bak" and
    // has not had the server's copy merged in since (library + this).
    static const char kRestoredSuffix[];

    // How a clear ended.
    struct Result {
        bool cleared = false;  // no file is left
        // Why the lock could not be had (nothing was removed then).
        LibraryLock::Failure lockFailure = LibraryLock::Failure::None;
        LibraryLock::Reason lockReason = LibraryLock::Reason::None;
        QString lockReasonPath;
        QString lockError;  // the log's wording
        // The first file that could not be removed, and the system's error.
        QString notRemoved;
        int removeError = 0;
    };

    // Waits at most lockWaitMs for other writers, telling `whileWaiting`
    // (see LibraryLock::Acquire), which may also give up the wait.
    static Result Clear(const QString& library, int lockWaitMs, const LibraryLock::WhileWaiting& whileWaiting);
    // True when no file is left. False, with nothing removed, when the lock
    // could not be had; false also when a file could not be removed.
    static bool Clear(const QString& library, int lockWaitMs = kLockWaitMs);
};
