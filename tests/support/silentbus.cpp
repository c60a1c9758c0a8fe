#include "silentbus.h"

#include <QFile>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Connections wait in the kernel's queue, taken as far as their clients
// can tell; a deep queue keeps every probe of a test connecting.
constexpr int kBacklog = 128;

} // namespace

SilentBus::SilentBus(const QString& socketPath)
    : m_socketPath(socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof addr.sun_path)
        return;
    std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()));
    QFile::remove(socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        return;
    }
    // Never accepted: nothing is ever read or written on a connection.
    m_fd = fd;
}

SilentBus::~SilentBus()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        QFile::remove(m_socketPath);
    }
}

QString SilentBus::address() const
{
    return QStringLiteral("unix:path=") + m_socketPath;
}
