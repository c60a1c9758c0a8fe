#pragma once
// Something that is no regular file, put in a file's place for real: a
// FIFO nobody ever writes into (an open() for reading that waits waits for
// good), a link to such a FIFO (a folder's listing of files takes it for
// one), a socket file, a device (a link to /dev/zero, which never ends), or
// a folder. What() tells what stands at a path now; InPlace keeps it there
// for as long as it lives, the file that was there moved aside meanwhile;
// InConfigDir does so in the programs' configuration directory.

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace notafile {

// Where the FIFO a "link to a FIFO" at `path` leads to stands: beside it,
// under a hidden name no program reads.
inline QString LinkedFifo(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.fifo-") + info.fileName();
}

// Makes `kind` ("FIFO", "link to a FIFO", "socket", "device", "folder") at
// `path`, its folder too; false when it could not be made.
inline bool Make(const QString& path, const QString& kind)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(native.constData(), 0600) == 0;
    if (kind == QLatin1String("link to a FIFO")) {
        const QByteArray fifo = QFile::encodeName(LinkedFifo(path));
        return ::mkfifo(fifo.constData(), 0600) == 0 && ::symlink(fifo.constData(), native.constData()) == 0;
    }
    if (kind == QLatin1String("device"))
        return ::symlink("/dev/zero", native.constData()) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (kind != QLatin1String("socket"))
        return false;
    // Bound by its name in its folder: a socket's whole path may be longer
    // than an address holds. The file stays once the socket is closed.
    const QString here = QDir::currentPath();
    const QByteArray name = QFile::encodeName(info.fileName());
    sockaddr_un address {};
    if (name.size() >= int(sizeof address.sun_path) || !QDir::setCurrent(info.absolutePath()))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    QDir::setCurrent(here);
    return bound;
}

// What stands at `path`: "FIFO", "link to a FIFO", "socket", "device" (a
// link to one), "folder", "file", or "nothing".
inline QString What(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    struct stat target {};
    if (S_ISLNK(st.st_mode) && ::stat(QFile::encodeName(path).constData(), &target) == 0) {
        if (S_ISCHR(target.st_mode))
            return QStringLiteral("device");
        if (S_ISFIFO(target.st_mode))
            return QStringLiteral("link to a FIFO");
        st = target;
    }
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("FIFO");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("device");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder");
    return QStringLiteral("file");
}

class InPlace {
public:
    InPlace(const QString& path, const QString& kind)
        : m_path(path)
        , m_kind(kind)
        , m_aside(QStringLiteral("%1/aside-%2").arg(TestEnv::tmpDir(), QFileInfo(path).fileName()))
    {
        QFile::remove(m_aside);
        m_movedAside = QFile::exists(path) && QFile::rename(path, m_aside);
        m_made = (m_movedAside || What(path) == QLatin1String("nothing")) && Make(path, kind);
    }
    ~InPlace() { lift(); }
    InPlace(const InPlace&) = delete;
    InPlace& operator=(const InPlace&) = delete;

    bool made() const { return m_made; }
    // What was made goes (when it still stands), the file comes back.
    void lift()
    {
        if (m_made && What(m_path) == m_kind) {
            if (m_kind == QLatin1String("folder"))
                QDir(m_path).removeRecursively();
            else
                ::unlink(QFile::encodeName(m_path).constData());
            if (m_kind == QLatin1String("link to a FIFO"))
                ::unlink(QFile::encodeName(LinkedFifo(m_path)).constData());
        }
        m_made = false;
        if (m_movedAside)
            QFile::rename(m_aside, m_path);
        m_movedAside = false;
    }

private:
    QString m_path;
    QString m_kind;
    QString m_aside;
    bool m_movedAside = false;
    bool m_made = false;
};

// `kind` in the place of `file` of the programs' configuration directory
// ("../" leads to the config home); for a login's "<id>/config.ini" the
// state file says that the login is logged in, for as long as the object
// lives.
class InConfigDir {
public:
    InConfigDir(const QString& file, const QString& kind)
        : m_path(QDir::cleanPath(TestEnv::configDir() + file))
        , m_state(TestEnv::configDir() + QStringLiteral("config.ini"))
        , m_login(file.count(QLatin1Char('/')) == 1 && file.endsWith(QLatin1String("/config.ini"))
                      && !file.startsWith(QLatin1String("..")))
    {
        if (m_login && !TestEnv::writeFile(m_state, "[account]\nlogin=1\nloginid=" + file.section('/', 0, 0).toUtf8()
                                                         + "\n"))
            return;
        m_inPlace = std::make_unique<InPlace>(m_path, kind);
    }
    ~InConfigDir()
    {
        m_inPlace.reset();
        if (m_login)
            QFile::remove(m_state);
    }
    InConfigDir(const InConfigDir&) = delete;
    InConfigDir& operator=(const InConfigDir&) = delete;

    bool made() const { return m_inPlace && m_inPlace->made(); }
    QString path() const { return m_path; }

private:
    QString m_path;
    QString m_state;
    bool m_login;
    std::unique_ptr<InPlace> m_inPlace;
};

} // namespace notafile
