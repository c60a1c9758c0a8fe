#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// How a program run by ProcessRunner ended, and what it printed.
struct ProcessResult {
    enum class Status {
        Finished,       // exited normally; see exitCode
        Crashed,        // ended by a signal
        TimedOut,       // still running after the time limit; it was killed
        FailedToStart,  // not found, not executable, ...
        Stopped,        // the caller asked it to stop (ProcessOptions::stop); it was killed
    };
    Status status = Status::FailedToStart;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorString;

    bool started() const { return status != Status::FailedToStart; }
    // Exited normally with status 0.
    bool succeeded() const { return status == Status::Finished && exitCode == 0; }
};

struct ProcessOptions {
    int timeoutMs = 30000;     // <= 0: the default of 30 s
    bool writeStdin = false;   // else standard input is closed at once
    QByteArray stdinData;
    QString workingDirectory;  // empty: the caller's
    // Asked while the program runs (about every 20 ms): true kills it. For
    // a caller whose program ends (its way out) and must not wait for a
    // long run whose result nobody will take.
    std::function<bool()> stop;
};

// Runs another program to completion: an argument list, never a shell, an
// optional block of standard input, and a bounded wait after which the
// program is killed. Usable from any thread; it needs no event loop.
class ProcessRunner {
public:
    using Result = ProcessResult;
    using Options = ProcessOptions;
    using Status = ProcessResult::Status;

    static Result run(const QString& program, const QStringList& arguments,
                      const Options& options = Options());
    // Convenience: run with a time limit and nothing on standard input.
    static Result run(const QString& program, const QStringList& arguments, int timeoutMs);
};
