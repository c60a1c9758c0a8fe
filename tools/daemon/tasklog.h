#pragma once

#include <QString>

// The append-only log files of the daemon's tasks under "logs/" in the
// configuration directory. A line is the local time "yyyy-M-d hh:mm:ss",
// an optional "-" + tag, ":", the text and "\n". A line that cannot be
// written is dropped: logging never stops a task. Each log is bounded
// (BoundedLog).
class TaskLog
{
public:
    // File names of the tasks' logs.
    static const char* const kStatsTask;
    static const char* const kUpdateTask;
    static const char* const kBakCheckTask;
    static const char* const kSysWordlibUpdate;
    static const char* const kProfessUpdateTask;
    static const char* const kUserWordlibUpdate;

    static void Write(const QString& fileName, const QString& text);
    // The statistics task puts "-" and the login id between time and colon.
    static void WriteTagged(const QString& fileName, const QString& tag, const QString& text);

    static QString DirPath();
    static QString FilePath(const QString& fileName);
    static QString FormatLine(const QString& time, const QString& tag, bool tagged,
                              const QString& text);
};
