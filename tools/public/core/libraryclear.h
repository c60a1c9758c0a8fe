#pragma once

#include <QString>

// Empties a word library for good: the library, its ".bak" and what writers
// left beside it go together, under the library lock, so neither a writer
// that read the library before, nor a repair from the backup, nor a partial
// copy left by a killed writer keeps the words.
class LibraryClear {
public:
    // How long a clear waits for another program writing the library: the
    // settings tool clears while its window waits.
    static const int kLockWaitMs = 10000;

    // The marker beside a library that was brought back from its ".bak" and
    // has not had the server's copy merged in since (library + this).
    static const char kRestoredSuffix[];

    // True when no file is left. False, with nothing removed, when the lock
    // could not be had; false also when a file could not be removed.
    static bool Clear(const QString& library, int lockWaitMs = kLockWaitMs);
};
