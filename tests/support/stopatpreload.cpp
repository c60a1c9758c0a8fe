#include "stopatpreload.h"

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
    for (auto it = variables.begin(); it != variables.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

} // namespace stopat
