#pragma once
// Preloads the stop module (support/stopat) into a program under test and
// the programs it starts: the first call of the kind `call` whose name
// contains `name` stops the process (SIGSTOP) before the call is made; with
// `program` given, only in a program whose name contains it. The kinds:
// "rename" and "link" (the name is the new name) and "bus-call" (a method
// call made on a D-Bus connection; the name is "interface.member"). The test
// finds it stopped (laterstart::IsStopped) and kills it there or lets it go
// on (SIGCONT).
//
// Holding instead of stopping (HoldingEnvironment): the caller waits there,
// running, until the test lets it go on (Release). A held program takes the
// signals sent to it as they come, where a stopped one would take those
// waiting in the order of their numbers once it goes on.

#include <QMap>
#include <QProcessEnvironment>
#include <QString>

namespace stopat {

// The variables that do it.
QMap<QString, QString> Variables(const QString& call, const QString& name, const QString& program = QString());
// `env` with those variables.
QProcessEnvironment Environment(const QString& call, const QString& name, const QString& program = QString(),
                                QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

// `env` with the variables that hold the caller at that call for as long as
// the file `holdFile` exists; the file is made here.
QProcessEnvironment HoldingEnvironment(const QString& call, const QString& name, const QString& holdFile,
                                       const QString& program = QString(),
                                       QProcessEnvironment env = QProcessEnvironment::systemEnvironment());
// Whether a process is held at the call (it says so in the file).
bool IsHeld(const QString& holdFile);
// Lets it go on; whether the file was removed.
bool Release(const QString& holdFile);

} // namespace stopat
