#pragma once
// A program whose standard error is a pipe nobody reads any more, as after
// its terminal closed or the log reader it wrote to ended: each write there
// fails (EPIPE), and sends SIGPIPE, which ends a program that does not
// ignore it.

#include <QProcess>

#include <unistd.h>

class ClosedStderrProcess : public QProcess {
protected:
    void setupChildProcess() override
    {
        // In the child, before the program runs: the reading end goes at once.
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        ::close(ends[0]);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
    }
};
