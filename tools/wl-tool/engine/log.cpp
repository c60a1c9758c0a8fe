#include "log.h"

#include "boundedlog.h"
#include "workdir.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>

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
// opening and closing it. Debug lines are collected and written whole in
// blocks; any other message, and the end of the run, writes them out.
class LogSink {
public:
    void Add(QtMsgType type, const QMessageLogContext& context, const QByteArray& time, const QString& message)
    {
        Log::AppendFormatted(m_pending, type, context.file, context.line, time, message);
        if (type != QtDebugMsg || m_pending.size() >= kBlock)
            Flush();
    }

    void Flush()
    {
        if (m_pending.isEmpty())
            return;
        if (!m_tried) {
            m_tried = true;
            WorkDir dir(Log::LogDirectory());
            if (dir.ensure())
                m_path = dir.filePath(Log::LogFileName());
        }
        // Lines that cannot be written are lost.
        if (!m_path.isEmpty() && BoundedLog::keepBounded(m_file, m_path)) {
            m_file.write(m_pending);
            m_file.flush();
        }
        m_pending.clear();
    }

private:
    static constexpr int kBlock = 1 << 16;
    QFile m_file;  // unbuffered writes of whole blocks of lines
    QByteArray m_pending;
    QString m_path;
    bool m_tried = false;
};

LogSink& Sink()
{
    // Never destroyed (messages may come late); written out at exit.
    static LogSink* const sink = [] {
        auto* made = new LogSink;
        std::atexit([] { Sink().Flush(); });
        return made;
    }();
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

}  // namespace wl
