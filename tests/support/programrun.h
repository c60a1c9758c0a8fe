#pragma once
// Runs a program to its end for the process tests: argument list (no shell),
// optional bytes on its standard input (which is then closed), a bounded wait
// after which it is killed.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun {
    bool started = false;
    bool crashed = false;       // killed by a signal (not by the time-out)
    bool timedOut = false;      // still running at the time-out, then killed
    int exitCode = -1;          // valid when finishedNormally()
    QByteArray out;
    QByteArray err;
    QString errorString;        // why it did not start

    bool finishedNormally() const { return started && !crashed && !timedOut; }
};

// A name without "/" is looked up on PATH, where the fake programs come first.
ProgramRun runProgram(const QString& program, const QStringList& args, int timeoutMs = 30000,
                      const QByteArray& stdinBytes = {});
ProgramRun runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      int timeoutMs = 30000, const QByteArray& stdinBytes = {},
                      const QString& workingDirectory = {});
