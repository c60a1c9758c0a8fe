#include "log.h"

#include "workdir.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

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
    const QString place = QStringLiteral("%1:%2").arg(QString::fromUtf8(file ? file : ""), QString::number(line));
    return QStringLiteral("%1 %2 %3 %4")
               .arg(QLatin1String(LevelText(type)), place, time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                    message) +
           QLatin1Char('\n');
}

bool Log::AppendLine(const QString& dir, const QString& name, const QString& line)
{
    WorkDir workDir(dir);
    QFile file;
    if (!workDir.openForWrite(file, name, true))
        return false;
    const QByteArray bytes = line.toUtf8();
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return ok;
}

void Log::LogConfig(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker lock(&LogMutex());
    const QString line = FormatLine(type, context.file, context.line, QDateTime::currentDateTime(), message);
    AppendLine(LogDirectory(), LogFileName(), line);  // a line that cannot be written is lost
}

}  // namespace wl
