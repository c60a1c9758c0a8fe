#include "updatelog.h"

#include "config.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    if (!QDir().mkpath(DirPath()))
        return;
    const QString path = FilePath();
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink() && info.size() >= kMaxBytes) {
        const QString old = path + QStringLiteral(".1");
        QFile::remove(old);
        QFile::rename(path, old);
    }
    QFile file;
    if (!WorkDir::openNoFollow(file, path, true))
        return;
    file.write(FormatLine(QDateTime::currentDateTime(), text).toUtf8());
}
