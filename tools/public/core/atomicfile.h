#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include "tempfilelock.h"
#include "uniquefd.h"

#include <functional>
#include <memory>

#include <fcntl.h>

// Replaces a file the user cares about without ever leaving it half written
// or missing: the new content goes to a temporary file beside the target
// (created exclusively, never through a symlink), is optionally checked,
// flushed to disk and renamed over the target. On request the previous
// target is kept as target + ".bak" (or another backup suffix); the old
// backup is only replaced once the new one exists. Any failed step leaves
// the target as it was.
//
//   AtomicFile out(path);
//   out.setKeepBackup(true);
//   if (!out.open()) ...
//   out.device()->write(...);
//   if (!out.commit()) ... out.errorString()
//
// A symlinked target is resolved first, so the link itself survives, also
// when the file it points to is still to be made (it is made there); a link
// loop is refused. In the work directory (see WorkDir) links are never
// followed: the link itself is replaced. A library whose lock this process
// holds (see LibraryLock) is written where the lock was taken, and only
// while its lock is still held. The temporary file is held (TempFileLock)
// from its creation through the rename, so a sweep of another run never
// takes it for a dead run's leftover. Paths are byte strings to the file system: the QByteArray forms
// take names that are not valid in the locale's encoding unchanged.
//
// A file of a work directory (see WorkDir) can be named by the folder its
// WorkDir holds and a name in it: every step then works relative to that
// folder's descriptor, never through a link, so the file lands in the
// folder that was checked whatever its name leads to meanwhile.
class WorkDir;

class AtomicFile {
public:
    // Called with the path of the finished temporary file before it
    // replaces the target; returning false abandons the replacement.
    using Check = std::function<bool(const QString& tempPath)>;

    explicit AtomicFile(const QString& target);
    explicit AtomicFile(const QByteArray& nativeTarget);
    // `name` (one path component) in the folder `dir` holds; `dir` must have
    // been opened (ensure()).
    AtomicFile(const WorkDir& dir, const QString& name);
    ~AtomicFile();  // discards the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void setKeepBackup(bool keep) { m_keepBackup = keep; }
    // What the backup's name adds to the target's (default ".bak"). A
    // suffix other than the two the library writers use (".bak",
    // ".bak.tools") would leave a killed writer's staged backup behind.
    void setBackupSuffix(const QByteArray& suffix) { m_backupSuffix = suffix; }
    void setCheck(Check check) { m_check = std::move(check); }
    // Never replace an existing target: commit() then fails when a file
    // (or anything else) already has the target's name, also one that
    // appeared after open().
    void setNoReplace(bool noReplace) { m_noReplace = noReplace; }
    // Whether commit() flushes the content to the disk before the rename
    // (the default). A text that can be made again may skip it.
    void setSync(bool sync) { m_sync = sync; }

    bool open();
    // Where the new content goes. A write that the disk does not take in
    // full makes commit() fail, even when the caller ignored the result.
    QIODevice* device();
    // Writes the whole content of `source` to device(); false (with
    // errorString(), the temporary file discarded) when it cannot be read
    // or written in full. A source that is no regular file (a FIFO, a
    // device) is never waited on: Reason::NotRegularFile, naming it.
    bool copyContentFrom(const QString& source);
    bool commit();
    void cancel();

    QString targetPath() const { return m_target; }
    // The temporary file while open, as the file system names it (for a
    // check that must open it whatever its name).
    QByteArray nativeTempPath() const { return pathOf(m_nativeTemp); }
    QString errorString() const { return m_error; }
    // What failed, for a program that words it for its user (errorString()
    // is the log's wording); reasonPath() names the file concerned.
    enum class Reason {
        None,
        LinkLoop,               // the target is a link loop
        NotRegularFile,         // something else has the target's name (or the source's)
        CannotCreateTemporary,  // no new file can be made beside the target
        CannotBackUp,
        CannotReadSource,       // copyContentFrom: the source cannot be read
        CannotWrite,            // the new content was not taken in full
        TooLarge,               // the new content passes the file-size limit (ulimit -f)
        CheckFailed,
        LockLost,               // the library's lock was removed while held
        CannotCreate,           // setNoReplace: the target cannot be made
        CannotReplace,
        Busy,                   // SettingsFile: another writer kept the file's lock
    };
    Reason reason() const { return m_reason; }
    QString reasonPath() const { return m_reasonPath; }

    // Whether every name made beside the target (the temporary file, the
    // staged backup) stays within the file system's limit on a file name,
    // so that a replacement cannot fail for the length of the name alone.
    static bool nameFits(const QByteArray& nativeTarget);

    // What replacements of a target whose writer died (SIGKILL, a crash)
    // leave beside it: the temporary file ("." + name + "." + 8 letters or
    // digits) and the staged backup (the same with "bak." or "bak.tools."
    // before the letters).
    enum class Leftovers { Temporaries, TemporariesAndStagedBackups };
    // Removes the leftovers of `nativeTarget` (a path, links already
    // resolved) that are regular files of this user and that no live writer
    // holds (TempFileLock): a replacement under way keeps its temporary.
    // A staged backup carries no such hold, so only a writer that holds the
    // target's library lock (see LibraryLock), and thus knows that no other
    // writer backs it up, asks for those. Returns the paths removed.
    static QStringList removeDeadLeftovers(const QByteArray& nativeTarget, Leftovers kinds);

    // One-call forms.
    static bool writeFile(const QString& target, const QByteArray& data, bool keepBackup = false,
                          const Check& check = Check(), QString* error = nullptr);
    static bool copyFile(const QString& source, const QString& target, bool keepBackup = false,
                         const Check& check = Check(), QString* error = nullptr);

private:
    class Sink;
    static bool isLeftoverOf(const QByteArray& name, const QByteArray& targetName, Leftovers kinds);
    bool fail(const QString& message);
    bool fail(Reason reason, const QString& path, const QString& message);
    // Why the temporary file did not take the content: a size limit, or else.
    Reason writeReason() const;
    bool makeBackup();
    void removeTemp();
    bool LockStillHeld() const;
    // Where the *at() calls start: the folder held, or the working
    // directory for paths.
    int at() const { return m_dirFd.valid() ? m_dirFd.get() : AT_FDCWD; }
    // What names a file beside the target: its directory and "/", or
    // nothing relative to the folder held.
    QByteArray besidePrefix() const;
    // A path to `native` (as the *at() calls name it) that any call can open.
    QByteArray pathOf(const QByteArray& native) const;
    void syncDirectory() const;

    UniqueFd m_dirFd;  // the folder held, in that form

    QByteArray m_nativeRequested;
    QByteArray m_nativeTarget;
    QByteArray m_nativeTemp;
    QByteArray m_lockedLibrary;  // when the target is a library this process locked
    QByteArray m_backupSuffix = ".bak";
    QString m_target;
    QString m_tempPath;
    std::unique_ptr<Sink> m_temp;
    TempFileLock m_tempLock;
    QString m_error;
    Reason m_reason = Reason::None;
    QString m_reasonPath;
    Check m_check;
    bool m_keepBackup = false;
    bool m_sync = true;
    bool m_open = false;
    bool m_noReplace = false;
};
