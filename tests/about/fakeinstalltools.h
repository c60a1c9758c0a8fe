#pragma once
// Fake sudo, dpkg and rpm for installation tests, installed first on PATH by
// TestEnv. The fake sudo insists on "-S", prompts "[sudo] password for
// tester: " (or SUDO_PROMPT, as the system's sudo does) on standard error,
// reads one line per prompt from standard input (kept in a file the test
// reads), refuses a wrong line with the refusal text and prompts again
// (three tries), then runs its arguments. Once it has read
// a line it looks for the expected password in the command line and the
// environment of every process it can see. The fake dpkg and rpm print what
// the test set and exit with the status the test set.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace FakeInstallTools {

// Installs the three fakes; `password` is what the fake sudo accepts. The
// test process then ignores SIGPIPE, as the programs do.
bool Install(const QString& password);
// What sudo prints after a wrong password (default "对不起，请重试。").
bool SetRefusalText(const QByteArray& text);
// What the fake `tool` ("dpkg" or "rpm") prints and its exit status.
bool SetToolOutput(const QString& tool, const QByteArray& standardOutput, const QByteArray& standardError,
                   int exitStatus = 0);
// Holds the fake `tool` once it has printed its output, as a long
// installation does, until Release(); it then prints `laterOutput` on
// standard output and ends with its status. Install() releases it.
bool Hold(const QString& tool, const QByteArray& laterOutput);
bool Release(const QString& tool);
// The fake sudo stays the parent of what it runs, as the system's sudo
// does, and ends with its status; else it becomes it. Install() sets false.
bool SetSudoStaysParent(bool parent);
// At its end the fake `tool` leaves a process running in the background
// that holds its output, as a package's script that restarts a service
// does, until EndLeftRunning(). Install() ends it.
bool LeaveRunning(const QString& tool);
bool EndLeftRunning(const QString& tool);
// What a real dpkg prints when the package's post-installation script
// fails: the set-up line on standard output, then the error on standard
// error; it then exits 1.
QByteArray SettingUpOutput();
QByteArray ScriptFailureError();
// The lines sudo read from its standard input, in order.
QStringList ReceivedLines();
// Files of processes whose command line or environment held the password.
QByteArray Leaks();
// The argument lists the fake `program` was called with.
QList<QStringList> Calls(const QString& program);

} // namespace FakeInstallTools
