#pragma once

#include <QString>

namespace wl {

// The work files of one run of the tool. The settings tool, the daemon and
// the user may start the tool at the same time, so a run never writes a
// work file another run reads: each run's files live in a run directory of
// its own in the work directory ("wltool-" and random letters), which the
// run holds locked while it lives. When the run ends, the files the tool
// leaves for a later look ("wordlib_middle_file.txt", "tmp_user.uwl", ...)
// take their fixed names in the work directory, each whole and from the run
// that ended last; the rest goes with the run directory. A run that was
// killed leaves its directory behind; the next run sweeps it once its lock
// is free.
class WorkFiles {
public:
    // The prefix of the tool's run directories.
    static const char kRunDirPrefix[];

    // The path of this run's work file `name`. Empty when the work
    // directory cannot be used.
    static QString Path(const QString& name);
    // Gives the kept files their fixed names and removes the rest.
    static void Finish();
    // Removes the run directories of runs that ended without Finish; a work
    // directory that is not there stays so.
    static void SweepDeadRuns();
};

}  // namespace wl
