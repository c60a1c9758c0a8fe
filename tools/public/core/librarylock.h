#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

// One writer at a time per library, across every program that reads a
// library in order to replace it (the word-library tool, the settings tool,
// the daemon): each would otherwise start from the library as it was and the
// later replacement would lose the words of the other. The lock is an
// advisory lock on an open file in the "locks/" folder of the work directory,
// one file per library named after the library's resolved path, so the
// kernel releases it when a holder dies and no file is added per run. A run
// that cannot get it in time fails instead of waiting for ever.
//
//   LibraryLock lock(path);
//   if (!lock.Acquire(LibraryLock::kWaitMs)) ... fail, change nothing
//
// Where a network wait sits between reading a library and replacing it, the
// lock is taken for the read and again for the replacement, and the library
// is only replaced when its Stamp is still the one taken at the read.
class LibraryLock {
public:
    // How long a writer waits for another one on the same library.
    static constexpr int kWaitMs = 300000;

    // What "unchanged since it was read" compares. A missing library has a
    // stamp too, equal only to that of a library that is still missing.
    struct Stamp {
        bool exists = false;
        qint64 size = -1;
        qint64 mtimeNs = 0;
        QByteArray md5;

        static Stamp Of(const QString& library);
        bool operator==(const Stamp& other) const;
        bool operator!=(const Stamp& other) const { return !(*this == other); }
    };

    explicit LibraryLock(const std::string& library);
    explicit LibraryLock(const QString& library);
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    // Waits at most timeoutMs for the lock; false (with a logged reason)
    // when it could not be had.
    bool Acquire(int timeoutMs);
    void Release();
    bool Held() const { return m_file.isOpen(); }

    // The same library however its path is written: resolved links and
    // relative parts, for a library that does not exist yet its directory.
    static std::string Identity(const std::string& library);
    // The folder that holds the lock files (ends with "/").
    static QString LockDir();

private:
    std::string m_library;
    QFile m_file;  // closing it releases the lock
};
