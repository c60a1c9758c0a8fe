/*
 * Writes timestamped lines to the tasks' log files. Write and WriteTagged build a line with
 * FormatLine, and Append creates the log directory and appends the line through BoundedLog under
 * one process-wide mutex. With tagged set, "-" and the tag go between time and colon; for example,
 * tag "7" and text "ok" give the time followed by "-7:ok" and a newline.
 */
#include "tasklog.h"

#include "boundedlog.h"
#include "utils.h"

#include <QDateTime>
#include <QDir>

#include <mutex>

const char* const TaskLog::kStatsTask = "quillon-statstask-log";
const char* const TaskLog::kUpdateTask = "quillon-updatetask-log";
const char* const TaskLog::kBakCheckTask = "quillon-bakchecktask-log";
const char* const TaskLog::kSysWordlibUpdate = "quillon-syswordlibupdate-log";
const char* const TaskLog::kProfessUpdateTask = "quillon-professupdatetask-log";
const char* const TaskLog::kUserWordlibUpdate = "quillon-userwordlibupdate-log";

namespace {

// Two tasks share the user word-library log; one lock keeps their lines whole.
std::mutex g_writeMutex;

void Append(const QString& fileName, const QString& line)
{
    const QString dir = TaskLog::DirPath();
    // The directory is created and the line appended under the lock, so lines from different
    // threads never interleave.
    std::lock_guard<std::mutex> guard(g_writeMutex);
    QDir().mkpath(dir);
    BoundedLog::append(dir + fileName, line.toUtf8());
}

QString Now()
{
    // Month and day have no leading zero, while hours, minutes and seconds always have two digits.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-M-d hh:mm:ss"));
}

} // namespace

void TaskLog::Write(const QString& fileName, const QString& text)
{
    Append(fileName, FormatLine(Now(), QString(), false, text));
}

void TaskLog::WriteTagged(const QString& fileName, const QString& tag, const QString& text)
{
    Append(fileName, FormatLine(Now(), tag, true, text));
}

QString TaskLog::DirPath()
{
    return Utils::GetConfigDirPath() + QStringLiteral("logs/");
}

QString TaskLog::FilePath(const QString& fileName)
{
    return DirPath() + fileName;
}

QString TaskLog::FormatLine(const QString& time, const QString& tag, bool tagged,
                            const QString& text)
{
    QString line = time;
    if (tagged)
        line += QLatin1Char('-') + tag;
    return line + QLatin1Char(':') + text + QLatin1Char('\n');
}
