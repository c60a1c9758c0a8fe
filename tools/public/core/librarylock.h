#pragma once

#include <QFile>

#include <string>

// Keeps two runs of the tool from rebuilding one library at the same time:
// each would start from the library as it was and the later replacement
// would lose the words of the other. The lock is an advisory lock on a file
// in the work directory named after the library's resolved path; a run that
// cannot get it in time fails instead of waiting for ever.
class LibraryLock {
public:
    explicit LibraryLock(const std::string& library);
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    // Waits at most timeoutMs for the lock; false (with a logged reason)
    // when it could not be had.
    bool Acquire(int timeoutMs);

    // The same library however its path is written: resolved links and
    // relative parts, for a library that does not exist yet its directory.
    static std::string Identity(const std::string& library);

private:
    std::string m_library;
    QFile m_file;  // closing it releases the lock
};
