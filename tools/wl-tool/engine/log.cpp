#include "log.h"

#include "boundedlog.h"
#include "uniquefd.h"
#include "workdir.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <unistd.h>


namespace wl {

namespace {

const char* LevelText(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg: return "Warning:";
    case QtCriticalMsg: return "Critical:";
    case QtFatalMsg: return "Fatal:";
    default: return "Debug:";
    }
}

QMutex& LogMutex()
{
    static QMutex* mutex = new QMutex;  // lives until exit, messages may come late
    return *mutex;
}

}  // namespace

QString Log::FormatLine(QtMsgType type, const char* file, int line, const QDateTime& time, const QString& message)
{
    return FormatLine(type, file, line, time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), message);
}

QString Log::FormatLine(QtMsgType type, const char* file, int line, const QString& time, const QString& message)
{
    QByteArray bytes;
    AppendFormatted(bytes, type, file, line, time.toUtf8(), message);
    return QString::fromUtf8(bytes);
}

void Log::AppendFormatted(QByteArray& out, QtMsgType type, const char* file, int line, const QByteArray& time,
                          const QString& message)
{
    out += LevelText(type);
    out += ' ';
    out += file ? file : "";
    out += ':';
    out += QByteArray::number(line);
    out += ' ';
    out += time;
    out += ' ';
    out += message.toUtf8();
    out += '\n';
}

QString Log::LogDirectory()
{
    return WorkDir::sharedTmpPath();
}

bool Log::AppendLine(const QString& dir, const QString& name, const QString& line)
{
    WorkDir workDir(dir);
    if (!workDir.ensure())
        return false;
    return BoundedLog::append(workDir.filePath(name), line.toUtf8());
}

namespace {

// The run's log file, opened once: a command that logs a line per word
// (the conversion to the import form) would otherwise spend its time
// opening and closing it. Each line is written to the file as it comes, so
// a run that is killed (a caller's time-out) leaves every line it logged.
class LogSink {
public:
    void Add(QtMsgType type, const QMessageLogContext& context, const QByteArray& time, const QString& message)
    {
        m_line.clear();
        Log::AppendFormatted(m_line, type, context.file, context.line, time, message);
        // Without a log (its folder cannot be used) warnings go to standard
        // error: the reason a command failed is never lost.
        if (!WriteOut() && type != QtDebugMsg && type != QtInfoMsg)
            UniqueFd::writeAll(STDERR_FILENO, m_line.constData(), std::size_t(m_line.size()));
    }

    void AddDebugLines(const char* file, int line, const QByteArray& time, const QStringList& messages)
    {
        m_line.clear();
        for (const QString& message : messages)
            Log::AppendFormatted(m_line, QtDebugMsg, file, line, time, message);
        WriteOut();
    }

private:
    // False when there is no log to take the line.
    bool WriteOut()
    {
        if (m_line.isEmpty())
            return true;
        if (!Ready())
            return false;
        // One write a line, straight to the descriptor (opened for appending):
        // the line is in the file when the call returns. A line the log
        // does not take whole starts a fresh one (BoundedLog).
        if (!BoundedLog::write(m_file, m_path, m_line))
            return false;
        m_sinceCheck += m_line.size();
        return true;
    }

    // Whether the log is open; the bound is looked at again once this run
    // has written a block since the last look (other runs write to the same
    // log, so the size is asked of the file, not counted here).
    bool Ready()
    {
        if (!m_tried) {
            m_tried = true;
            WorkDir dir(Log::LogDirectory());
            if (dir.ensure())
                m_path = dir.filePath(Log::LogFileName());
        }
        if (m_path.isEmpty())
            return false;
        if (m_file.isOpen() && m_sinceCheck < kCheckEvery)
            return true;
        m_sinceCheck = 0;
        return BoundedLog::keepBounded(m_file, m_path);
    }

    static constexpr qint64 kCheckEvery = 1 << 14;
    QFile m_file;
    QByteArray m_line;
    QString m_path;
    qint64 m_sinceCheck = 0;
    bool m_tried = false;
};

LogSink& Sink()
{
    // Never destroyed: messages may come late.
    static LogSink* const sink = new LogSink;
    return *sink;
}

// The time written out once a second, not once a line.
QByteArray Now()
{
    static qint64 second = -1;
    static QByteArray now;
    const qint64 current = QDateTime::currentSecsSinceEpoch();
    if (current != second) {
        second = current;
        now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
    }
    return now;
}

}  // namespace

void Log::LogConfig(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker lock(&LogMutex());
    Sink().Add(type, context, Now(), message);
}

void Log::DebugLines(const char* file, int line, const QStringList& messages)
{
    if (messages.isEmpty() || !QLoggingCategory::defaultCategory()->isDebugEnabled())
        return;
    QMutexLocker lock(&LogMutex());
    Sink().AddDebugLines(file, line, Now(), messages);
}

}  // namespace wl
