#include "inputmethodframeworkmonitor.h"

#include "utils.h"

#include <QProcess>
#include <QTimer>

// The leading blank is part of the name as callers give it; the process list
// is matched on the path alone.
const char* const InputMethodFrameworkMonitor::kFrameworkDaemonName =
    " /usr/share/fcitx/dbus/daemon.conf";

InputMethodFrameworkMonitor::InputMethodFrameworkMonitor()
    : QObject(nullptr)
{
}

void InputMethodFrameworkMonitor::StartMonitor()
{
    if (m_started)
        return;
    m_started = true;
    Monitor();
}

void InputMethodFrameworkMonitor::Monitor()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &InputMethodFrameworkMonitor::TimeIsUp);
    m_timer->start(kIntervalMs);
}

void InputMethodFrameworkMonitor::TimeIsUp()
{
    IsProccessOn(QString::fromLatin1(kFrameworkDaemonName));
}

bool InputMethodFrameworkMonitor::IsProccessOn(const QString& name)
{
    // Read from /proc, not from a program: this runs every few seconds on
    // the main thread for the whole session. Surrounding blanks are not part
    // of the word looked for.
    return m_processes.AnyCommandLineHasWord(name.trimmed());
}

void InputMethodFrameworkMonitor::MonitorCandiBarIsOn()
{
    const QString program = Utils::GetBinFilePath();
    if (!IsProccessOn(program))
        StartProcess(program);
}

bool InputMethodFrameworkMonitor::StartProcess(const QString& path)
{
    return !path.isEmpty() && QProcess::startDetached(path, QStringList());
}
