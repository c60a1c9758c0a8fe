#pragma once
// Later starts of a program that keeps one instance per session (the daemon,
// the settings tool), in the environments where a file-based rule breaks:
// its files deleted, another or no XDG_RUNTIME_DIR, another HOME and
// XDG_CACHE_HOME, the first instance stopped or killed.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace laterstart {

// The rows, as the "row" column of the calling test's data function.
void AddRows();

// The rows of a squatter of another user at the instance's channel: the
// columns "abstract" (its twin in the abstract namespace, else the socket
// file itself) and "queue" ("full": connections left waiting until the
// queue is full; "open": one connection held open, never answered).
void AddSquatRows();

// What a row does to the first instance before the later start.
enum class FirstInstance { Runs, Stopped, Killed };
FirstInstance FirstInstanceIn(const QString& row);

// Does the row's change to the world (removes every lock and socket file in
// the runtime and work directories) and returns the later start's
// environment.
QProcessEnvironment EnvironmentFor(const QString& row);

// A run of the program to its end, bounded; the pid is known while it runs.
struct Run {
    qint64 pid = 0;
    bool ended = false;   // ended by itself (not killed at the bound)
    int exitCode = -1;    // valid when ended and not crashed
    bool crashed = false;
    QByteArray err;
    qint64 elapsedMs = 0;  // from its start (or its signal) to its end (or the bound), for the test's log
    bool signalled = false;  // RunToEndSignalled: the signal was sent
};
Run RunToEnd(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs);
// The same, with `signalNumber` sent to the start as soon as `ready(pid)`
// holds (asked every few milliseconds), then SIGCONT in case the stop
// module holds it there; `timeoutMs` bounds the wait for `ready` and,
// again, the end after the signal, from which elapsedMs counts. A start
// that ends before it is ready gets no signal.
Run RunToEndSignalled(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      const std::function<bool(qint64 pid)>& ready, int signalNumber, int timeoutMs);
// The same with several signals close together, as a session's end may
// send them, each 10 ms after the one before. For a start the stop module
// holds (stopat::HoldingEnvironment), give `release`, which lets it go on:
// each signal is sent once the start has heard the one before, the last
// heard too, and then it is released. (A start the stop module stopped
// takes waiting signals in the order of their numbers once it goes on:
// give it one.)
Run RunToEndSignalled(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      const std::function<bool(qint64 pid)>& ready, const QList<int>& signalNumbers, int timeoutMs,
                      const std::function<void()>& release = {});

// How many end signals the program `pid` has heard that its way out has
// not acted on yet: the bytes waiting in its signal pipe (the one pipe
// whose two ends the process holds); -1 when there is none. Only a program
// that reads none meanwhile (held by the stop module) keeps them there.
int WaitingEndSignals(qint64 pid);
// Waits until WaitingEndSignals(pid) reaches `count`; whether it did.
bool WaitUntilHeard(qint64 pid, int count, int timeoutMs);
// RunToEnd with the session bus address at the stalling connection of `row`
// (SilentBus::AddStallingConnectionRows) in front of the real bus at
// `realBusAddress`; the row and how the start ended go to the test's log.
Run RunOnStallingBus(const QString& program, const QStringList& args, const QString& row,
                     const QString& realBusAddress, int timeoutMs);

// Starts the program and waits until it has connected to the session bus
// (its single-instance check is behind it then); null when it did not.
std::unique_ptr<QProcess> StartFirst(const QString& program, const QStringList& args, int timeoutMs);
// The unique bus name of the connection `pid` opened; empty when none.
QString ConnectionOf(qint64 pid);

// The running processes of `program` (by their executable) that this test
// started, directly or through its children. Other tests run the same
// programs beside it on buses of their own; a second instance this test
// made is always one of its own descendants.
QList<qint64> RunningInstances(const QString& program);

// Those of `pids` that still run (ended but unreaped ones do not), so that
// a test counts its own starts whatever other tests run beside it.
QList<qint64> RunningAmong(const QList<qint64>& pids);

// Whether the process's main thread sleeps (state S in /proc): it waits for
// something to happen, as an event loop with nothing to do does. One that
// spins (a descriptor it watches that reports the same end at every turn)
// never does.
bool IsAsleep(qint64 pid);
// Whether the process is stopped (state T in /proc), as the preloaded stop
// module (support/stopat) leaves it.
bool IsStopped(qint64 pid);
// A stopped one of RunningInstances(program); 0 while there is none.
qint64 StoppedInstance(const QString& program);

// Whether `log` holds the receiving instance's line for the message of the
// later start `pid`.
bool HeardFrom(const QByteArray& log, qint64 pid);

// Ends a process started here (SIGCONT first, in case it is stopped).
void Stop(QProcess& process);

} // namespace laterstart
