/*
 * Builds the variables that load the stop module into a child program and stop or hold it at one
 * call. For holding, the hold file starts out empty here, so IsHeld is false until the module
 * writes "held" into it.
 */
#include "stopatpreload.h"

#include <QFile>

namespace stopat {

QMap<QString, QString> Variables(const QString& call, const QString& name, const QString& program)
{
    QMap<QString, QString> variables{
        {QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLON_STOPAT_MODULE)},
        {QStringLiteral("QUILLON_STOP_AT_CALL"), call},
        {QStringLiteral("QUILLON_STOP_AT_NAME"), name},
    };
    if (!program.isEmpty())
        variables.insert(QStringLiteral("QUILLON_STOP_AT_PROGRAM"), program);
    return variables;
}

QProcessEnvironment Environment(const QString& call, const QString& name, const QString& program,
                                QProcessEnvironment env)
{
    const QMap<QString, QString> variables = Variables(call, name, program);
    // insert() replaces any value env already has, so an LD_PRELOAD set there is replaced by the
    // module alone.
    for (auto it = variables.begin(); it != variables.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

QProcessEnvironment HoldingEnvironment(const QString& call, const QString& name, const QString& holdFile,
                                       const QString& program, QProcessEnvironment env)
{
    QFile file(holdFile);
    // If the file cannot be made, env still names it. The module opens it without creating it and
    // finds it missing, so the child runs on unheld.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning("the hold file %s cannot be made: nothing is held", qPrintable(holdFile));
    env = Environment(call, name, program, env);
    env.insert(QStringLiteral("QUILLON_STOP_AT_HOLD"), holdFile);
    return env;
}

bool IsHeld(const QString& holdFile)
{
    QFile file(holdFile);
    // An empty or missing file reads false.
    return file.open(QIODevice::ReadOnly) && file.readAll() == "held";
}

bool Release(const QString& holdFile)
{
    return QFile::remove(holdFile);
}

} // namespace stopat
