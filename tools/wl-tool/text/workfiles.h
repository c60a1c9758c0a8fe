#pragma once

#include <QString>

namespace wl {

// The work files of one run of the tool. The settings tool, the daemon and
// the user may start the tool at the same time, so a run never writes a
// work file another run reads: each run's files carry a suffix of their own
// in the work directory. When the run ends, the files the tool leaves for a
// later look ("wordlib_middle_file.txt", "tmp_user.uwl", ...) take their
// fixed names, each whole and from the run that ended last; the others go.
class WorkFiles {
public:
    // The path of this run's work file `name`. Empty when the work
    // directory cannot be used.
    static QString Path(const QString& name);
    // This run's suffix: a dot and random letters, the same for every file.
    static QString Suffix();
    // Gives the kept files their fixed names and removes the rest.
    static void Finish();
};

}  // namespace wl
