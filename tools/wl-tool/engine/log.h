#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace wl {

// The word-library tool's message handler: every debug or warning message of
// a run is appended as one line to "/tmp/quillon/wl-tools-log.txt", a log
// bounded like all (BoundedLog). Where another user holds "/tmp/quillon" it
// goes to this user's fallback of the work directory instead.
class Log {
public:
    static void LogConfig(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // Debug lines that a command logs together, as LogConfig would write
    // each of them, in one write (a command that logs a line per word logs
    // them a block at a time, as it hands the block on).
    static void DebugLines(const char* file, int line, const QStringList& messages);

    // "<level> <file>:<line> <yyyy-MM-dd hh:mm:ss> <message>\n"
    static QString FormatLine(QtMsgType type, const char* file, int line, const QDateTime& time,
                              const QString& message);
    // The same with the time already written out.
    static QString FormatLine(QtMsgType type, const char* file, int line, const QString& time,
                              const QString& message);
    // The same line appended to `out` in UTF-8.
    static void AppendFormatted(QByteArray& out, QtMsgType type, const char* file, int line, const QByteArray& time,
                                const QString& message);
    // Appends one line to `name` in the directory `dir` (ending with "/"),
    // which is created private to the user when missing; false when the
    // directory is not safe to use or the file cannot be opened.
    static bool AppendLine(const QString& dir, const QString& name, const QString& line);

    // "/tmp/quillon/", or this user's fallback (WorkDir::sharedTmpPath()).
    static QString LogDirectory();
    static QString LogFileName() { return QStringLiteral("wl-tools-log.txt"); }
};

}  // namespace wl
