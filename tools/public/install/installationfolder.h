#pragma once

#include "uniquefd.h"
#include "workdir.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Where a package installation lives while it runs and after it ended: a
// folder of the user's runtime directory (SingleInstance::runtimeDirectory(),
// only the user can write there; the folder itself is made and checked as
// the work directory is), the same for every start of the settings tool and
// of the updater. It holds
//
//   "lock"    held exclusively for the whole installation by its
//             supervisor, the process that runs sudo (PackageInstaller); a
//             start that cannot share it knows an installation is under way
//             and starts none;
//   "stdout", "stderr"
//             what sudo and dpkg write on their standard output and error,
//             which the program that started the installation follows;
//   "status"  sudo's exit status, noted by the supervisor once sudo ended;
//   "logged"  made by whoever logs the installation's end, so that it is
//             logged once: by the program that followed it, or by the next
//             start of either program when that program was gone.
//
// The files of the last installation stay until the next one begins.
// scripts/run names the lock's place too.
class InstallationFolder {
public:
    static const char kLock[];
    static const char kStandardOutput[];
    static const char kStandardError[];
    static const char kStatus[];
    static const char kLogged[];

    // The runtime directory's "quillon-install/"; empty when there is no
    // private runtime directory.
    static QString Path();
    static QString LockPath();
    // An installation is under way: someone holds its lock exclusively.
    // The look shares the lock for an instant, so looks at the same moment
    // never see each other.
    static bool UnderWay();

    InstallationFolder() = default;
    InstallationFolder(InstallationFolder&&) = default;
    InstallationFolder& operator=(InstallationFolder&&) = default;
    ~InstallationFolder();

    // Opens the folder (makes it when `create`) and its lock file; false,
    // with ErrorString(), when there is none or it cannot be used.
    bool Open(bool create);
    bool IsOpen() const { return m_lock.valid(); }

    // Takes the lock unless someone holds it.
    bool TryLock();
    // Tries for at most `timeoutMs`: a start that only looked whether an
    // installation is under way holds it for an instant.
    bool LockWithin(int timeoutMs);
    void Unlock();
    bool Locked() const { return m_locked; }
    // The descriptor the lock was taken on: given to the supervisor, which
    // holds the lock from then on.
    int LockDescriptor() const { return m_lock.get(); }
    // Once the supervisor has it: this object's descriptor goes without
    // letting go of the lock (that would take it from the supervisor too),
    // and a fresh one is opened for later looks.
    bool HandOverLock();

    // Under the lock: a new installation begins. Its output files are
    // emptied and opened for writing, the last one's status and the claim
    // of its end go.
    bool Begin(UniqueFd* standardOutput, UniqueFd* standardError);
    UniqueFd OpenForReading(const char* name);
    // Where the supervisor notes sudo's exit status.
    QString StatusPath() const;

    // Under the lock, once the installation ended.
    // An installation began here (and its files are those of the last one).
    bool HasInstallation();
    // sudo's exit status as the supervisor noted it; -1 when it noted none
    // (it was killed).
    int Status();
    // True for the first to claim the end: that one logs it.
    bool ClaimEnd();
    // Whether a line of the file `name` passes `test` (the lines as they
    // are, without their line feed; a very long line comes in pieces).
    bool AnyLine(const char* name, const std::function<bool(const QByteArray&)>& test);

    QString ErrorString() const { return m_error; }

private:
    bool Fail(const QString& why);
    UniqueFd OpenLockFile();

    WorkDir m_dir{QString()};
    UniqueFd m_lock;
    bool m_locked = false;
    QString m_error;
};
