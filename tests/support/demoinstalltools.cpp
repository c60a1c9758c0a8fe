/*
 * Reads and writes the environment variables and files through which a test steers the development
 * sudo and dpkg. Environment() builds the base. WithSudoAsParent(), LeavingRunning() and
 * CountingRuns() each add one setting to a copy. Installed(), LeftRunning(), Runs() and
 * MostAtOnce() read back what dpkg wrote.
 */
#include "demoinstalltools.h"

#include "testenv.h"

#include <QRegularExpression>
#include <QSet>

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
    // Prepended, so these sudo and dpkg are found before any others on the program's PATH.
    env.insert(QStringLiteral("PATH"), standIns + QLatin1Char(':') + base.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QUILLON_DEMO_SUDO_PASSWORD"), Password());
    env.insert(QStringLiteral("QUILLON_DEMO_INSTALL_LOG"), recordPath);
    env.insert(QStringLiteral("QUILLON_DEMO_INSTALL_SECONDS"), QString::number(seconds));
    // Without a hold path the variable is left out entirely rather than set empty.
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
        // A line not in the record's form is kept with a mark rather than dropped, so a comparison
        // with the expected list fails and shows it.
        packages << (match.hasMatch() ? match.captured(1) : QStringLiteral("<unreadable: %1>").arg(each));
    }
    return packages;
}

QProcessEnvironment WithSudoAsParent(QProcessEnvironment env)
{
    env.insert(QStringLiteral("QUILLON_DEMO_SUDO_PARENT"), QStringLiteral("1"));
    return env;
}

QProcessEnvironment LeavingRunning(QProcessEnvironment env, const QString& path)
{
    env.insert(QStringLiteral("QUILLON_DEMO_INSTALL_LEAVES"), path);
    return env;
}

qint64 LeftRunning(const QString& path)
{
    const QByteArray text = TestEnv::readFile(path);
    // A number without its final newline may still be being written, so it reads as 0 until the
    // line ends: "4711\n" gives 4711, "47" gives 0, and an empty file gives 0.
    return text.endsWith('\n') ? text.trimmed().toLongLong() : 0;
}

QProcessEnvironment CountingRuns(QProcessEnvironment env, const QString& path)
{
    env.insert(QStringLiteral("QUILLON_DEMO_INSTALL_RUNS"), path);
    return env;
}

namespace {

// The notes of the dpkg runs in `path`: "begin" or "end", each with its
// process number.
QList<QByteArrayList> runNotes(const QString& path)
{
    QList<QByteArrayList> notes;
    for (const QByteArray& line : TestEnv::readFile(path).split('\n')) {
        // Skips empty pieces, such as the one after the file's last newline.
        if (!line.isEmpty())
            notes << line.split(' ');
    }
    return notes;
}

} // namespace

int Runs(const QString& path)
{
    int runs = 0;
    // Only begin notes count, so a dpkg killed before writing its end note still counts as a run.
    for (const QByteArrayList& note : runNotes(path))
        runs += note.first() == "begin" ? 1 : 0;
    return runs;
}

int MostAtOnce(const QString& path)
{
    QSet<QByteArray> running;
    int most = 0;
    for (const QByteArrayList& note : runNotes(path)) {
        if (note.first() == "begin")
            running.insert(note.value(1));
        else
            running.remove(note.value(1));
        // Takes the peak after each note. For example, begin 1, begin 2, end 1, begin 3 gives
        // sizes 1, 2, 1, 2, so the result is 2. An end for an unknown process number changes
        // nothing.
        most = qMax(most, running.size());
    }
    return most;
}

} // namespace demoinstall
