#include "messagelog.h"

#include "boundedlog.h"

#include <QDir>
#include <QFile>

#include <mutex>

#include <sys/stat.h>

namespace {

const char kLogName[] = "qiullon-log.txt";

std::mutex& logMutex()
{
    // Created on first use and never destroyed: messages may still arrive
    // while static objects are torn down.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

} // namespace

QString MessageLog::Path()
{
#ifdef QUILLON_TESTING
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(kLogName);
#else
    return QStringLiteral("/tmp/") + QLatin1String(kLogName);
#endif
}

QString MessageLog::TypeText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug:");
    case QtWarningMsg:
        return QStringLiteral("Warning:");
    case QtCriticalMsg:
        return QStringLiteral("Critical:");
    case QtFatalMsg:
        return QStringLiteral("Fatal:");
    default:
        return QString();
    }
}

QString MessageLog::FormatLine(QtMsgType type, const QMessageLogContext& context, const QString& message,
                               const QDateTime& now)
{
    return QStringLiteral("%1 File:%2  Line:%3  Function:%4  DateTime:%5 Message:%6")
        .arg(TypeText(type), QString::fromUtf8(context.file ? context.file : ""),
             QString::number(context.line), QString::fromUtf8(context.function ? context.function : ""),
             now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd")), message);
}

bool MessageLog::AppendLine(const QString& path, const QString& line)
{
    // The shared no-follow open refuses a link, a planted FIFO and a file of
    // another user; a file of ours that others could read is made private.
    QFile file;
    if (!BoundedLog::open(file, path))
        return false;
    struct stat info;
    if (::fstat(file.handle(), &info) != 0)
        return false;
    if ((info.st_mode & 0077) != 0 && ::fchmod(file.handle(), 0600) != 0)
        return false;
    return BoundedLog::write(file, path, line.toUtf8() + '\n');
}

void MessageLog::Write(const QString& path, QtMsgType type, const QMessageLogContext& context,
                       const QString& message)
{
    std::lock_guard<std::mutex> lock(logMutex());
    AppendLine(path, FormatLine(type, context, message, QDateTime::currentDateTime()));
}

void LogToFile(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Computed once and never destroyed, like the mutex: messages may still
    // arrive while static objects are torn down.
    static const QString* const path = new QString(MessageLog::Path());
    MessageLog::Write(*path, type, context, message);
}
