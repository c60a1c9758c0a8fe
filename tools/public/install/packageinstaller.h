#pragma once

#include "installationfolder.h"
#include "uniquefd.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

// Installs one downloaded package with the administrator's password. Each
// installation is one "sudo -S dpkg -i <package>" ("sudo -S rpm -Uvh
// <package>" on "neokylin") started with an argument list, so nothing the
// package name holds is ever read by a shell.
//
// An installation belongs to no window and to no process of the program's:
// a package manager cut off half-way leaves the system's packages broken,
// and two at once fail on dpkg's lock. sudo runs under a supervisor, a
// small shell that runs in a session of its own (SessionProcess), runs sudo
// as its child and notes sudo's exit status in the installation's folder
// (InstallationFolder) before it ends. sudo's standard output and error go
// to files of that folder, locked on the open files that the supervisor,
// sudo, dpkg and whatever they start all share. The installation counts as
// under way until sudo's status says that sudo ended by itself (what the
// package's scripts left running then is no part of it); when sudo ended by
// a signal, or the supervisor was ended before it noted the status (killed
// by its process id, the out-of-memory killer), for as long as any of them
// runs. The installer follows those files (shows, judges) as long as the
// program lives. So the installation runs to its end however the program
// ends: killed, cut off from its display, hung up on with its session, its
// pipes closed. Every start of either program sees that it runs
// (UnderWay()) and starts no second one until it is over, beside a program
// that may still read the last one's files.
//
// The password never lives here: when sudo prompts ("[sudo]" on its
// standard error) the installer asks the password provider, writes the
// answer and a line feed to sudo's standard input (a pipe from this
// process) and forgets it. The first prompt of an installation asks with
// retry false; any further prompt means sudo refused the last answer and
// asks with retry true. A provider that declines cancels: sudo's standard
// input is closed, and sudo gives up, as it does when the program is gone
// before sudo had its password.
//
// Outcome, decided once the installation is over: it failed when a line of
// its standard error said "有错误发生" or "conflicts with" (unless the same
// line asks to retry: "retry", "请重试"). Otherwise, when sudo ended by
// itself, it succeeded with status 0 and failed with any other. A status
// that says a signal ended sudo, or none (the supervisor was ended first),
// is not dpkg's outcome: it succeeded when dpkg said so ("quillon
// installed" on either channel, "正在设置" on standard output), and is
// unknown where it said neither: never a failure that may not have been
// one. A success marker does not end it: dpkg prints "正在设置" before the
// package's own scripts run, and these can still fail it. What follows such
// a marker, the marker's chunk included, is held back and passed on only
// when the installation does not then succeed. finished() is emitted once
// per installation, after its last output.
//
// The end is logged once (InstallationFolder::ClaimEnd): EndClaimed() tells
// the program that followed it whether the line is its to write; when that
// program was gone, the next start of either program writes it
// (ClaimEndedInstallations() when it starts, earlierEnded() from Start()).
//
// Right before sudo starts, the package is checked against the expected
// MD5; a package without an expected MD5 or with another digest is refused.
class PackageInstaller : public QObject {
    Q_OBJECT

public:
    enum class Outcome { Succeeded, Failed, Unknown };
    Q_ENUM(Outcome)

    // Fills `password` and returns true, or returns false to cancel.
    using PasswordProvider = std::function<bool(bool retry, QString& password)>;

    explicit PackageInstaller(QObject* parent = nullptr);
    ~PackageInstaller() override;

    void SetPasswordProvider(PasswordProvider provider);

    // The sudo arguments for `osType` and the package.
    static QStringList InstallArguments(const QString& osType, const QString& packagePath);
    // The sudo an installation runs, as PATH finds it; empty on a system
    // without one, where nothing can be installed (no password is to be
    // asked for then).
    static QString SudoPath();

    // Why a Start() began no installation, for the words the user reads.
    // One that found an installation under way did not fail
    // (StartFoundOneUnderWay()).
    enum class StartFailure {
        None,
        // No expected MD5, or the package has another digest.
        PackageRefused,
        // No sudo on PATH.
        SudoMissing,
        // No folder, or no room, for the installation's files.
        NoPlace,
        // Anything else that kept sudo from being started: the
        // installation's lock file, sudo's input and output, the start.
        Other,
    };
    Q_ENUM(StartFailure)

    // Checks the package, then starts sudo. False, with ErrorString() and
    // without finished(), when the package is refused, an installation is
    // under way (this one's or any other's: StartFoundOneUnderWay()) or sudo
    // cannot be started (StartFailed(), FailureReason()).
    bool Start(const QString& packagePath, const QString& expectedMd5, const QString& osType);
    bool StartFoundOneUnderWay() const { return m_startFoundOneUnderWay; }
    StartFailure StartFailed() const { return m_startFailure; }
    // Closes sudo's standard input: a waiting sudo gives up.
    void Cancel();

    // This installer follows an installation whose end it has not seen yet.
    bool IsRunning() const { return m_following; }
    // After finished(): the end is this program's to log (nobody logged it
    // before).
    bool EndClaimed() const { return m_endClaimed; }

    // An installation of this user is under way (InstallationFolder),
    // started by whichever start of either program.
    static bool UnderWay();
    // For a start of either program: the installations whose end came
    // while nobody followed them (the program that started one was gone)
    // and whose end nobody logged yet. Claims their ends and returns their
    // outcomes, for this program to log.
    static QList<Outcome> ClaimEndedInstallations();

    // How long the program's way out follows an installation.
    static constexpr int kEndBoundMs = 15 * 60 * 1000;
    // How long sudo has, from its start, to ask for its password in words
    // the installer knows ("[sudo]"), before a program on its way out takes
    // an installation that was given none for one waiting for a password
    // nobody can give.
    static constexpr int kAskWithinMs = 10 * 1000;
    // For the program's way out: waits until the installation is over
    // (sudo ended by itself, or else nothing of it runs any more), following
    // its output all the while, in slices that keep the way out open to end
    // signals (WayOut::AwaitStep); finished() comes as at any other end, so
    // the program that started the installation shows and logs its end.
    // Nobody is there to answer a question any more (SetUnattended); nor
    // one that was never seen: once sudo had kAskWithinMs from its start to
    // ask and no password was written to it (its prompt in other words, a
    // sudoers or PAM prompt, or lost), sudo's standard input is closed, and
    // a sudo that waits for a password gives up, while one that needed
    // none runs on. An installation that has its password is never ended
    // from here: past `boundMs` the installer stops following it and
    // returns false, and it runs on, its end left to the next start of
    // either program. True when it ended or nothing was running.
    bool AwaitEnd(int boundMs = kEndBoundMs);
    // The program is leaving: from now on no question is put to anyone. A
    // prompt that asks again is declined, and so is the one open now (sudo's
    // standard input closed, sudo gives up). AwaitEnd() begins with it.
    void SetUnattended();
    bool IsUnattended() const { return m_unattended; }

    QString ErrorString() const { return m_error; }
    // After a Start() that failed with NoPlace or Other: what stands in the
    // way, in the user's words (the folder or file concerned, and a disk
    // that is full); empty otherwise.
    QString FailureReason() const { return m_failureReason; }

    // Read what sudo has written to its standard output and standard
    // error so far (done by themselves every few moments).
    void ReadStandardOutput();
    void ReadStandardError();

    // The markers in the output of sudo, dpkg and rpm that decide the outcome.
    static bool IsSuccessText(const QString& text, bool standardOutput);
    static bool IsRetryText(const QString& text);
    static bool IsErrorText(const QString& text);
    // A line of standard error that fails the installation.
    static bool IsErrorLine(const QString& line);

    // How often the output files and the end are looked at.
    static constexpr int kFollowMs = 100;

signals:
    // A chunk of installer output for the user (prompts left out).
    void output(const QString& text);
    void finished(PackageInstaller::Outcome outcome);
    // Start() claimed the end of an earlier installation that ended while
    // nobody followed it: the line is this program's to log.
    void earlierEnded(PackageInstaller::Outcome outcome);

private:
    // One of sudo's output files as it is followed.
    struct Channel {
        UniqueFd fd;
        // What was read but not yet handed on: the start of a line still
        // being written.
        QByteArray pending;
        // The last look stopped before the end of what was written.
        bool more = false;
    };

    // Follows the installation: new output, then whether it ended.
    void Follow();
    // What the channel has that is ready to hand on: whole lines, a line
    // that stopped growing (a prompt waits for its answer), a piece of one
    // too long to keep back, or, once sudo ended (`ended`) and the file was
    // read to its end, everything. A look reads a bounded amount; `more`
    // tells there is more to read.
    static QByteArray TakeReady(Channel& channel, bool ended);
    // Once sudo has ended: all that is left in a channel's file.
    void TakeRest(bool standardOutput);
    void HandleStandardOutput(const QByteArray& bytes);
    void HandleStandardError(const QByteArray& bytes);
    // Reads what a channel has and notes its markers; false when the chunk
    // is dropped.
    bool TakeChunk(bool standardOutput, const QByteArray& bytes, QString& text);
    // Passes installer output on, or holds it back after a success marker.
    void Show(const QString& text);
    // The installation is over: the last output, the outcome, the claim of
    // the end.
    void OnEnded();
    // The outcome of an installation whose end came: the error lines of its
    // standard error, its success markers and sudo's status.
    static Outcome Judge(InstallationFolder& ended);
    static Outcome Judge(bool errorLine, bool successMarker, int status);
    void AnswerPrompt();
    // On the way out: no password was written to sudo, and sudo has had its
    // time to ask: nobody can answer any more (Cancel()).
    void GiveUpUnaskedPassword();
    void StopFollowing();
    // Stops following the installation and lets go of it: it runs on.
    void LeaveRunning();
    static QString Decode(const QByteArray& bytes);
    static QString WithoutPrompt(const QString& text);
    // Start() begins no installation: the log's words and the user's.
    bool NotStarted(StartFailure failure, const QString& error, const QString& reason = QString());
    // No folder or no room for the installation's files: `why` the user
    // reads, and that the disk is full when it has no room for `bytes`.
    bool NoPlace(const QString& error, const QString& why, qint64 bytes = 1);

    PasswordProvider m_provider;
    QString m_error;
    QString m_failureReason;
    StartFailure m_startFailure = StartFailure::None;
    bool m_startFoundOneUnderWay = false;

    // The installation followed.
    InstallationFolder m_folder;
    // sudo's standard input. An answer written after sudo ended fails
    // (EPIPE: the programs ignore SIGPIPE), and never waits: the pipe does
    // not block.
    UniqueFd m_input;
    Channel m_out;
    Channel m_err;
    QTimer* m_follow = nullptr;
    bool m_following = false;
    // Counts the installations, so that a question answered after its
    // installation ended is not written into the next one's.
    quint64 m_run = 0;
    bool m_endClaimed = false;

    QString m_stderrTail;
    // Since sudo was started.
    QElapsedTimer m_sinceStart;
    int m_promptsAnswered = 0;
    bool m_successMarker = false;
    // A line of standard error failed the installation.
    bool m_failed = false;
    QString m_heldBack;
    // A password provider is being asked (it may run a dialog).
    bool m_asking = false;
    // The program is leaving: no question is put to anyone any more.
    bool m_unattended = false;
};
