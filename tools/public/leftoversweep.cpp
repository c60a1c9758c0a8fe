/*
 * Removes what ended runs left behind. OwnFiles keeps only this user's plain, non-link files that
 * match a pattern. RemoveDownloadsIn deletes download temporaries whose holder TempFileLock finds
 * dead, and deletes ".tmp.tools" copies only when it can also lock their library. Each public
 * sweep covers a directory and one level of its subdirectories, skipping symlinks, and returns the
 * removed paths. LogRemoved writes one log line for each path. The two start functions run these
 * sweeps in a fixed order for each program.
 */
#include "leftoversweep.h"

#include "config.h"
#include "librarylock.h"
#include "settingsfile.h"
#include "tempfilelock.h"
#include "utils.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

const char kDownloadSuffix[] = ".tmp.tools";
const char kDownloadFilePrefix[] = ".download-";
// Gives both the X's of DownloadFileTemplate and the ?'s of the sweep pattern, so the two always
// have the same length.
const int kDownloadFileRandomChars = 6;

QFileInfoList OwnFiles(const QString& dir, const QString& pattern)
{
    QFileInfoList own;
    const QFileInfoList files = QDir(dir).entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        // Symlinks and files of other users are never picked, so a sweep neither follows a link
        // nor deletes someone else's file; the owner is compared with the effective user id.
        if (!file.isSymLink() && file.isFile() && file.ownerId() == uint(::geteuid()))
            own << file;
    }
    return own;
}

void RemoveDownloadsIn(const QString& dir, QStringList& removed)
{
    const QString anyChar = QStringLiteral("?");
    for (const QFileInfo& file :
         OwnFiles(dir, QLatin1String(kDownloadFilePrefix) + anyChar.repeated(kDownloadFileRandomChars))) {
        if (TempFileLock::removeIfDead(file.absoluteFilePath()))
            removed << file.absoluteFilePath();
    }
    for (const QFileInfo& file : OwnFiles(dir, QStringLiteral("*") + QLatin1String(kDownloadSuffix))) {
        const QString path = file.absoluteFilePath();
        // sizeof counts the terminating NUL, so subtracting 1 leaves the suffix's 10 characters;
        // "words.tmp.tools" gives the library "words".
        const QString library = path.chopped(int(sizeof(kDownloadSuffix)) - 1);
        // A run that downloads a library holds the file (under both its
        // names) until the download is installed and removed; one that has
        // the library locked may be about to install it.
        LibraryLock lock(QFile::encodeName(library).toStdString());
        // Acquire(0) does not wait and is tried first; a library that another run holds keeps its
        // copy until a later start.
        if (lock.Acquire(0) && TempFileLock::removeIfDead(path))
            removed << path;
    }
}

} // namespace

QStringList LeftoverSweep::DaemonRunDirPrefixes()
{
    return {QStringLiteral("sysdl-"),   QStringLiteral("userwl-"), QStringLiteral("sysincre-"),
            QStringLiteral("profess-"), QStringLiteral("profdl-"), QStringLiteral("sysfull-"),
            QStringLiteral("blocks-"),  SettingsFile::RunDirPrefix()};
}

QStringList LeftoverSweep::SettingsToolRunDirPrefixes()
{
    // With the word-library tool's own, which the settings tool runs.
    return {QStringLiteral("usersync-"), QStringLiteral("wordlib-add-"), QStringLiteral("convert-"),
            QStringLiteral("rebuild-"), QStringLiteral("wltool-"), SettingsFile::RunDirPrefix()};
}

QString LeftoverSweep::DownloadFileTemplate()
{
    return QLatin1String(kDownloadFilePrefix) + QStringLiteral("X").repeated(kDownloadFileRandomChars);
}

QStringList LeftoverSweep::RemoveDeadLibraryDownloads(const QString& libraryDir)
{
    QStringList removed;
    RemoveDownloadsIn(libraryDir, removed);
    // Only one level of subdirectories is searched, and symlinked ones are skipped, so the sweep
    // stays inside libraryDir.
    const QFileInfoList subdirs = QDir(libraryDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& subdir : subdirs) {
        if (!subdir.isSymLink())
            RemoveDownloadsIn(subdir.absoluteFilePath(), removed);
    }
    return removed;
}

QStringList LeftoverSweep::RemoveDeadPageDownloads(const QString& workDir)
{
    QStringList removed;
    // Hidden files ending in ".uwl." plus eight characters; each is removed only when TempFileLock
    // finds its holder dead.
    for (const QFileInfo& file : OwnFiles(workDir, QStringLiteral(".*.uwl.????????"))) {
        if (TempFileLock::removeIfDead(file.absoluteFilePath()))
            removed << file.absoluteFilePath();
    }
    return removed;
}

QStringList LeftoverSweep::RemoveDeadSettingsCopies(const QString& configDir)
{
    QStringList removed = SettingsFile::RemoveDeadCopiesIn(configDir);
    const QFileInfoList subdirs = QDir(configDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& subdir : subdirs) {
        if (!subdir.isSymLink())
            removed += SettingsFile::RemoveDeadCopiesIn(subdir.absoluteFilePath());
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
    // Made where the work directory could not be used.
    LogRemoved(RemoveDeadSettingsCopies(Config::configDirPath()));
    WorkDir work;
    // Nothing of this user can be there to sweep; the steps that need the
    // folder say so themselves when they come.
    if (!work.ensure()) {
        Utils::WriteLogToFile(QStringLiteral("nothing swept, work directory unusable:%1").arg(work.errorString()));
        return;
    }
    // Only the daemon's prefixes are passed, so directories under the settings tool's own prefixes
    // are left for that tool.
    LogRemoved(work.sweepDeadRunDirs(DaemonRunDirPrefixes()));
}

void LeftoverSweep::AtSettingsToolStart()
{
    WorkDir work;
    // Unlike at daemon start, run directories are swept before ensure(); a failing ensure skips
    // only the page downloads, and the library and settings sweeps still run.
    LogRemoved(work.sweepDeadRunDirs(SettingsToolRunDirPrefixes()));
    if (work.ensure())
        LogRemoved(RemoveDeadPageDownloads(work.path()));
    LogRemoved(RemoveDeadLibraryDownloads(Config::wordLibDirPath(USER_WORDLIB_DIR)));
    LogRemoved(RemoveDeadSettingsCopies(Config::configDirPath()));
}
