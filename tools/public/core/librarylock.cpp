#include "librarylock.h"

#include "workdir.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRetryMs = 20;

std::string RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

}  // namespace

LibraryLock::LibraryLock(const std::string& library) : m_library(library) {}

LibraryLock::LibraryLock(const QString& library) : m_library(QFile::encodeName(library).toStdString()) {}

QString LibraryLock::LockDir()
{
    return WorkDir::defaultPath() + QStringLiteral("locks/");
}

LibraryLock::Stamp LibraryLock::Stamp::Of(const QString& library)
{
    Stamp stamp;
    struct stat info;
    if (::stat(QFile::encodeName(library).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = info.st_size;
    stamp.mtimeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    QFile file(library);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // An unreadable library keeps an empty digest, which still tells a
    // replaced file by its size and time.
    if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
        stamp.md5 = hash.result();
    return stamp;
}

bool LibraryLock::Stamp::operator==(const Stamp& other) const
{
    return exists == other.exists && size == other.size && mtimeNs == other.mtimeNs && md5 == other.md5;
}

void LibraryLock::Release()
{
    m_file.close();
}

std::string LibraryLock::Identity(const std::string& library)
{
    const std::string whole = RealPath(library);
    if (!whole.empty())
        return whole;
    const auto slash = library.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : library.substr(0, slash));
    const std::string name = slash == std::string::npos ? library : library.substr(slash + 1);
    const std::string realDir = RealPath(dir);
    return (realDir.empty() ? dir : realDir) + "/" + name;
}

bool LibraryLock::Acquire(int timeoutMs)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(Identity(m_library)), QCryptographicHash::Md5).toHex();
    Release();
    // The lock folder is only as safe as the work directory around it.
    WorkDir parent;
    WorkDir work(LockDir());
    if (!parent.ensure()) {
        qWarning().noquote() << "cannot lock the library:" << parent.errorString();
        return false;
    }
    if (!work.openForWrite(m_file, QStringLiteral("library-%1.lock").arg(QString::fromLatin1(digest)), true)) {
        qWarning().noquote() << "cannot lock the library:" << work.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::flock(m_file.handle(), LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            qWarning().noquote() << "cannot lock the library:" << qt_error_string(errno);
            break;
        }
        if (deadline.hasExpired()) {
            qWarning().noquote() << "another run keeps working on" << QFile::decodeName(m_library.c_str());
            break;
        }
        QThread::msleep(kRetryMs);
    }
    m_file.close();
    return false;
}
