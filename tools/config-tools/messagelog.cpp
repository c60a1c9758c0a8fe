#include "messagelog.h"

#include <QFile>

#include <mutex>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char MessageLog::kPath[] = "/tmp/qiullon-log.txt";

namespace {

std::mutex& logMutex()
{
    // Created on first use and never destroyed: messages may still arrive
    // while static objects are torn down.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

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
    // O_NONBLOCK keeps a planted FIFO from hanging the caller; the checks
    // below refuse it anyway.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat info;
    bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    if (usable && (info.st_mode & 0077) != 0)
        usable = ::fchmod(fd, 0600) == 0;
    const bool written = usable && writeAll(fd, line.toUtf8() + '\n');
    ::close(fd);
    return written;
}

void MessageLog::Write(const QString& path, QtMsgType type, const QMessageLogContext& context,
                       const QString& message)
{
    std::lock_guard<std::mutex> lock(logMutex());
    AppendLine(path, FormatLine(type, context, message, QDateTime::currentDateTime()));
}

void LogToFile(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    MessageLog::Write(QString::fromLatin1(MessageLog::kPath), type, context, message);
}
