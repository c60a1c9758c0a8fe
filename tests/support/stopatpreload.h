#pragma once
// Preloads the stop module (support/stopat) into a program under test and
// the programs it starts: the first rename() or link() (`call`, "rename" or
// "link") whose new name contains `name` stops the process (SIGSTOP) before
// the call is made; with `program` given, only in a program whose name
// contains it. The test finds it stopped (laterstart::IsStopped) and kills
// it there or lets it go on (SIGCONT).

#include <QMap>
#include <QProcessEnvironment>
#include <QString>

namespace stopat {

// The variables that do it.
QMap<QString, QString> Variables(const QString& call, const QString& name, const QString& program = QString());
// `env` with those variables.
QProcessEnvironment Environment(const QString& call, const QString& name, const QString& program = QString(),
                                QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

} // namespace stopat
