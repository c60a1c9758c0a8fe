#pragma once

#include <QString>

// Empties a word library for good: the library and its ".bak" go together,
// under the library lock, so neither a writer that read the library before
// nor a repair from the backup brings the words back.
class LibraryClear {
public:
    // How long a clear waits for another program writing the library: the
    // settings tool clears while its window waits.
    static const int kLockWaitMs = 10000;

    // True when neither file is left. False, with nothing removed, when the
    // lock could not be had; false also when a file could not be removed.
    static bool Clear(const QString& library, int lockWaitMs = kLockWaitMs);
};
