#pragma once
// The development sudo and dpkg (tests/fakeserver/demo-bin) for a test that
// starts a real program which installs a package: they stand first on the
// program's PATH, the sudo accepts one password, and the dpkg notes each
// package in a record once it has written all its output. A dpkg that could
// not write a line (killed by SIGPIPE, or told the write failed) ends
// without a note, so the record tells whether an installation ran to its end.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace demoinstall {

// What the development sudo accepts.
QString Password();

// `base` with the stand-ins first on PATH, their password, their record at
// `recordPath`, and dpkg's output spread over about `seconds`; with a
// `holdPath`, dpkg waits after its first line while that file is there.
QProcessEnvironment Environment(const QString& recordPath, int seconds,
                                const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment(),
                                const QString& holdPath = QString());

// The packages the stand-in dpkg noted in the record, in order.
QStringList Installed(const QString& recordPath);

// `env` with sudo staying dpkg's parent, as the system's sudo does: a
// signal that ends sudo leaves dpkg running.
QProcessEnvironment WithSudoAsParent(QProcessEnvironment env);
// `env` with dpkg leaving a process running at its end that holds its
// output, as a package's script that restarts a service does, for as long
// as `path` is there; it writes its number into `path` (LeftRunning()).
QProcessEnvironment LeavingRunning(QProcessEnvironment env, const QString& path);
// The process a dpkg left running, once it has noted its number; 0 before.
qint64 LeftRunning(const QString& path);
// `env` with dpkg noting its begin and end in `path`.
QProcessEnvironment CountingRuns(QProcessEnvironment env, const QString& path);
// How many dpkg began, and the most that ran at once, by the notes in `path`.
int Runs(const QString& path);
int MostAtOnce(const QString& path);

} // namespace demoinstall
