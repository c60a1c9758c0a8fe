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
};
