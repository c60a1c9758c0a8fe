#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class UniqueFd;

// The programs' scratch directory. Its default place ("/tmp/quillon/" unless
// XDG_CACHE_HOME is set) can be shared with other users of the machine, so it
// is only used when it is a real directory (not a symlink) owned by this user
// and not writable by group or others; it is created with mode 0700. Files in
// it are opened without following symlinks. Work that cleans up after itself
// does so in a private per-run subdirectory, never by deleting names it did
// not create.
//
// Any user can make "/tmp/quillon" first (or plant a link there), and the
// first user of a shared machine owns it. When it cannot be used safely by
// this user, every program of this user works in "/tmp/quillon-<uid>/"
// instead, under the same checks; all of them resolve the place through
// sharedTmpPath(), so a file one program names is the one another reads. A
// fallback another user took first is refused like the folder before it:
// there is no third place.
//
// The folder is opened once and checked by its descriptor, which the object
// then holds: the files it makes, moves and removes are made relative to
// that descriptor, so the folder that was checked is the folder written,
// also when its name is given to something else meanwhile (a link to
// another user's folder). heldPath() names the folder actually written.
// Copies share the descriptor.
class WorkDir {
public:
    // XDG_CACHE_HOME + "quillon/", or sharedTmpPath() (always ends with "/").
    // Every user of the work directory, the run-directory sweeps and checks
    // included, goes through this.
    static QString defaultPath();
    // "/tmp/quillon/" while it is missing or safe for this user, else this
    // user's own "/tmp/quillon-<uid>/" (the euid). Looked at, never created:
    // ensure() does that and checks again. Test builds use the temporary
    // directory (TMPDIR) in place of "/tmp".
    static QString sharedTmpPath();
    // Both names this user's private folder of the temporary directory can
    // have, "quillon/" and "quillon-<uid>/" there, in that order: which one
    // sharedTmpPath() gives can change while a program runs (the other
    // user's folder goes), so what must be found wherever it was made is
    // looked for in both.
    static QStringList sharedTmpNames();

    // A work directory at `dir` (default: defaultPath()).
    explicit WorkDir(const QString& dir = defaultPath());

    // Creates the directory (0700, missing parents 0700 too) when needed,
    // opens it and checks what was opened: a real directory of this user
    // alone. False, with errorString(), otherwise. Once it holds a folder
    // the object keeps it.
    bool ensure();
    // As ensure() for a folder that is already there; makes nothing. False
    // with reason() Missing when there is none.
    bool openExisting();
    // The descriptor of the folder ensure() or openExisting() checked; -1
    // before.
    int fd() const;
    // Where the held folder is now, ending with "/" (path() when none is
    // held or its place cannot be told): the name a message gives a file
    // made in it.
    QString heldPath() const;

    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + name; }
    QString errorString() const { return m_error; }
    // Why ensure() or createRunDir() failed, for a program that words it for
    // its user (errorString() is the log's wording): the directory at path()
    // could not be made, or what stands there is no directory of this user
    // alone.
    enum class Reason { None, CannotCreate, Unsafe, Missing };
    Reason reason() const { return m_reason; }
    // What made it unsafe (Reason::Unsafe), for the same purpose.
    enum class Unsafety { None, SymbolicLink, NotDirectory, OtherUser, OpenToOthers };
    Unsafety unsafety() const { return m_unsafety; }

    // Opens `name` (one path component) inside the directory for writing,
    // creating it with mode 0600, without following a symlink. Truncates
    // unless `append`. Calls ensure() first; the file is made in the folder
    // it checked.
    bool openForWrite(QFile& file, const QString& name, bool append = false);
    // Writes `data` as the whole content of `name`.
    bool writeFile(const QString& name, const QByteArray& data);

    // Creates a fresh private subdirectory (mkdtemp) named prefix + random
    // characters; returns its path ending with "/", or "" on failure. The
    // process holds a lock on the directory until removeRunDir (or its end,
    // when the kernel drops the lock), which tells sweepDeadRunDirs that the
    // run is alive.
    QString createRunDir(const QString& prefix = QStringLiteral("run-"));
    // Removes a directory made by createRunDir together with its content.
    // Refuses anything that is not a real directory directly inside this
    // work directory.
    bool removeRunDir(const QString& runDir);
    // Moves the file `name` out of the run directory `runDir` that this
    // process made here into the work directory itself, replacing what has
    // that name there (a link is replaced, not followed).
    bool moveOutOfRunDir(const QString& runDir, const QString& name);
    // The names of the run directories (prefix + six characters) that stand
    // here now, live or dead; none where the folder is not there.
    QStringList runDirNames(const QStringList& prefixes);
    // Removes the run directories (prefix + six characters) that runs which
    // died left behind: those whose lock nobody holds. A live run's
    // directory, also one just being made, is never touched. A work
    // directory that is not there is not made. Returns the names removed.
    QStringList sweepDeadRunDirs(const QStringList& prefixes);
    // As above, for runs whose directory may outlive them: a dead run's
    // directory goes only when `mayGo`, called with it locked (its
    // descriptor), agrees; the lock stays taken until it has gone.
    QStringList sweepDeadRunDirs(const QStringList& prefixes, const std::function<bool(int dirFd)>& mayGo);
    // Lets go of the lock on a run directory this process made without
    // removing it: it is then a dead run's, left to the next sweep.
    void releaseRunDir(const QString& runDir);

    // Whether `dir` is a run directory made by createRunDir with one of
    // `prefixes`, directly inside the default work directory and still safe.
    static bool isRunDirOf(const QString& dir, const QStringList& prefixes);

    // Whether `nativeDir` is the default work directory or lies inside it:
    // a link there may have been planted, so writers replace it instead of
    // following it.
    static bool holds(const QByteArray& nativeDir);

    // Checks an existing directory: real directory, owned by the effective
    // user, not writable by group or others.
    static bool isSafeDirectory(const QString& dir, QString* error = nullptr, Unsafety* unsafety = nullptr);

    // Opens any file for writing without following a symlink at its last
    // component, creating it with `mode` (subject to the umask). Only
    // regular files owned by this user and without a second (hard) link
    // are accepted.
    static bool openNoFollow(QFile& file, const QString& path, bool append, int mode = 0600,
                             QString* error = nullptr);

    // Called, in test builds, each time a folder has passed its check by
    // descriptor and before anything is made in it, with its path: a test
    // gives the name to something else there.
    using CheckedHook = std::function<void(const QString& path)>;
    static void SetCheckedHookForTesting(CheckedHook hook);

private:
    static QString sharedTmpBase();
    bool openChecked(bool create);
    bool fail(Reason reason, Unsafety unsafety, const QString& error);

    QString m_path;
    std::shared_ptr<UniqueFd> m_fd;  // the folder checked; closed with the last copy
    QString m_error;
    Reason m_reason = Reason::None;
    Unsafety m_unsafety = Unsafety::None;
};
