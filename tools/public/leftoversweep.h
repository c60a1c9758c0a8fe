#pragma once

#include <QString>
#include <QStringList>

// What a run of the daemon or of the settings tool leaves behind when it is
// killed half-way: its private directories in the work directory, the
// copies of settings files that were edited beside them (where the work
// directory could not be used) and, for the settings tool, a library
// download beside the libraries (the file the body streams to, then the
// server copy, library name + ".tmp.tools") and one of the word-library page
// in the work directory.
// Each program clears its own leftovers when it starts, so a crash costs
// disk only until the next start; files of runs that are still alive
// (another thread, another process) are never touched.
class LeftoverSweep {
public:
    // Prefixes of the run directories each program makes.
    static QStringList DaemonRunDirPrefixes();
    static QStringList SettingsToolRunDirPrefixes();

    // The name of the file a library download streams to, for
    // QTemporaryFile: ".download-XXXXXX". Its maker holds it (TempFileLock)
    // from then on, under its ".tmp.tools" name too, until it is installed
    // and removed.
    static QString DownloadFileTemplate();

    // Removes, directly in `libraryDir` and in its subdirectories (one per
    // login), the download files that no live run holds and the
    // "*.tmp.tools" files whose library no run holds locked either.
    // Returns the paths removed.
    static QStringList RemoveDeadLibraryDownloads(const QString& libraryDir);

    // Removes, directly in `workDir`, the temporaries that downloads of the
    // word-library page left there when their run died: "." + library name
    // + "." + 8 characters (see AtomicFile). A live download holds its own.
    // Returns the paths removed.
    static QStringList RemoveDeadPageDownloads(const QString& workDir);

    // Removes the copies of settings files (see SettingsFile) that writers
    // which died left beside the files: in `configDir` and in its folders
    // (one per login, the word libraries'), where every settings file is.
    // Returns the paths removed.
    static QStringList RemoveDeadSettingsCopies(const QString& configDir);

    // The sweeps at start; every removal is written to the tool log.
    static void AtDaemonStart();
    static void AtSettingsToolStart();

private:
    static void LogRemoved(const QStringList& removed);
};
