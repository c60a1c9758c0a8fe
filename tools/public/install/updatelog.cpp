/*
 * Builds the update log's path in the "logs/" folder of the configuration directory and appends
 * timestamped UTF-8 lines to it through BoundedLog, making the folder first.
 */
#include "updatelog.h"

#include "config.h"
#include "boundedlog.h"

#include <QDir>

QString UpdateLog::DirPath()
{
    return Config::configDirPath() + QStringLiteral("logs/");
}

QString UpdateLog::FilePath()
{
    return DirPath() + QStringLiteral("quillon-config-tools-log");
}

QString UpdateLog::FormatLine(const QDateTime& when, const QString& text)
{
    return when.toString(QStringLiteral("yyyy-M-d hh:mm:ss")) + QLatin1Char(':') + text + QLatin1Char('\n');
}

void UpdateLog::Write(const QString& text)
{
    // A folder that cannot be made drops the line, because the append would have nowhere to go.
    if (!QDir().mkpath(DirPath()))
        return;
    BoundedLog::append(FilePath(), FormatLine(QDateTime::currentDateTime(), text).toUtf8());
}
