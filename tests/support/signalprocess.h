#pragma once
// Sends a signal to one process a test started, as kill() does, with one
// difference: a pid of 0 or less is refused (-1, ESRCH). kill() would take it
// for a whole process group, the test's own with 0, and QProcess::processId()
// says 0 once its program has ended: a stray SIGCONT or SIGSTOP would reach
// the test itself, its children and every other test that shares the group.
#include <QtGlobal>

#include <cerrno>

#include <signal.h>

inline int SignalProcess(qint64 pid, int signalNumber)
{
    if (pid <= 0) {
        errno = ESRCH;
        return -1;
    }
    return ::kill(pid_t(pid), signalNumber);
}
