/*
 * Helpers for tests of a program's single-instance start. Data rows name how a later start's
 * environment differs from the first's. EnvironmentFor() turns a row into an environment, and
 * FirstInstanceIn() turns it into how the first instance is treated. RunToEnd() and
 * RunToEndSignalled() run a start with that environment and fill a Run with its pid, outcome, time
 * and stderr. RunningInstances(), StateOf() and WaitingEndSignals() read /proc to tell which
 * instances this test started, whether they sleep or are stopped, and how many bytes wait in a
 * pipe of theirs.
 */
#include "laterstart.h"

#include "signalprocess.h"
#include "silentbus.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace laterstart {

namespace {

// Each row name is also the value that FirstInstanceIn() and EnvironmentFor() compare against.
// kSameEnvironment matches neither, so it keeps the unchanged environment and a running first
// instance.
const char kSameEnvironment[] = "same environment";
const char kFilesDeleted[] = "lock and socket files deleted";
const char kOtherRuntimeDir[] = "another XDG_RUNTIME_DIR";
const char kNoRuntimeDir[] = "no XDG_RUNTIME_DIR";
const char kOtherHomeAndCache[] = "another HOME and XDG_CACHE_HOME";
const char kFirstStopped[] = "first stopped";
const char kFirstKilled[] = "first killed";
// Between two signals close together.
const unsigned long kSignalsApartMs = 10;

// A fresh private directory below the test root.
QString FreshDirectory(const QString& name)
{
    const QString path = TestEnv::root() + QLatin1Char('/') + name;
    // Earlier content is removed first, so each call starts empty; the permissions leave the
    // folder to its owner alone.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

void RemoveInstanceFiles(const QString& dir)
{
    // System and Hidden are set so that socket files and dot-files match too. Only names ending in
    // .lock or .sock are removed.
    const QFileInfoList entries =
        QDir(dir).entryInfoList({QStringLiteral("*.lock"), QStringLiteral("*.sock")},
                                QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo& entry : entries)
        QFile::remove(entry.filePath());
}

} // namespace

void AddRows()
{
    QTest::addColumn<QString>("row");
    // The single column holds the row's own name, which the test passes back to the functions
    // above.
    for (const char* row : {kSameEnvironment, kFilesDeleted, kOtherRuntimeDir, kNoRuntimeDir, kOtherHomeAndCache,
                            kFirstStopped, kFirstKilled})
        QTest::newRow(row) << QString::fromLatin1(row);
}

void AddSquatRows()
{
    QTest::addColumn<bool>("abstract");
    QTest::addColumn<QString>("queue");
    // Four rows: every combination of an abstract name or a socket file with "full" or "open".
    QTest::newRow("abstract name, full queue") << true << "full";
    QTest::newRow("abstract name, held open") << true << "open";
    QTest::newRow("socket file, full queue") << false << "full";
    QTest::newRow("socket file, held open") << false << "open";
}

FirstInstance FirstInstanceIn(const QString& row)
{
    if (row == QLatin1String(kFirstStopped))
        return FirstInstance::Stopped;
    if (row == QLatin1String(kFirstKilled))
        return FirstInstance::Killed;
    return FirstInstance::Runs;
}

QProcessEnvironment EnvironmentFor(const QString& row)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (row == QLatin1String(kFilesDeleted)) {
        // Deletes files left in the runtime, cache and home folders but keeps the variables as
        // they are, taken from the test's own environment.
        RemoveInstanceFiles(env.value(QStringLiteral("XDG_RUNTIME_DIR")));
        RemoveInstanceFiles(TestEnv::cacheHome() + QStringLiteral("/quillon"));
        RemoveInstanceFiles(TestEnv::home() + QStringLiteral("/.cache/quillon-instance"));
    } else if (row == QLatin1String(kOtherRuntimeDir)) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FreshDirectory(QStringLiteral("other-runtime")));
    } else if (row == QLatin1String(kNoRuntimeDir)) {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    } else if (row == QLatin1String(kOtherHomeAndCache)) {
        env.insert(QStringLiteral("HOME"), FreshDirectory(QStringLiteral("other-home")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), FreshDirectory(QStringLiteral("other-cache")));
    }
    return env;
}

namespace {

// Starts the run's process; false when it did not start.
bool StartRun(QProcess& process, Run& run, const QString& program, const QStringList& args,
              const QProcessEnvironment& env)
{
    process.setProcessEnvironment(env);
    process.start(program, args);
    // A start that does not begin within 30 s returns false before run.pid is set.
    if (!process.waitForStarted(30000))
        return false;
    run.pid = process.processId();
    return true;
}

// Waits for the run's end from now on, killing it at the bound.
void FinishRun(QProcess& process, Run& run, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // elapsedMs covers only this wait. A run still going at the bound is killed and given up to 10
    // s to be reaped, so its exit status and stderr can still be read.
    run.ended = process.waitForFinished(timeoutMs);
    run.elapsedMs = clock.elapsed();
    if (!run.ended) {
        process.kill();
        process.waitForFinished(10000);
    }
    // A run killed at the bound reports CrashExit here.
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.err = process.readAllStandardError();
}

} // namespace

Run RunToEnd(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs)
{
    Run run;
    QProcess process;
    // When the program did not start, the Run is returned as it was constructed, with nothing
    // filled in.
    if (StartRun(process, run, program, args, env))
        FinishRun(process, run, timeoutMs);
    return run;
}

Run RunToEndSignalled(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      const std::function<bool(qint64 pid)>& ready, int signalNumber, int timeoutMs)
{
    // One signal, and no release function, so the held pacing is not used.
    return RunToEndSignalled(program, args, env, ready, QList<int>{signalNumber}, timeoutMs);
}

Run RunToEndSignalled(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      const std::function<bool(qint64 pid)>& ready, const QList<int>& signalNumbers, int timeoutMs,
                      const std::function<void()>& release)
{
    Run run;
    QProcess process;
    if (!StartRun(process, run, program, args, env))
        return run;
    const QDeadlineTimer deadline(timeoutMs);
    // Polls ready(pid) every 10 ms while the process runs and time is left; waitForFinished(10)
    // both paces the loop and notices an early end.
    while (process.state() == QProcess::Running && !deadline.hasExpired() && !ready(run.pid))
        process.waitForFinished(10);
    // Signals go only to a process still running with time left. FinishRun then gets the full
    // timeoutMs again, counted from there.
    if (process.state() == QProcess::Running && !deadline.hasExpired()) {
        run.signalled = true;
        for (int i = 0; i < signalNumbers.size(); ++i) {
            // Without release, the signals are only spaced kSignalsApartMs apart.
            if (i > 0 && !release)
                QThread::msleep(kSignalsApartMs);
            // Stays true only if every signal was delivered; one failure keeps it false.
            run.signalled = SignalProcess(run.pid, signalNumbers.at(i)) == 0 && run.signalled;
            // Held: the next signal only once this one was heard, so that
            // the order heard is the order sent, however loaded the machine.
            if (release && !WaitUntilHeard(run.pid, i + 1, timeoutMs))
                qWarning("the held start did not hear signal %d", signalNumbers.at(i));
        }
        if (release)
            release();
        // Sent after all the signals, so a process that was stopped goes on and can end.
        SignalProcess(run.pid, SIGCONT);
    }
    FinishRun(process, run, timeoutMs);
    return run;
}

Run RunOnStallingBus(const QString& program, const QStringList& args, const QString& row,
                     const QString& realBusAddress, int timeoutMs)
{
    const SilentBus::StallingConnection stalling =
        SilentBus::ForRow(row, TestEnv::root() + QStringLiteral("/stall-fake-bus"), realBusAddress);
    // A bus that does not listen aborts the whole test program through qFatal rather than failing
    // one row.
    if (!stalling.bus->isListening())
        qFatal("the stalling bus of row %s does not listen", qPrintable(row));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the session bus address changes; the rest is the test's own environment.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), stalling.address);
    const Run run = RunToEnd(program, args, env, timeoutMs);
    qInfo("%s: the start ended: %s, after %lld ms", qPrintable(row), run.ended ? "yes" : "no", run.elapsedMs);
    return run;
}

QString ConnectionOf(qint64 pid)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QStringList names = bus->registeredServiceNames().value();
    for (const QString& name : names) {
        // Unique connection names begin with ':'. The first name whose owner pid matches is
        // returned; an empty string means the process has no connection yet.
        if (name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == uint(pid))
            return name;
    }
    return QString();
}

std::unique_ptr<QProcess> StartFirst(const QString& program, const QStringList& args, int timeoutMs)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, args);
    if (!process->waitForStarted(30000))
        return nullptr;
    QDeadlineTimer deadline(timeoutMs);
    // Waits, processing events every 100 ms, until the process owns a session bus connection. If
    // the process ends or the deadline passes, it is stopped and nullptr is returned.
    while (ConnectionOf(process->processId()).isEmpty()) {
        if (deadline.hasExpired() || process->state() != QProcess::Running) {
            Stop(*process);
            return nullptr;
        }
        QTest::qWait(100);
    }
    return process;
}

namespace {

// The one-letter state of `pid` ("R", "S", "T", "Z"...); empty when gone.
QByteArray StateOf(qint64 pid)
{
    const QByteArray stat = TestEnv::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    // The name in /proc/<pid>/stat is in parentheses and may hold spaces or ')', so the last ')'
    // is used. For "123 (a b) S 1 ..." the byte two past it is "S".
    return close >= 0 ? stat.mid(close + 2, 1) : QByteArray();
}

bool IsRunning(qint64 pid)
{
    // A process that has ended but is not reaped yet no longer runs.
    const QByteArray state = StateOf(pid);
    return !state.isEmpty() && state != "Z";
}

qint64 ParentOf(qint64 pid)
{
    const QByteArray stat = TestEnv::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // After ")": the state, then the parent's pid.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // For "42 (x) S 17 ...", the fields are "S", "17", ... and the result is 17; 0 when stat
    // cannot be read.
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

bool DescendsFromThisTest(qint64 pid)
{
    const qint64 self = QCoreApplication::applicationPid();
    // Bounded: a pid read while the chain changes can never loop it.
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        pid = ParentOf(pid);
        if (pid == self)
            return true;
    }
    return false;
}

} // namespace

QList<qint64> RunningAmong(const QList<qint64>& pids)
{
    QList<qint64> running;
    for (const qint64 pid : pids) {
        if (IsRunning(pid))
            running << pid;
    }
    return running;
}

QList<qint64> RunningInstances(const QString& program)
{
    // Compared with the resolved /proc/<pid>/exe link, so program must resolve to that same
    // canonical path.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        if (!IsRunning(pid))
            continue;
        // Instances started by other tests or by the user do not descend from this process, so
        // they are not counted.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted && DescendsFromThisTest(pid))
            pids << pid;
    }
    return pids;
}

int WaitingEndSignals(qint64 pid)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // Each pipe the process holds, by its inode: the descriptors that hold it.
    QMap<QString, QStringList> pipes;
    const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : entries) {
        const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        // A pipe's link target reads like "pipe:[12345]", so the whole string keys the descriptors
        // that share one pipe.
        const QString inode = QFileInfo(target).fileName();
        if (inode.startsWith(QLatin1String("pipe:[")))
            pipes[inode] << fd;
    }
    for (const QStringList& ends : qAsConst(pipes)) {
        // Only a pipe with both its ends in this process is looked at. The first read-only end
        // found is measured and its count returned at once; among several such pipes, the first in
        // the map's key order wins.
        if (ends.size() != 2)
            continue;
        for (const QString& fd : ends) {
            const int flags = TestEnv::openFlags(pid, fd);
            if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY)
                continue;
            // Opened anew through /proc: the same pipe, looked into without
            // taking anything out of it.
            const int reader = ::open(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(),
                                      O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader < 0)
                return -1;
            int waiting = -1;
            // FIONREAD gives the bytes that wait unread in the pipe.
            if (::ioctl(reader, FIONREAD, &waiting) != 0)
                waiting = -1;
            ::close(reader);
            return waiting;
        }
    }
    // -1 when the process holds no such pipe.
    return -1;
}

bool WaitUntilHeard(qint64 pid, int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Polls every 5 ms; a -1 from WaitingEndSignals counts as fewer than any count of one or more.
    while (WaitingEndSignals(pid) < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

bool IsAsleep(qint64 pid)
{
    // "S" is an interruptible sleep and "T" a stopped process, as after SIGSTOP.
    return StateOf(pid) == "S";
}

bool IsStopped(qint64 pid)
{
    return StateOf(pid) == "T";
}

qint64 StoppedInstance(const QString& program)
{
    // Returns the first stopped instance of those this test started, or 0 when none is stopped.
    for (const qint64 pid : RunningInstances(program)) {
        if (IsStopped(pid))
            return pid;
    }
    return 0;
}

bool HeardFrom(const QByteArray& log, qint64 pid)
{
    // Matches only this exact text with the pid filled in; any other wording or pid does not
    // match.
    return log.contains(QStringLiteral("single instance: a later start (pid %1) said: has other process exist")
                            .arg(pid)
                            .toUtf8());
}

void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // SIGCONT comes first, because a stopped process cannot run its own handling of SIGTERM.
    SignalProcess(process.processId(), SIGCONT);
    process.terminate();
    // If the process is still there after 10 s, SIGKILL follows.
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(10000);
}

} // namespace laterstart
