#pragma once
// An installation with the development sudo and dpkg (demoinstall) that ends
// otherwise than the plain way, in one of the forms a program must read
// right:
//   LeavesAProcess  at its end dpkg leaves a process running that holds the
//                   installation's output, as a package's script that
//                   restarts a service does; it runs until this object ends.
//   SudoKilled      sudo stays dpkg's parent, as the system's does; dpkg
//                   holds after its first line until the test has killed
//                   sudo (InstallationProcesses::KillSudo()) and calls
//                   release(); dpkg then runs on to its end.
// Every dpkg notes its begin and end, so that a test tells how many ran at
// once. The files live below the test's root.

#include <QMetaType>
#include <QProcessEnvironment>
#include <QString>

class DemoInstallEnding {
public:
    enum class Form { LeavesAProcess, SudoKilled };

    // A test's data: a row for each form, in the column "form".
    static void AddFormRows();

    DemoInstallEnding(Form form, const QString& recordPath);
    // Lets a held dpkg and what a dpkg left go.
    ~DemoInstallEnding();
    DemoInstallEnding(const DemoInstallEnding&) = delete;
    DemoInstallEnding& operator=(const DemoInstallEnding&) = delete;

    // The files could be made.
    bool isReady() const { return m_ready; }
    // demoinstall::Environment() for the form, dpkg's output spread over a
    // second.
    QProcessEnvironment environment() const { return m_environment; }
    // SudoKilled: the held dpkg goes on.
    bool release();
    // LeavesAProcess: the process the last dpkg left, once it has ended; 0
    // before, and for SudoKilled.
    qint64 left() const;
    // How many dpkg began, and the most that ran at once.
    int runs() const;
    int mostAtOnce() const;

private:
    QString m_hold;
    QString m_leaves;
    QString m_runs;
    QProcessEnvironment m_environment;
    bool m_ready = false;
};

Q_DECLARE_METATYPE(DemoInstallEnding::Form)
