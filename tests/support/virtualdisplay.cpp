/*
 * Starts a private Xvfb, reads the display number it reports on standard output, and builds
 * environments that point Qt programs at that display. kill() stops the server, and the destructor
 * calls it. name() stays empty until start() succeeds, so environment() used before then sets an
 * empty DISPLAY.
 */
#include "virtualdisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace {

// Bounds both the wait for Xvfb's first line and the wait for it to end after kill().
const int kStartMs = 30000;

} // namespace

VirtualDisplay::~VirtualDisplay()
{
    kill();
}

bool VirtualDisplay::start()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
        return false;
    }
    // Xvfb writes the display's number, and a line feed, to descriptor 1
    // once it takes connections.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    const QDeadlineTimer deadline(kStartMs);
    QByteArray said;
    // Polls in 100 ms steps and accumulates stdout, because the number and its line feed may
    // arrive in separate reads.
    while (!said.contains('\n')) {
        // Checked before the deadline so that an early exit reports Xvfb's stderr instead of a
        // timeout.
        if (m_server.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("Xvfb ended: %1").arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("Xvfb took no connections within %1 ms").arg(kStartMs);
            kill();
            return false;
        }
        m_server.waitForReadyRead(100);
        said += m_server.readAllStandardOutput();
    }
    bool number = false;
    const int display = said.trimmed().toInt(&number);
    if (!number) {
        m_error = QStringLiteral("Xvfb said no display number: %1").arg(QString::fromLocal8Bit(said));
        return false;
    }
    m_name = QStringLiteral(":%1").arg(display);
    return true;
}

QProcessEnvironment VirtualDisplay::environment(const QProcessEnvironment& base) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("DISPLAY"), m_name);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Removing WAYLAND_DISPLAY along with setting the xcb platform keeps the program on this X
    // display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

bool VirtualDisplay::kill()
{
    // Returns false when there is nothing to stop, including after a failed start.
    if (m_server.state() == QProcess::NotRunning)
        return false;
    m_server.kill();
    return m_server.waitForFinished(kStartMs);
}
