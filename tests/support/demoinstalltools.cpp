#include "demoinstalltools.h"

#include "testenv.h"

#include <QRegularExpression>

namespace demoinstall {

QString Password()
{
    return QStringLiteral("demo sudo 'pw'");
}

QProcessEnvironment Environment(const QString& recordPath, int seconds, const QProcessEnvironment& base,
                                const QString& holdPath)
{
    QProcessEnvironment env = base;
    const QString standIns = TestEnv::sourceDir() + QStringLiteral("fakeserver/demo-bin");
    env.insert(QStringLiteral("PATH"), standIns + QLatin1Char(':') + base.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QUILLON_DEMO_SUDO_PASSWORD"), Password());
    env.insert(QStringLiteral("QUILLON_DEMO_INSTALL_LOG"), recordPath);
    env.insert(QStringLiteral("QUILLON_DEMO_INSTALL_SECONDS"), QString::number(seconds));
    if (!holdPath.isEmpty())
        env.insert(QStringLiteral("QUILLON_DEMO_INSTALL_HOLD"), holdPath);
    return env;
}

QStringList Installed(const QString& recordPath)
{
    // "yyyy-mm-dd hh:mm:ss <package path>" a line.
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.+)$"));
    QStringList packages;
    const QString text = QString::fromUtf8(TestEnv::readFile(recordPath));
    for (const QString& each : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(each);
        packages << (match.hasMatch() ? match.captured(1) : QStringLiteral("<unreadable: %1>").arg(each));
    }
    return packages;
}

} // namespace demoinstall
