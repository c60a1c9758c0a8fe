/*
 * Starts a program with QProcess, gives it its input, waits a bounded time and collects its
 * outputs and end into a ProgramRun. The short form passes the test process's own environment on.
 * Each run calls TestEnv::requireIsolation first.
 */
#include "programrun.h"

#include "testenv.h"

#include <QProcess>

ProgramRun runProgram(const QString& program, const QStringList& args, int timeoutMs, const QByteArray& stdinBytes)
{
    return runProgram(program, args, QProcessEnvironment::systemEnvironment(), timeoutMs, stdinBytes);
}

ProgramRun runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      int timeoutMs, const QByteArray& stdinBytes, const QString& workingDirectory)
{
    TestEnv::requireIsolation();
    ProgramRun run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start();
    if (!process.waitForStarted(10000)) {
        run.errorString = process.errorString();
        return run;
    }
    run.started = true;
    if (!stdinBytes.isEmpty())
        process.write(stdinBytes);
    // Closed even without input, so a program that reads standard input sees its end instead of
    // waiting for the time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        run.timedOut = true;
        // After the time-out the program is killed and given up to five seconds to end so its
        // output can still be read; crashed stays false for it.
        process.kill();
        process.waitForFinished(5000);
    }
    run.crashed = !run.timedOut && process.exitStatus() == QProcess::CrashExit;
    // exitCode stays -1 unless the program started and ended by itself.
    if (run.finishedNormally())
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
