#pragma once

#include "uniquefd.h"
#include "workdir.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Where package installations live while they run and until their end has
// been logged: one folder per user of the machine, "quillon-install/" in the
// user's private folder of the machine's temporary directory
// (WorkDir::sharedTmpPath(): "/tmp/quillon/", or "/tmp/quillon-<uid>/" when
// another user made that name first). The user id decides, no environment
// variable: every start of the settings tool and of the updater, from a
// desktop, su, ssh or cron alike, finds the same folder. The folder is made
// and checked as the work directory is (this user's alone, no link). It
// holds
//
//   "lock"    taken for a moment by a start that begins an installation,
//             from its look for one under way to the start of sudo: two
//             starts at once never both begin one. scripts/run names the
//             folder too.
//   one folder per installation ("installation-" and six characters), held
//             (locked) by the program that follows the installation for as
//             long as it does, with
//     "stdout", "stderr"
//             what sudo and dpkg write on their standard output and error.
//             Each is locked exclusively on the open file that becomes the
//             standard output and error of the supervisor, of sudo and of
//             everything they start; the kernel lets go of that lock only
//             when the last of these processes has closed it. So the
//             installation is under way (Running()) for as long as any of
//             its processes runs, whatever ended the supervisor. Standard
//             descriptors are the ones sudo keeps (it closes those above),
//             so this holds with the system's sudo as with the development
//             one. A look shares the lock for an instant, so looks at the
//             same moment never see each other.
//     "status"
//             the supervisor's notes: "started" once it runs, then sudo's
//             exit status once sudo ended. A supervisor that was ended
//             before it noted the status leaves the outcome unknown.
//     "logged"
//             made by whoever claims the installation's end, so that it is
//             logged once.
//
// Each installation keeps its own files, whatever the next one does: the
// next may begin as soon as nothing of the last one runs, while the program
// that followed that one still reads its output. The program that follows
// an installation claims its end and removes its folder; when that program
// was gone first, the next start of either program does (ClaimEnded()). A
// folder goes only once its end is claimed and nothing of it runs.
class InstallationFolder {
public:
    static const char kLock[];
    static const char kStandardOutput[];
    static const char kStandardError[];
    static const char kStatus[];
    static const char kLogged[];
    static const char kInstallationPrefix[];

    // This user's "quillon-install/" (ends with "/").
    static QString Path();
    static QString LockPath();
    // An installation of this user is under way: a process of one still
    // runs, begun by whichever start of either program.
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

    // Tries for at most `timeoutMs` to take the lock that a start holds
    // while it begins an installation.
    bool LockWithin(int timeoutMs);
    void Unlock();
    bool Locked() const { return m_locked; }

    // A process of one of the installations here still runs.
    bool AnyRunning();

    // For a start of either program: claims the end of every installation
    // here whose end came while nobody followed it (the program that
    // followed it is gone) and that nobody claimed yet; `judge` gets each
    // such installation (Status(), AnyLine()). The folders of installations
    // whose end was claimed go once nothing of them runs, and so do those
    // of starts that never began an installation.
    void ClaimEnded(const std::function<void(InstallationFolder& ended)>& judge);

    // Under the lock: a new installation begins, in a folder of its own
    // that this object holds from now on. Its output files and its status
    // file are made and opened for writing; the output files are locked
    // there, for the supervisor and all it starts to hold.
    bool Begin(UniqueFd* standardOutput, UniqueFd* standardError, UniqueFd* status);
    // Nothing ran after Begin(): nobody is to log an end; the folder goes.
    void Discard();
    // A file of the installation, opened for reading.
    UniqueFd OpenForReading(const char* name);

    // A process of the installation still runs.
    bool Running();
    // The supervisor ran (it noted so first).
    bool Begun();
    // Once sudo ended: its exit status as the supervisor noted it; -1 while
    // it noted none (sudo runs, or the supervisor was ended first).
    int Status();
    // The installation's end has come: sudo's status is noted, or nothing
    // of the installation runs any more (then its supervisor was ended
    // before it could note the status, and the outcome is unknown).
    bool Ended();
    // True for the first to claim the end: that one logs it.
    bool ClaimEnd();
    // Whether a line of the file `name` passes `test` (the lines as they
    // are, without their line feed; a very long line comes in pieces).
    bool AnyLine(const char* name, const std::function<bool(const QByteArray&)>& test);
    // Once its end is claimed: the installation's folder goes.
    void Remove();
    // The follower lets go of the installation without removing its
    // folder: it runs on, or its folder is left to the next start.
    void LetGo();

    QString ErrorString() const { return m_error; }
    // Why Open() found no folder it may use, in the user's words
    // (CoreReasonText: the folder and what stands there); empty when the
    // failure was another.
    QString FolderReason() const { return m_folderReason; }

private:
    bool Fail(const QString& why);
    // A folder that may not be used: the reason is also kept in the user's
    // words.
    bool FailFolder(const WorkDir& dir);
    UniqueFd OpenLockFile();
    // Opens `name` in the installation's folder, made new, for writing.
    bool Create(const char* name, UniqueFd* fd);
    // Takes the lock of both output files on their writers' open files.
    bool LockOutputs(int standardOutput, int standardError);
    // Opens the installation's files this object reads: its status and
    // its output files, whose locks tell whether it runs.
    void OpenInstallationFiles();
    // The supervisor's notes, whole lines only.
    QList<QByteArray> StatusLines();

    WorkDir m_dir{QString()};
    UniqueFd m_lock;
    bool m_locked = false;
    // The installation: the path of its folder while this object holds it,
    // the folder and its files open for reading.
    QString m_held;
    UniqueFd m_installation;
    UniqueFd m_status;
    UniqueFd m_outputs[2];
    QString m_error;
    QString m_folderReason;
};
