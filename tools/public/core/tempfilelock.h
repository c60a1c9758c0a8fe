#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Tells the temporary file of a live run from one that a run which died
// left behind. Its maker holds an advisory lock (flock) on the file from
// the moment the file is made until it has been renamed into place or
// removed; the kernel drops the lock when the maker dies. A sweep removes a
// file only when it can take that lock itself, and removes it while it
// holds it, so a live run's temporary is never removed and a dead run's
// always can be.
//
// The lock belongs to the file, not to its name: a rename carries it along,
// so the maker keeps it through the rename and lets go afterwards. It lies
// on a descriptor of its own, so closing the descriptor the content was
// written through (to learn of a failed write) does not drop it early.
//
//   TempFileLock lock;
//   const int fd = lock.makeHeld([&] { return ::open(temp, O_WRONLY | O_CREAT | O_EXCL ..., 0600); },
//                                [&](int fd) { ::close(fd); ::unlink(temp); });
//   if (fd < 0) ... no file could be made
//   ... write, close, rename ...
//   lock.release();
class TempFileLock {
public:
    // Makes a new file and returns its descriptor, -1 (errno set) when none
    // can be made.
    using Make = std::function<int()>;
    // Lets go of a file made that a sweep removed before it was locked.
    using Discard = std::function<void(int fd)>;

    TempFileLock() = default;
    ~TempFileLock();
    TempFileLock(const TempFileLock&) = delete;
    TempFileLock& operator=(const TempFileLock&) = delete;

    // Makes a temporary file with `make` and locks it (take). When a sweep
    // took it for a leftover first, `discard` gets rid of it and another is
    // made, a few times at most. Returns the locked file's descriptor; -1
    // when `make` failed (its errno stands) or every file made was swept
    // (EAGAIN).
    int makeHeld(const Make& make, const Discard& discard);

    // Locks the file this process just made (exclusively) and holds open on
    // `fd`. False when the file is gone by then: a sweep that took it for a
    // leftover in the instant before the lock was had removed it. Waits
    // while a sweep holds the lock, which it does only to remove the file.
    bool take(int fd);
    void release();
    bool held() const { return m_fd >= 0; }

    // Removes the regular file `name` of the directory `dirFd` when no live
    // run holds its lock; false when it is held, gone, not a regular file,
    // cannot be read, or its name was given to another file meanwhile.
    // Links are not followed.
    static bool removeIfDead(int dirFd, const QByteArray& name);
    static bool removeIfDead(const QString& path);
    // Whether a live run (this one included) holds the lock of `path`.
    static bool isHeld(const QString& path);

private:
    int m_fd = -1;  // closing it releases the lock
};
