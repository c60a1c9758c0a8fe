#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The settings tool's log of every Qt diagnostic, whatever thread raises it:
// one line per message, appended to a fixed file in /tmp. The file is opened
// without following a symbolic link, created private to the user, and used
// only when it is a regular file of the user, so nobody else can redirect or
// read it.
class MessageLog {
public:
    // "/tmp/qiullon-log.txt". A test build keeps it in the temporary
    // directory instead ($TMPDIR, /tmp when unset), so that every test reads
    // its own tool's lines and a file another user left at the fixed path
    // cannot stand in a test's way.
    static QString Path();

    // "Debug:", "Warning:", "Critical:", "Fatal:", or "" for other types.
    static QString TypeText(QtMsgType type);
    // "%1 File:%2  Line:%3  Function:%4  DateTime:%5 Message:%6" without the
    // end of line.
    static QString FormatLine(QtMsgType type, const QMessageLogContext& context, const QString& message,
                              const QDateTime& now);
    // Appends `line` and "\n" to the file at `path`; false when the file
    // cannot be used, in which case the line is dropped.
    static bool AppendLine(const QString& path, const QString& line);
    // Composes and appends one line under the process-wide log lock, so that
    // lines of different threads never mix.
    static void Write(const QString& path, QtMsgType type, const QMessageLogContext& context,
                      const QString& message);
};

// The process's message handler: every message goes to MessageLog::Path().
// A log that cannot be used (another user's file, a link, no /tmp) drops the
// message: the tool runs on without its log.
void LogToFile(QtMsgType type, const QMessageLogContext& context, const QString& message);
