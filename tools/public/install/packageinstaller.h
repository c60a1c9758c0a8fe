#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Installs one downloaded package with the administrator's password. Each
// installation is one "sudo -S dpkg -i <package>" process ("sudo -S rpm -Uvh
// <package>" on "neokylin") started with an argument list, so nothing the
// package name holds is ever read by a shell.
//
// The password never lives here: when sudo prompts ("[sudo]" on its
// standard error) the installer asks the password provider, writes the
// answer and a line feed to sudo's standard input and forgets it. The first
// prompt of an installation asks with retry false; any further prompt means
// sudo refused the last answer and asks with retry true. A provider that
// declines cancels: sudo's standard input is closed, and sudo gives up.
//
// Outcome, decided when sudo has ended: the installation failed when its
// standard error said "有错误发生" or "conflicts with" (unless the same chunk
// asks to retry: "retry", "请重试") or when sudo ended with another status
// than 0; otherwise it succeeded. "quillon installed" (either channel) or
// "正在设置" (standard output) does not end it: dpkg prints "正在设置" before
// the package's own scripts run, and these can still fail it. What follows
// such a marker, the marker's chunk included, is held back and passed on
// only when the installation then fails. finished() is emitted once per
// installation, after its last output.
//
// Right before sudo starts, the package is checked against the expected
// MD5; a package without an expected MD5 or with another digest is refused.
//
// An installation is never cut off by the program's end: a dpkg stopped
// half-way, or killed by SIGPIPE because nobody reads its output any more,
// leaves the system's packages broken. On the way out the program calls
// AwaitEnd(), which keeps reading until sudo has ended.
class PackageInstaller : public QObject {
    Q_OBJECT

public:
    // Fills `password` and returns true, or returns false to cancel.
    using PasswordProvider = std::function<bool(bool retry, QString& password)>;

    explicit PackageInstaller(QObject* parent = nullptr);
    ~PackageInstaller() override;

    void SetPasswordProvider(PasswordProvider provider);

    // The sudo arguments for `osType` and the package.
    static QStringList InstallArguments(const QString& osType, const QString& packagePath);

    // Checks the package, then starts sudo. False, with ErrorString() and
    // without finished(), when the package is refused, an installation is
    // still running or sudo cannot be started.
    bool Start(const QString& packagePath, const QString& expectedMd5, const QString& osType);
    // Closes sudo's standard input: a waiting sudo gives up.
    void Cancel();

    bool IsRunning() const;

    // How long the program's way out waits for an installation to end.
    static constexpr int kEndBoundMs = 15 * 60 * 1000;
    // For the program's way out: waits until sudo has ended, reading its
    // output all the while (so neither sudo nor dpkg ever writes into a pipe
    // nobody reads), in slices that keep the way out open to end signals
    // (WayOut::AwaitStep); finished() comes as at any other end. Nobody is
    // there to answer a question any more (SetUnattended). Past `boundMs`
    // sudo is ended. False when it had to be ended; true when it ended by
    // itself or nothing was running.
    bool AwaitEnd(int boundMs = kEndBoundMs);
    // The program is leaving: from now on no question is put to anyone. A
    // prompt that asks again is declined, and so is the one open now (sudo's
    // standard input closed, sudo gives up). AwaitEnd() begins with it.
    void SetUnattended();
    bool IsUnattended() const { return m_unattended; }

    QString ErrorString() const { return m_error; }

    // Read what sudo has written to its standard output and standard
    // error so far (done by themselves whenever something arrives).
    void ReadStandardOutput();
    void ReadStandardError();

    // The markers in the output of sudo, dpkg and rpm that decide the outcome.
    static bool IsSuccessText(const QString& text, bool standardOutput);
    static bool IsRetryText(const QString& text);
    static bool IsErrorText(const QString& text);

signals:
    // A chunk of installer output for the user (prompts left out).
    void output(const QString& text);
    void finished(bool ok);

private:
    // Reads what a channel has and notes its markers; false when the chunk
    // is dropped.
    bool TakeChunk(bool standardOutput, QString& text);
    // Passes installer output on, or holds it back after a success marker.
    void Show(const QString& text);
    void OnProcessFinished(int exitCode, QProcess::ExitStatus status);
    void AnswerPrompt();
    // Ends sudo (and through it dpkg): asked first, then killed.
    void EndSudo();
    static QString Decode(const QByteArray& bytes);
    static QString WithoutPrompt(const QString& text);

    PasswordProvider m_provider;
    QPointer<QProcess> m_process;
    QString m_error;
    QString m_stderrTail;
    int m_promptsAnswered = 0;
    bool m_successMarker = false;
    bool m_failed = false;
    QString m_heldBack;
    // A password provider is being asked (it may run a dialog).
    bool m_asking = false;
    // The program is leaving: no question is put to anyone any more.
    bool m_unattended = false;
};
