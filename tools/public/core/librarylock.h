#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

struct stat;

// One writer at a time per library, across every program that reads a
// library in order to replace it (the word-library tool, the settings tool,
// the daemon): each would otherwise start from the library as it was and the
// later replacement would lose the words of the other.
//
// The lock is an advisory lock on a hidden file beside the library in its
// own directory (".user.uwl.lock" for "user.uwl"), so the kernel releases it
// when a holder dies. Beside the library, every program finds the same file
// whatever its environment (a lock in the work directory would follow
// XDG_CACHE_HOME) and whatever path leads to the directory; the library's
// own inode would not do, since every replacement gives it a new one. The
// lock file stays for the next writer: one per library, never one per run.
// Two names of one file (hard links) in different places would get two lock
// files, so such a library is refused.
//
// Once the lock is held, what writers that died left beside the library
// (hidden temporaries and staged backups of the atomic replace) is removed
// (AtomicFile::removeDeadLeftovers): no other writer of the library is
// under way then, and a temporary that a live program still holds stays.
//
//   LibraryLock lock(path);
//   if (!lock.Acquire(LibraryLock::kWaitMs)) ... fail with lock.ErrorString()
//
// A library reached through links is the file they lead to, resolved once
// when the lock is taken and checked again once it is held: a link pointed
// elsewhere meanwhile is followed to its new library, which is locked
// instead. From then on the writer reads, backs up and replaces Path() and
// never resolves the links again: a link re-pointed during the run would
// otherwise lead it to a library whose lock another writer holds. A link
// loop is no library and is refused. In the work directory links are not
// followed (see WorkDir): there the link itself is the library.
//
// Where a network wait sits between reading a library and replacing it, the
// lock is taken for the read and again for the replacement, and the library
// is only replaced when its Stamp is still the one taken at the read.
class LibraryLock {
public:
    // How long a writer that works in the background (the daemon's tasks,
    // the word-library tool's command line) waits for another one on the
    // same library: no window waits for it.
    static constexpr int kWaitMs = 300000;
    // The longest the settings tool waits for another writer, whether its
    // user sits through the wait or it runs behind the window (a user who
    // leaves the window ends a synchronisation's wait at once; an import or
    // a clear the user asked for waits on, up to this bound).
    static constexpr int kUserWaitMs = 30000;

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

    // Why Acquire failed.
    enum class Failure {
        None,
        Busy,      // another writer kept the library for the whole wait
        Unusable,  // the lock file cannot be made or used, or the library has a second name
    };

    // What stood in the way, for a program that words it for its user
    // (ErrorString() is the log's wording); ReasonPath() names the file or
    // folder concerned.
    enum class Reason {
        None,
        LinkLoop,            // the library's path is a link loop
        CannotCreateFolder,  // the library's folder cannot be made
        CannotOpenLockFile,
        LockFileNotOwned,    // the lock file is no regular file of this user
        CannotLock,          // the lock file refuses the lock itself
        OtherName,           // the library has a second name (a hard link)
        Busy,                // another writer kept it for the whole wait
    };

    explicit LibraryLock(const std::string& library);
    explicit LibraryLock(const QString& library);
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    // Waits at most timeoutMs for the lock; false (with a logged reason)
    // when it could not be had. Creates the library's directory when it is
    // missing, as the writer is about to write there.
    bool Acquire(int timeoutMs);
    // Told while Acquire waits for another writer: first as the wait
    // begins, then before every retry (about every 20 ms), on the thread
    // that waits. Returning false gives up at once (Failure::Busy). A
    // program that shows the wait, or stops waiting when its user leaves,
    // passes one.
    using WhileWaiting = std::function<bool()>;
    bool Acquire(int timeoutMs, const WhileWaiting& whileWaiting);
    // What most such programs pass: `tell` runs once, as the wait begins,
    // and the wait goes on while `keepGoing` (when given) says so.
    static WhileWaiting TellingOnce(std::function<void()> tell, std::function<bool()> keepGoing = {});
    void Release();
    bool Held() const { return m_fd >= 0; }

    // The library the held lock is for (see above); empty while not held.
    QString Path() const;
    QByteArray NativeLibrary() const { return m_held; }

    Failure failure() const { return m_failure; }
    // The reason of the last failed Acquire, naming the library or the lock
    // file.
    QString ErrorString() const { return m_error; }
    Reason reason() const { return m_reason; }
    QString ReasonPath() const { return m_reasonPath; }
    // What the last Acquire removed beside the library.
    QStringList RemovedLeftovers() const { return m_removed; }

    // The same library however its path is written: resolved links and
    // relative parts, also a link to a library that does not exist yet.
    static std::string Identity(const std::string& library);
    // The library `path` leads to now, as Acquire finds it; empty for a
    // link loop or a link that cannot be read.
    static QByteArray LibraryOf(const QByteArray& path);
    // The lock file of a library.
    static QString LockPath(const QString& library);
    // True when this process holds the lock of `library` and its lock file
    // is still the one at its path. False for a library this process never
    // locked, and for one whose lock file was removed or replaced while held:
    // a writer that started since holds the new one, so a replacement now
    // would lose its words.
    static bool StillHeldWhereHeld(const QByteArray& nativeLibrary);
    // The library of a lock this process holds that `nativePath` names: the
    // path the lock was asked for, or the library itself. Empty when no held
    // lock is for that path. The atomic replace writes there, so a caller
    // that replaces the path it locked writes what it locked.
    static QByteArray HeldLibraryFor(const QByteArray& nativePath);

private:
    bool Fail(Failure failure, Reason reason, const QString& path, const QString& why);
    bool HasOtherName(const QByteArray& library);
    // Locks the lock file of `library` within the deadline; `held` is the
    // lock file locked. False (with the reason) when it could not be had.
    bool LockFileOf(const QByteArray& library, const QDeadlineTimer& deadline, struct stat* held);
    // Where the asked path leads now; empty for a loop.
    QByteArray LibraryNow() const;

    std::string m_library;
    const WhileWaiting* m_whileWaiting = nullptr;  // during Acquire only
    int m_fd = -1;  // closing it releases the lock
    QByteArray m_lockPath;
    QByteArray m_held;  // the library locked, while held
    Failure m_failure = Failure::None;
    QString m_error;
    Reason m_reason = Reason::None;
    QString m_reasonPath;
    QStringList m_removed;
};
