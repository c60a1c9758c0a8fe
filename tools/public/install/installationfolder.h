#pragma once

#include "uniquefd.h"
#include "workdir.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Where package installations live while they run and until their end has
// been logged: a folder of the user's runtime directory
// (SingleInstance::runtimeDirectory(), only the user can write there; the
// folder itself is made and checked as the work directory is), the same for
// every start of the settings tool and of the updater. It holds
//
//   "lock"    held exclusively for the whole installation by its
//             supervisor, the process that runs sudo (PackageInstaller); a
//             start that cannot share it knows an installation is under way
//             and starts none. scripts/run names its place too.
//   one folder per installation ("installation-" and six characters), held
//             (locked) by the program that follows the installation for as
//             long as it does, with
//     "stdout", "stderr"
//             what sudo and dpkg write on their standard output and error;
//     "status"
//             sudo's exit status, written by the supervisor once sudo ended.
//             The supervisor holds the file locked for as long as it lives:
//             the installation has ended exactly when that lock is free;
//     "logged"
//             made by whoever claims the installation's end, so that it is
//             logged once.
//
// Each installation keeps its own files, whatever the next one does: an
// installation can begin as soon as the last one's supervisor is gone,
// while the program that followed that one still reads its output. The
// program that follows an installation claims its end and removes its
// folder; when that program was gone first, the next start of either
// program does (ClaimEnded()). No folder stays once its end is claimed.
class InstallationFolder {
public:
    static const char kLock[];
    static const char kStandardOutput[];
    static const char kStandardError[];
    static const char kStatus[];
    static const char kLogged[];
    static const char kInstallationPrefix[];

    // The runtime directory's "quillon-install/"; empty when there is no
    // private runtime directory.
    static QString Path();
    static QString LockPath();
    // An installation is under way: someone holds its lock exclusively.
    // The look shares the lock for an instant, so looks at the same moment
    // never see each other.
    static bool UnderWay();

    InstallationFolder() = default;
    InstallationFolder(InstallationFolder&& other) noexcept;
    InstallationFolder& operator=(InstallationFolder&& other) noexcept;
    // Lets go of the lock and of an installation this object still
    // follows (LetGo()).
    ~InstallationFolder();

    // Opens the folder (makes it when `create`) and its lock file; false,
    // with ErrorString(), when there is none or it cannot be used.
    bool Open(bool create);
    bool IsOpen() const { return m_lock.valid(); }

    // Tries for at most `timeoutMs` to take the lock: a start that only
    // looks whether an installation is under way shares it for an instant.
    bool LockWithin(int timeoutMs);
    void Unlock();
    bool Locked() const { return m_locked; }
    // The descriptor the lock was taken on: given to the supervisor, which
    // holds the lock from then on.
    int LockDescriptor() const { return m_lock.get(); }
    // Once the supervisor has it: this object's descriptor goes without
    // letting go of the lock (that would take it from the supervisor too).
    void HandOverLock();

    // For a start of either program: claims the end of every installation
    // here that ended while nobody followed it (its supervisor and the
    // program that followed it are gone) and whose end nobody claimed yet;
    // `judge` gets each such installation (Status(), AnyLine()) before its
    // folder goes. The folders of installations whose end was claimed before
    // go too, and those of starts that never began an installation.
    void ClaimEnded(const std::function<void(InstallationFolder& ended)>& judge);

    // Under the lock: a new installation begins, in a folder of its own
    // that this object holds from now on. Its output files and its status
    // file are made and opened for writing; the status file is locked, for
    // the supervisor to hold.
    bool Begin(UniqueFd* standardOutput, UniqueFd* standardError, UniqueFd* status);
    // Nothing ran after Begin(): nobody is to log an end; the folder goes.
    void Discard();
    // A file of the installation, opened for reading.
    UniqueFd OpenForReading(const char* name);

    // The installation's supervisor is gone.
    bool Ended();
    // Once it ended: sudo's exit status as the supervisor noted it; -1 when
    // it noted none (it was killed).
    int Status();
    // True for the first to claim the end: that one logs it.
    bool ClaimEnd();
    // Whether a line of the file `name` passes `test` (the lines as they
    // are, without their line feed; a very long line comes in pieces).
    bool AnyLine(const char* name, const std::function<bool(const QByteArray&)>& test);
    // Once its end is claimed: the installation's folder goes.
    void Remove();
    // The follower lets go of the installation without removing its
    // folder: it runs on, and the next start claims its end.
    void LetGo();

    QString ErrorString() const { return m_error; }

private:
    bool Fail(const QString& why);
    UniqueFd OpenLockFile();
    // Opens `name` in the installation's folder, made new, for writing.
    bool Create(const char* name, UniqueFd* fd);

    WorkDir m_dir{QString()};
    UniqueFd m_lock;
    bool m_locked = false;
    // The installation: the path of its folder while this object holds it,
    // the folder and its status file open for reading.
    QString m_held;
    UniqueFd m_installation;
    UniqueFd m_status;
    QString m_error;
};
