/*
 * Builds one DemoInstallEnding form from the demoinstall helpers. It keeps the paths of three
 * files below the test root: dpkg's hold, the record of what dpkg left running, and the notes of
 * its runs. The query methods read these files back, and the destructor removes the hold and
 * leaves files.
 */
#include "demoinstallending.h"

#include "demoinstalltools.h"
#include "testenv.h"

#include <QFile>
#include <QTest>

void DemoInstallEnding::AddFormRows()
{
    QTest::addColumn<Form>("form");
    QTest::newRow("dpkg leaves a process running") << Form::LeavesAProcess;
    QTest::newRow("sudo killed while dpkg runs") << Form::SudoKilled;
}

DemoInstallEnding::DemoInstallEnding(Form form, const QString& recordPath)
    : m_hold(TestEnv::root() + QStringLiteral("/dpkg-holds"))
    , m_leaves(TestEnv::root() + QStringLiteral("/dpkg-leaves"))
    , m_runs(TestEnv::root() + QStringLiteral("/dpkg-runs"))
{
    const bool sudoKilled = form == Form::SudoKilled;
    // Removes the notes of an earlier test, so runs() and mostAtOnce() count only this
    // installation's dpkg.
    QFile::remove(m_runs);
    // Only the file this form needs is made, and it is made empty. Per the demoinstall rules, dpkg
    // holds, or its left process lives, while that file exists.
    m_ready = TestEnv::writeFile(sudoKilled ? m_hold : m_leaves, QByteArray());
    const QProcessEnvironment env = demoinstall::CountingRuns(
        demoinstall::Environment(recordPath, 1, QProcessEnvironment::systemEnvironment(),
                                 sudoKilled ? m_hold : QString()),
        m_runs);
    m_environment = sudoKilled ? demoinstall::WithSudoAsParent(env) : demoinstall::LeavingRunning(env, m_leaves);
}

DemoInstallEnding::~DemoInstallEnding()
{
    QFile::remove(m_hold);
    QFile::remove(m_leaves);
}

bool DemoInstallEnding::release()
{
    return QFile::remove(m_hold);
}

qint64 DemoInstallEnding::left() const
{
    return demoinstall::LeftRunning(m_leaves);
}

int DemoInstallEnding::runs() const
{
    return demoinstall::Runs(m_runs);
}

int DemoInstallEnding::mostAtOnce() const
{
    return demoinstall::MostAtOnce(m_runs);
}
