#include "installationprocesses.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

namespace {

// The supervisor's name, its argv[3] (tools/public/install/packageinstaller.cpp).
const char kSupervisorName[] = "quillon-install";

// Whether the descriptor `fd` of `pid` is open for writing (the program
// that follows an installation only reads its files).
bool writes(const QString& pid, const QString& fd)
{
    const int flags = TestEnv::openFlags(pid.toLongLong(), fd);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

bool holdsAnOutput(const QString& pid, const QString& tmp)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(tmp) && target.contains(QLatin1String("/quillon-install/installation-"))
            && (target.endsWith(QLatin1String("/stdout")) || target.endsWith(QLatin1String("/stderr")))
            && writes(pid, fd))
            return true;
    }
    return false;
}

} // namespace

QList<qint64> InstallationProcesses::All()
{
    const QString tmp = QFileInfo(TestEnv::tmpDir()).canonicalFilePath() + QLatin1Char('/');
    QList<qint64> pids;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (number && holdsAnOutput(pid, tmp))
            pids << id;
    }
    return pids;
}

QList<qint64> InstallationProcesses::Supervisors()
{
    QList<qint64> supervisors;
    for (const qint64 pid : All()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> argv = cmdline.readAll().split('\0');
        if (argv.size() > 3 && argv.at(3) == kSupervisorName)
            supervisors << pid;
    }
    return supervisors;
}
