/*
 * Finds this test's package-installation processes by scanning /proc. A process counts when one of
 * its descriptors is open for writing on a stdout or stderr file below a
 * quillon-install/installation- folder inside the test's TMPDIR. All() does that scan, and
 * Supervisors() and Running() filter its result by each process's command line. KillSudo()
 * combines them: it kills the single sudo and waits for the supervisors to be gone.
 */
#include "installationprocesses.h"

#include "signalprocess.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

#include <fcntl.h>

namespace {

// The supervisor's name, its argv[3] (tools/public/install/packageinstaller.cpp).
const char kSupervisorName[] = "quillon-install";

// Whether the descriptor `fd` of `pid` is open for writing (the program
// that follows an installation only reads its files).
bool writes(const QString& pid, const QString& fd)
{
    const int flags = TestEnv::openFlags(pid.toLongLong(), fd);
    // A negative result (descriptor gone or unreadable) counts as not writing; both O_WRONLY and
    // O_RDWR count as writing.
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

bool holdsAnOutput(const QString& pid, const QString& tmp)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // QDir::System is set so that descriptor links whose targets are not plain files are still
    // listed.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        // tmp is canonical and ends in a slash, so a folder that only shares its name's start
        // never matches.
        if (target.startsWith(tmp) && target.contains(QLatin1String("/quillon-install/installation-"))
            && (target.endsWith(QLatin1String("/stdout")) || target.endsWith(QLatin1String("/stderr")))
            && writes(pid, fd))
            return true;
    }
    return false;
}

QList<QByteArray> arguments(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    // cmdline separates arguments with NUL bytes; a process that is gone or unreadable gives an
    // empty list.
    return cmdline.readAll().split('\0');
}

} // namespace

QList<qint64> InstallationProcesses::All()
{
    const QString tmp = QFileInfo(TestEnv::tmpDir()).canonicalFilePath() + QLatin1Char('/');
    QList<qint64> pids;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        // The number check skips the entries of /proc that are not process folders.
        if (number && holdsAnOutput(pid, tmp))
            pids << id;
    }
    return pids;
}

QList<qint64> InstallationProcesses::Supervisors()
{
    QList<qint64> supervisors;
    for (const qint64 pid : All()) {
        const QList<QByteArray> argv = arguments(pid);
        // A process with four or fewer arguments is never counted as a supervisor.
        if (argv.size() > 3 && argv.at(3) == kSupervisorName)
            supervisors << pid;
    }
    return supervisors;
}

QList<qint64> InstallationProcesses::Running(const QString& name)
{
    const QByteArray program = '/' + QFile::encodeName(name);
    QList<qint64> pids;
    for (const qint64 pid : All()) {
        // A script runs as its interpreter, with its own path next.
        const QList<QByteArray> argv = arguments(pid);
        // For example, "/bin/sh /tmp/x/sudo -n ..." matches "sudo" through its second argument.
        if (argv.value(0).endsWith(program) || argv.value(1).endsWith(program))
            pids << pid;
    }
    return pids;
}

bool InstallationProcesses::KillSudo()
{
    const QList<qint64> sudo = Running(QStringLiteral("sudo"));
    // Exactly one sudo must be found; none, several, or a failed signal returns false without
    // waiting.
    if (sudo.size() != 1 || SignalProcess(sudo.first(), SIGKILL) != 0)
        return false;
    const QDeadlineTimer bound(60000);
    // Polls every 10 ms, for up to 60 s, until no supervisor holds an output file open for writing
    // any more.
    while (!Supervisors().isEmpty()) {
        if (bound.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}
