#include "ownxserver.h"

#include <QDeadlineTimer>

namespace {

// Starting an X server on a loaded machine.
constexpr int kStartMs = 30000;

} // namespace

OwnXServer::OwnXServer()
    : m_server(std::make_unique<QProcess>())
{
}

OwnXServer::~OwnXServer()
{
    kill();
}

bool OwnXServer::start()
{
    // The display number comes on standard output (-displayfd 1) once the
    // server takes clients. Only the abstract socket: neither the socket
    // directory in /tmp nor a TCP port, and so no lock file either.
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                             QStringLiteral("-nolisten"), QStringLiteral("unix"),
                                             QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("1280x1024x24")});
    if (!m_server->waitForStarted(kStartMs)) {
        qWarning("Xvfb did not start (%s): scripts/setup installs it", qPrintable(m_server->errorString()));
        return false;
    }
    const QDeadlineTimer deadline(kStartMs);
    while (!m_server->canReadLine()) {
        if (deadline.hasExpired() || m_server->state() != QProcess::Running) {
            qWarning("Xvfb named no display: %s", m_server->readAllStandardError().constData());
            kill();
            return false;
        }
        m_server->waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 200)));
    }
    bool number = false;
    const int display = m_server->readLine().trimmed().toInt(&number);
    if (!number) {
        qWarning("Xvfb named no display: %s", m_server->readAllStandardError().constData());
        kill();
        return false;
    }
    m_display = QStringLiteral(":%1").arg(display);
    return true;
}

QProcessEnvironment OwnXServer::environment(QProcessEnvironment env) const
{
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Shared memory with the server is refused in some containers; Qt then
    // says so at every paint before it falls back to what this asks for.
    env.insert(QStringLiteral("QT_X11_NO_MITSHM"), QStringLiteral("1"));
    return env;
}

bool OwnXServer::kill()
{
    if (m_server->state() == QProcess::NotRunning)
        return true;
    m_server->kill();
    return m_server->waitForFinished(kStartMs);
}
