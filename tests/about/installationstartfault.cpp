/*
 * Creates, for real, one of six faults that keep an installation from starting, under the
 * temporary directory and PATH, and gives the installation window's expected notice together with
 * a regex for its whole log line. The constructor builds the fault and sets m_skip when this user
 * cannot make it, or m_error when a step failed. clear(), which the destructor also runs, removes
 * everything any kind could have left behind, so it works whichever kind was made.
 */
#include "installationstartfault.h"

#include "envoverride.h"
#include "fulldisk.h"
#include "installationfolder.h"
#include "testenv.h"
#include "updatewidget.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

namespace {

const QString kNotStarted = QStringLiteral("^install not started: ");
const QString kNoPlace = kNotStarted + QStringLiteral("no place for the installation: ");

// The patterns begin with "^" through kNotStarted, so adding "$" makes each one match a whole line
// only.
QRegularExpression wholeLine(const QString& pattern)
{
    return QRegularExpression(pattern + QLatin1Char('$'));
}

} // namespace

void InstallationStartFault::AddRows()
{
    // The kind is stored as an int because the rows hold plain values and Kind is an enum class; a
    // test casts it back.
    QTest::addColumn<int>("kind");
    QTest::newRow("no sudo") << int(Kind::SudoMissing);
    QTest::newRow("both names of the folder in /tmp taken") << int(Kind::FolderNamesTaken);
    QTest::newRow("installations' folder read-only") << int(Kind::FolderReadOnly);
    QTest::newRow("disk full") << int(Kind::DiskFull);
    QTest::newRow("disk full, files still made") << int(Kind::DiskFullOfBytes);
    QTest::newRow("lock file unusable") << int(Kind::LockFileUnusable);
}

InstallationStartFault::InstallationStartFault(Kind kind)
    : m_tmp(QDir::tempPath() + QLatin1Char('/'))
{
    const QString place = m_tmp + QStringLiteral("quillon/quillon-install");
    const QString noFiles = QStringLiteral("无法在文件夹“%1”中创建安装所需的文件").arg(place);
    // "[^/]{6}" accepts any six-character suffix on the folder name, and the place is escaped so
    // its dots and slashes match literally.
    const QString notMade = kNoPlace + QStringLiteral("cannot create %1/installation-[^/]{6}: ")
                                           .arg(QRegularExpression::escape(place));
    switch (kind) {
    case Kind::SudoMissing: {
        const QString empty = m_tmp + QStringLiteral("no-sudo");
        if (!QDir().mkpath(empty))
            m_error = QStringLiteral("cannot make %1").arg(empty);
        // PATH then names only the empty folder, so no sudo can be found; the old value comes back
        // when m_path is reset.
        m_path = std::make_unique<EnvOverride>("PATH", QFile::encodeName(empty));
        m_notice = UpdateWidget::SudoMissingNotice();
        m_logLine = wholeLine(kNotStarted + QStringLiteral("sudo could not be started: it was not found"));
        return;
    }
    case Kind::FolderNamesTaken: {
        takeNames();
        const QString fallback = m_tmp + QStringLiteral("quillon-%1").arg(::geteuid());
        m_notice = UpdateWidget::NoPlaceNotice(QStringLiteral("“%1”不是文件夹").arg(fallback));
        m_logLine = wholeLine(kNoPlace + QStringLiteral(".*%1.*").arg(QRegularExpression::escape(fallback)));
        return;
    }
    case Kind::FolderReadOnly:
        if (::geteuid() == 0) {
            m_skip = QStringLiteral("the superuser writes in a read-only folder");
            return;
        }
        makeFolder();
        // Checking m_error first keeps an error from makeFolder() instead of overwriting it. The
        // owner keeps read and search rights but loses write.
        if (m_error.isEmpty() && !QFile::setPermissions(place, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
            m_error = QStringLiteral("cannot make %1 read-only").arg(place);
        m_notice = UpdateWidget::NoPlaceNotice(noFiles);
        m_logLine = wholeLine(notMade + QStringLiteral("Permission denied"));
        return;
    case Kind::DiskFull:
        // Fills with files, so the folder and its lock file from makeFolder() exist but no further
        // file can be made.
        m_disk = std::make_unique<FullDisk>(m_tmp + QStringLiteral("quillon"), 64 * 1024, 8);
        if (!m_disk->usable()) {
            m_skip = m_disk->why();
            return;
        }
        makeFolder();
        if (m_error.isEmpty() && !m_disk->fillFiles())
            m_error = QStringLiteral("the disk at %1 was not filled").arg(m_tmp + QStringLiteral("quillon"));
        m_notice = UpdateWidget::NoPlaceNotice(noFiles + QStringLiteral("，磁盘已满"));
        m_logLine = wholeLine(notMade + QStringLiteral("No space left on device"));
        return;
    case Kind::DiskFullOfBytes:
        // Room enough for the installation's files once it is given back.
        m_disk = std::make_unique<FullDisk>(m_tmp + QStringLiteral("quillon"), 1024 * 1024);
        if (!m_disk->usable()) {
            m_skip = m_disk->why();
            return;
        }
        makeFolder();
        if (m_error.isEmpty() && !m_disk->fill())
            m_error = QStringLiteral("the disk at %1 was not filled").arg(m_tmp + QStringLiteral("quillon"));
        m_notice = UpdateWidget::NoPlaceNotice(noFiles + QStringLiteral("，磁盘已满"));
        m_logLine = wholeLine(kNoPlace + QStringLiteral("no room for stdout: No space left on device"));
        return;
    case Kind::LockFileUnusable: {
        makeFolder();
        const QString lock = place + QStringLiteral("/lock");
        // Both steps must succeed: the lock file left by makeFolder() has to go before a folder
        // can take its name.
        if (m_error.isEmpty() && !(QFile::remove(lock) && QDir().mkdir(lock)))
            m_error = QStringLiteral("cannot put a folder at %1").arg(lock);
        m_notice = UpdateWidget::NotStartedNotice(QStringLiteral("无法打开安装用的锁文件“%1”").arg(lock));
        m_logLine = wholeLine(kNoPlace + QStringLiteral("the lock file %1 cannot be used").arg(QRegularExpression::escape(lock)));
        return;
    }
    }
}

InstallationStartFault::~InstallationStartFault()
{
    clear();
}

void InstallationStartFault::clear()
{
    const QString named = m_tmp + QStringLiteral("quillon");
    // Write permission comes back first; without it, removeRecursively() could not delete anything
    // inside the read-only folder.
    QFile::setPermissions(named + QStringLiteral("/quillon-install"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ExeOwner);
    // Unmounted first: what the test made below the file system went with it.
    m_disk.reset();
    m_path.reset();
    QDir(m_tmp + QStringLiteral("no-sudo")).removeRecursively();
    // Each name is removed both as a file, as takeNames() leaves it, and as a folder, as the other
    // kinds leave it. Both calls do nothing when the path is absent, so clear() can run again from
    // the destructor.
    QFile::remove(named);
    QDir(named).removeRecursively();
    const QString fallback = m_tmp + QStringLiteral("quillon-%1").arg(::geteuid());
    QFile::remove(fallback);
    QDir(fallback).removeRecursively();
}

void InstallationStartFault::takeNames()
{
    const QString named = m_tmp + QStringLiteral("quillon");
    const QString fallback = m_tmp + QStringLiteral("quillon-%1").arg(::geteuid());
    // Folders left at either name are removed first, since writeFile cannot put a file where a
    // folder stands.
    QDir(named).removeRecursively();
    QDir(fallback).removeRecursively();
    if (!TestEnv::writeFile(named, "taken") || !TestEnv::writeFile(fallback, "taken"))
        m_error = QStringLiteral("cannot put files at %1 and %2").arg(named, fallback);
}

void InstallationStartFault::makeFolder()
{
    // As an earlier installation left it: the folder and its lock file.
    InstallationFolder folder;
    // The folder's own error text becomes m_error, and the callers check it before going on.
    if (!folder.Open(true))
        m_error = folder.ErrorString();
}
