#pragma once

#include "processtable.h"

#include <QObject>
#include <QString>

class QTimer;

// Checks every 5 seconds, on the main thread, whether the framework's own
// session-bus daemon is running. The answer is not acted on yet: Exit() is
// declared for the day the daemon should react to a missing framework.
class InputMethodFrameworkMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5000;
    // Configuration path on the command line of the framework's bus daemon.
    static const char* const kFrameworkDaemonName;

    InputMethodFrameworkMonitor();

    void StartMonitor();
    bool IsProccessOn(const QString& name);

    // Not called by the daemon: which candidate-panel program the daemon
    // should watch and bring back is not settled yet. Checks the process
    // list for the program directory and starts that path when nothing
    // there runs.
    void MonitorCandiBarIsOn();
    // Starts `path` as a detached process (no arguments, no shell).
    bool StartProcess(const QString& path);

    // Where the process list is read (tests lay out their own).
    void SetProcRoot(const QString& root) { m_processes = ProcessTable(root); }

    bool IsStarted() const { return m_started; }
    QTimer* Timer() const { return m_timer; }

signals:
    void Exit();

private slots:
    void Monitor();
    void TimeIsUp();

private:
    bool m_started = false;
    QTimer* m_timer = nullptr;
    // Kept between checks: it remembers the command lines it has read.
    ProcessTable m_processes;
};
