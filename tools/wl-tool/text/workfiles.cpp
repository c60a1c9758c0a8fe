/*
 * Keeps the run directory and the names handed out in function-level statics. Path makes the
 * directory on first use and records each name. Finish uses that record to move the kept files
 * out, then removes the directory and clears both, so a later Path makes a new one.
 */
#include "workfiles.h"

#include "workdir.h"

#include <QDebug>
#include <QFile>
#include <QSet>

namespace wl {

namespace {

// What a run leaves for a look afterwards, under these names.
const char* const kKeptNames[] = {"wordlib_middle_file.txt", "wordlib_only_hz.txt", "tessel_middle.txt",
                                  "tmp_user.uwl"};

QSet<QString>& Used()
{
    static QSet<QString> names;
    return names;
}

// This run's directory, made on first use ("" until then or when it cannot
// be made).
QString& RunDir()
{
    static QString dir;
    return dir;
}

}  // namespace

const char WorkFiles::kRunDirPrefix[] = "wltool-";

QString WorkFiles::Path(const QString& name)
{
    if (RunDir().isEmpty()) {
        WorkDir work;
        RunDir() = work.createRunDir(QLatin1String(kRunDirPrefix));
        if (RunDir().isEmpty()) {
            qWarning().noquote() << work.errorString();
            // RunDir stays empty, so the next call tries to make the directory again.
            return QString();
        }
    }
    // Recorded so Finish knows which kept names this run used.
    Used().insert(name);
    return RunDir() + name;
}

void WorkFiles::Finish()
{
    if (RunDir().isEmpty())
        return;
    WorkDir work;
    for (const QString& name : qAsConst(Used())) {
        bool kept = false;
        for (const char* keptName : kKeptNames)
            kept = kept || name == QLatin1String(keptName);
        // A kept file that cannot be moved is only logged.
        if (kept && !work.moveOutOfRunDir(RunDir(), name))
            qDebug().noquote() << work.errorString();
    }
    work.removeRunDir(RunDir());
    RunDir().clear();
    Used().clear();
}

void WorkFiles::SweepDeadRuns()
{
    WorkDir work;
    // Each removed directory is logged.
    for (const QString& name : work.sweepDeadRunDirs({QLatin1String(kRunDirPrefix)}))
        qDebug().noquote() << "removed the work files of an ended run:" << name;
}

}  // namespace wl
