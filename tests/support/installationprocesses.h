#pragma once
// The processes of the package installations that this test's programs
// began: those that hold an installation's output file open for writing (the
// program that follows it only reads), in this test's
// installations' folder (below its own TMPDIR, so never another test's nor
// the user's). Among them the supervisor, the shell that runs sudo and notes
// its status, and whatever sudo started.

#include <QList>

class InstallationProcesses {
public:
    // Every process that holds an output file of one of this test's
    // installations open for writing.
    static QList<qint64> All();
    // The supervisors among them.
    static QList<qint64> Supervisors();
    // Those among them that run the program `name` (a stand-in script of
    // that name, as "sudo" or "dpkg").
    static QList<qint64> Running(const QString& name);
    // Kills (SIGKILL, by its number) the sudo of the one installation under
    // way, which stays dpkg's parent as the system's does, and waits until
    // its supervisor has noted sudo's status and ended; dpkg runs on. False
    // when there is not one such sudo, or the supervisor stays.
    static bool KillSudo();
};
