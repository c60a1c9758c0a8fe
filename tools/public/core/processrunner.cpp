#include "processrunner.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {
constexpr int kDefaultTimeoutMs = 30000;
constexpr int kKillWaitMs = 5000;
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
        process.kill();
        process.waitForFinished(kKillWaitMs);
        return result;
    }
    if (options.writeStdin && !options.stdinData.isEmpty())
        process.write(options.stdinData);
    process.closeWriteChannel();

    const int left = int(qMax<qint64>(1, timeout - clock.elapsed()));
    const bool finished = process.waitForFinished(left);
    if (!finished) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
        result.status = Status::TimedOut;
        result.errorString = QStringLiteral("%1 did not finish within %2 ms").arg(program).arg(timeout);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.status = Status::Crashed;
        result.errorString = process.errorString();
    } else {
        result.status = Status::Finished;
        result.exitCode = process.exitCode();
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}
