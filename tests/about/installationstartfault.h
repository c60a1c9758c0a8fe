#pragma once
// Something that keeps an installation from being started although its
// package is fine, made for real in the test's own temporary directory
// (TMPDIR, where a test build keeps the machine's /tmp) and PATH, and undone
// when the object goes. Each says what the installation window then shows
// and how its log line reads.
//
//   InstallationStartFault fault(InstallationStartFault::Kind::LockFileUnusable);
//   if (!fault.skip().isEmpty())
//       QSKIP(qPrintable(fault.skip()));
//   QVERIFY2(fault.error().isEmpty(), qPrintable(fault.error()));

#include <QRegularExpression>
#include <QString>

#include <memory>

class EnvOverride;
class FullDisk;

class InstallationStartFault {
public:
    enum class Kind {
        // PATH leads to no sudo, as on a system without one.
        SudoMissing,
        // Another user took both names of this user's folder in /tmp (here:
        // files where the folders would be).
        FolderNamesTaken,
        // The installations' folder takes no new folder (read-only to its
        // owner). Root writes in any folder: skipped for root.
        FolderReadOnly,
        // The disk of /tmp takes no file more (a small file system of the
        // test's own). Only root may mount one: skipped for others.
        DiskFull,
        // The disk of /tmp takes no byte more, but still makes empty files
        // and folders (as a tmpfs, or a disk with inodes left, does): the
        // installation's files can be made, not written. Root only, too.
        DiskFullOfBytes,
        // A folder stands where the installations' lock file would be.
        LockFileUnusable,
    };

    // The data rows of a test over every kind: the column "kind" (an int).
    static void AddRows();

    explicit InstallationStartFault(Kind kind);
    ~InstallationStartFault();
    InstallationStartFault(const InstallationStartFault&) = delete;
    InstallationStartFault& operator=(const InstallationStartFault&) = delete;

    // Why this fault cannot be made for this user (the test skips).
    QString skip() const { return m_skip; }
    // Empty when the fault stands, else what went wrong.
    QString error() const { return m_error; }
    // What the installation window's log area says.
    QString notice() const { return m_notice; }
    // The log line the window writes (the update log's text, the updater's
    // debug line), whole.
    QRegularExpression logLine() const { return m_logLine; }
    // Undoes the fault: the disk gets its room back, PATH its sudo.
    void clear();

private:
    void takeNames();
    void makeFolder();

    QString m_tmp;
    std::unique_ptr<EnvOverride> m_path;
    std::unique_ptr<FullDisk> m_disk;
    QString m_skip;
    QString m_error;
    QString m_notice;
    QRegularExpression m_logLine;
};
