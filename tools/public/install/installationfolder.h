#pragma once

#include "uniquefd.h"
#include "workdir.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Where package installations live while they run and until their end has
// been logged: one folder per user of the machine, "quillon-install/" in the
// user's private folder of the machine's temporary directory
// (WorkDir::sharedTmpPath(): "/tmp/quillon/", or "/tmp/quillon-<uid>/" when
// another user made that name first). The user id decides, no environment
// variable: every start of the settings tool and of the updater, from a
// desktop, su, ssh or cron alike, finds the same folder. The folder is made
// and checked as the work directory is (this user's alone, no link).
//
// Which of the two names a start uses can change while an installation runs
// (the other user's "/tmp/quillon" goes, and the next start makes its own
// there), so every start also looks in the other one, where it stands and is
// this user's alone (Paths()): installations are looked for, and their ends
// claimed, in both. A start that begins one holds the lock of each folder it
// looks in, in the order of Paths(), having made its own first: of two
// starts at once that each make a folder of their own, the later one finds
// the other's folder and waits for its lock. Each folder holds
//
//   "lock"    taken for a moment by a start that begins an installation,
//             from its look for one under way to the start of sudo: two
//             starts at once never both begin one. scripts/run names the
//             folders too.
//   one folder per installation ("installation-" and six characters), held
//             (locked) by the program that follows the installation for as
//             long as it does, with
//     "stdout", "stderr"
//             what sudo and dpkg write on their standard output and error.
//             Room for their first words (sudo's prompt, what it says
//             when it gives up, dpkg's first lines) is kept for them
//             before sudo starts (RoomBytes()): a prompt that a full disk
//             lost would leave sudo waiting for a password nobody was
//             asked for.
//             Each is locked exclusively on the open file that becomes the
//             standard output and error of the supervisor, of sudo and of
//             everything they start; the kernel lets go of that lock only
//             when the last of these processes has closed it. Standard
//             descriptors are the ones sudo keeps (it closes those above),
//             so this holds with the system's sudo as with the development
//             one. A look shares the lock for an instant, so looks at the
//             same moment never see each other.
//     "status"
//             the supervisor's notes: "started" once it runs, then sudo's
//             exit status once sudo ended; their room is kept too.
//     "logged"
//             made by whoever claims the installation's end, so that it is
//             logged once.
//
// An installation is under way (InProgress()) until sudo's status says that
// sudo ended by itself; what then still holds its output is something the
// package's scripts left running (a service they restarted), no part of it.
// sudo ended by a signal (its status above 128) may leave dpkg running, and
// a supervisor ended before it noted the status leaves none: then the
// installation is under way for as long as any of its processes runs.
//
// Each installation keeps its own files, whatever the next one does: the
// next may begin as soon as the last one is over, while the program that
// followed that one still reads its output. The program that follows an
// installation claims its end and removes its folder; when that program
// was gone first, the next start of either program does (ClaimEnded()). A
// folder goes only once its end is claimed and nothing holds its output.
class InstallationFolder {
public:
    static const char kLock[];
    static const char kStandardOutput[];
    static const char kStandardError[];
    static const char kStatus[];
    static const char kLogged[];
    static const char kInstallationPrefix[];

    // This user's "quillon-install/" where a new installation begins (ends
    // with "/").
    static QString Path();
    // Each place this user's installations can be: "quillon-install/" in
    // either name of the user's private folder (WorkDir::sharedTmpNames()).
    static QStringList Paths();
    // An installation of this user is under way, begun by whichever start
    // of either program, in either place.
    static bool UnderWay();
    // A status of sudo that says a signal ended it: not dpkg's outcome, and
    // dpkg may run on.
    static bool IsSignalStatus(int status);
    // The room a new installation's files are given before sudo starts.
    static qint64 RoomBytes();

    InstallationFolder() = default;
    InstallationFolder(InstallationFolder&& other) noexcept;
    InstallationFolder& operator=(InstallationFolder&& other) noexcept;
    // Lets go of the lock and of an installation this object still
    // follows (LetGo()).
    ~InstallationFolder();

    // Opens the folder of Path() (makes it when `create`) and its lock file,
    // and the other place of Paths() where it stands and is this user's
    // alone. False, with ErrorString(), when Path() cannot be used
    // (`create`) or no place stands (not `create`).
    bool Open(bool create);
    bool IsOpen() const { return !m_places.empty(); }

    // Tries for at most `timeoutMs` to take the locks, in each place opened,
    // that a start holds while it begins an installation.
    bool LockWithin(int timeoutMs);
    void Unlock();
    bool Locked() const;

    // One of the installations in the places opened is under way.
    bool AnyRunning();

    // For a start of either program: claims the end of every installation
    // in the places opened whose end came while nobody followed it (the
    // program that followed it is gone) and that nobody claimed yet; `judge`
    // gets each such installation (Status(), AnyLine()). The folders of
    // installations whose end was claimed go once nothing holds their
    // output, and so do those of starts that never began an installation.
    void ClaimEnded(const std::function<void(InstallationFolder& ended)>& judge);

    // Under the lock: a new installation begins, in a folder of its own
    // that this object holds from now on. Its output files and its status
    // file are made, given their room (false on a disk without it) and
    // opened for writing; the output files are locked there, for the
    // supervisor and all it starts to hold.
    bool Begin(UniqueFd* standardOutput, UniqueFd* standardError, UniqueFd* status);
    // Nothing ran after Begin(): nobody is to log an end; the folder goes.
    void Discard();
    // A file of the installation, opened for reading.
    UniqueFd OpenForReading(const char* name);

    // A process holds the installation's output: one of it, or one its
    // package's scripts left running.
    bool Running();
    // The supervisor ran (it noted so first).
    bool Begun();
    // Once sudo ended: its exit status as the supervisor noted it; -1 while
    // it noted none (sudo runs, or the supervisor was ended first).
    int Status();
    // sudo's status is noted and says it ended by itself.
    bool EndedNormally();
    // The installation is under way: a process holds its output and sudo
    // did not end by itself.
    bool InProgress();
    // The installation's end has come: it is no longer under way. When sudo
    // did not end by itself, only what dpkg said tells its outcome.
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
    // One place of Paths() as a start opened it.
    struct Place {
        WorkDir dir{QString()};
        UniqueFd lock;
        bool locked = false;
    };

    bool Fail(const QString& why);
    // A folder that may not be used: the reason is also kept in the user's
    // words.
    bool FailFolder(const WorkDir& dir);
    // Opens `path` and the user's folder that holds it (makes them when
    // `create`) and its lock file into `place`; false, with the reason for
    // `path`, when it cannot be used.
    bool OpenPlace(const QString& path, bool create, Place* place);
    static UniqueFd OpenLockFile(const WorkDir& dir);
    // An installation in `dir` is under way.
    static bool AnyRunningIn(WorkDir& dir);
    static void ClaimEndedIn(WorkDir& dir, const std::function<void(InstallationFolder& ended)>& judge);
    // Opens `name` in the installation's folder, made new, for writing, and
    // keeps `room` bytes of the disk for what is written there.
    bool Create(const char* name, qint64 room, UniqueFd* fd);
    // Takes the lock of both output files on their writers' open files.
    bool LockOutputs(int standardOutput, int standardError);
    // Opens the installation's files this object reads: its status and
    // its output files, whose locks tell whether it runs.
    void OpenInstallationFiles();
    // The supervisor's notes, whole lines only.
    QList<QByteArray> StatusLines();

    // The places opened, in the order of Paths().
    std::vector<Place> m_places;
    // The place of Path(), where this object begins an installation.
    WorkDir m_dir{QString()};
    // The installation: the path of its folder while this object holds it,
    // the folder and its files open for reading.
    QString m_held;
    UniqueFd m_installation;
    UniqueFd m_status;
    UniqueFd m_outputs[2];
    QString m_error;
    QString m_folderReason;
};
