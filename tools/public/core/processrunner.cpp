/*
 * Runs a program through QProcess with blocking waits only, so it needs no event loop, and reports
 * how it ended as a ProcessResult. run starts the program, writes the optional standard input and
 * closes the write channel. waitForEnd then waits against one clock started before the start, so
 * starting counts against the same limit. A program that does not finish is killed and given up to
 * kKillWaitMs to end before its output is collected.
 */
#include "processrunner.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {
constexpr int kDefaultTimeoutMs = 30000;
constexpr int kKillWaitMs = 5000;
constexpr int kStopPollMs = 20;

// Waits for the program's end until `deadlineMs` have passed since `clock`
// started, or the caller asks it to stop; whether it ended.
bool waitForEnd(QProcess& process, const QElapsedTimer& clock, int deadlineMs, const std::function<bool()>& stop,
                bool& stopped)
{
    for (;;) {
        // At least 1 ms, because a negative value would make waitForFinished wait without limit
        // once the deadline has passed.
        const qint64 left = qMax<qint64>(1, deadlineMs - clock.elapsed());
        if (!stop)
            return process.waitForFinished(int(left));
        // With a stop callback the wait is cut into slices of at most kStopPollMs, so stop() is
        // asked about every 20 ms.
        if (process.waitForFinished(int(qMin<qint64>(left, kStopPollMs))))
            return true;
        // Gone without a finish to report: as a single wait would say.
        if (process.state() == QProcess::NotRunning)
            return false;
        if (stop()) {
            stopped = true;
            return false;
        }
        if (clock.elapsed() >= deadlineMs)
            return false;
    }
}
} // namespace

ProcessRunner::Result ProcessRunner::run(const QString& program, const QStringList& arguments,
                                         int timeoutMs)
{
    Options options;
    options.timeoutMs = timeoutMs;
    return run(program, arguments, options);
}

ProcessRunner::Result ProcessRunner::run(const QString& program, const QStringList& arguments,
                                         const Options& options)
{
    Result result;
    // Zero or negative falls back to 30000 ms.
    const int timeout = options.timeoutMs > 0 ? options.timeoutMs : kDefaultTimeoutMs;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);

    QElapsedTimer clock;
    clock.start();
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(timeout)) {
        result.status = Status::FailedToStart;
        result.errorString = process.errorString();
        // Even a program that failed to start is killed and waited for, so no process is left
        // behind.
        process.kill();
        process.waitForFinished(kKillWaitMs);
        return result;
    }
    if (options.writeStdin && !options.stdinData.isEmpty())
        process.write(options.stdinData);
    // Closing the write channel gives the program end-of-file on standard input even when nothing
    // was written.
    process.closeWriteChannel();

    bool stopped = false;
    const bool finished = waitForEnd(process, clock, timeout, options.stop, stopped);
    if (!finished) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
        // stopped tells a caller's stop from a deadline that ran out.
        result.status = stopped ? Status::Stopped : Status::TimedOut;
        result.errorString = stopped ? QStringLiteral("%1 was stopped").arg(program)
                                     : QStringLiteral("%1 did not finish within %2 ms").arg(program).arg(timeout);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.status = Status::Crashed;
        result.errorString = process.errorString();
    } else {
        result.status = Status::Finished;
        result.exitCode = process.exitCode();
    }
    // Output is collected in every case that gets here, including after a kill.
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}
