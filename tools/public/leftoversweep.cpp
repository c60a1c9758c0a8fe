#include "leftoversweep.h"

#include "config.h"
#include "librarylock.h"
#include "utils.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

const char kDownloadSuffix[] = ".tmp.tools";

void RemoveDownloadsIn(const QString& dir, QStringList& removed)
{
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*") + QLatin1String(kDownloadSuffix)},
                                                        QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        if (file.isSymLink() || !file.isFile() || file.ownerId() != uint(::geteuid()))
            continue;
        const QString path = file.absoluteFilePath();
        const QString library = path.chopped(int(sizeof(kDownloadSuffix)) - 1);
        // A run that downloads a library holds its lock until the download
        // is installed and removed.
        LibraryLock lock(QFile::encodeName(library).toStdString());
        if (lock.Acquire(0) && QFile::remove(path))
            removed << path;
    }
}

} // namespace

QStringList LeftoverSweep::DaemonRunDirPrefixes()
{
    return {QStringLiteral("sysdl-"),   QStringLiteral("userwl-"), QStringLiteral("sysincre-"),
            QStringLiteral("profess-"), QStringLiteral("profdl-"), QStringLiteral("sysfull-"),
            QStringLiteral("blocks-")};
}

QStringList LeftoverSweep::SettingsToolRunDirPrefixes()
{
    // With the word-library tool's own, which the settings tool runs.
    return {QStringLiteral("usersync-"), QStringLiteral("wordlib-add-"), QStringLiteral("convert-"),
            QStringLiteral("rebuild-"), QStringLiteral("wltool-")};
}

QStringList LeftoverSweep::RemoveDeadLibraryDownloads(const QString& libraryDir)
{
    QStringList removed;
    RemoveDownloadsIn(libraryDir, removed);
    const QFileInfoList subdirs = QDir(libraryDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& subdir : subdirs) {
        if (!subdir.isSymLink())
            RemoveDownloadsIn(subdir.absoluteFilePath(), removed);
    }
    return removed;
}

void LeftoverSweep::LogRemoved(const QStringList& removed)
{
    for (const QString& path : removed)
        Utils::WriteLogToFile(QStringLiteral("removed leftover of an ended run: %1").arg(path));
}

void LeftoverSweep::AtDaemonStart()
{
    WorkDir work;
    LogRemoved(work.sweepDeadRunDirs(DaemonRunDirPrefixes()));
}

void LeftoverSweep::AtSettingsToolStart()
{
    WorkDir work;
    LogRemoved(work.sweepDeadRunDirs(SettingsToolRunDirPrefixes()));
    LogRemoved(RemoveDeadLibraryDownloads(Config::wordLibDirPath(USER_WORDLIB_DIR)));
}
