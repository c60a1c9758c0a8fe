// The start check of scripts/run: while one run is open a second one says so
// and starts nothing; a run that ended, however it ended, blocks nothing. A
// run whose settings tool stays only to finish a package installation is
// named as such.
// The check runs alone (QUILLON_RUN_CHECK_ONLY): it holds the run's lock as
// a run does until its standard input ends, and starts a stand-in for a
// part of the run (QUILLON_RUN_CHECK_PART) as the run starts its parts.

#include "installationfolder.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

const int kWaitMs = 30000;

QString script()
{
    return QDir::cleanPath(TestEnv::sourceDir() + QStringLiteral("../scripts/run"));
}

} // namespace

class TestRunCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void secondRunWhileOneIsOpen();
    void endedRunBlocksNothing_data();
    void endedRunBlocksNothing();
    void onlyThePartsHoldTheRun_data();
    void onlyThePartsHoldTheRun();
    void runFinishingAnInstallation_data();
    void runFinishingAnInstallation();
    void cleanup();

private:
    // A start check that passed and now holds the lock, or null; `part`: a
    // shell command started as a part of the run.
    std::unique_ptr<QProcess> openRun(const QString& part = QString());
    // The process number a part wrote to `file` in the build folder, once it is there.
    qint64 waitForPid(const QString& file);
    // A start check that ends by itself: its exit status, output and errors.
    int checkOnce(QByteArray* out = nullptr, QByteArray* err = nullptr);
    QStringList buildEntries() const;

    std::unique_ptr<QTemporaryDir> m_build;
    QList<qint64> m_strays;  // processes a test started outside any run
};

void TestRunCheck::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY2(QFileInfo(script()).isExecutable(), qPrintable(script()));
}

void TestRunCheck::init()
{
    m_build = std::make_unique<QTemporaryDir>();
    QVERIFY(m_build->isValid());
}

void TestRunCheck::cleanup()
{
    for (const qint64 pid : qAsConst(m_strays))
        ::kill(pid_t(pid), SIGKILL);
    m_strays.clear();
}

qint64 TestRunCheck::waitForPid(const QString& file)
{
    const QString path = m_build->path() + QLatin1Char('/') + file;
    qint64 pid = 0;
    QElapsedTimer waited;
    waited.start();
    while (pid <= 0 && waited.elapsed() < kWaitMs) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readAll().endsWith('\n')) {
            f.seek(0);
            pid = f.readAll().trimmed().toLongLong();
        } else {
            QThread::msleep(20);
        }
    }
    return pid;
}

std::unique_ptr<QProcess> TestRunCheck::openRun(const QString& part)
{
    auto run = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_BUILD_DIR"), m_build->path());
    env.insert(QStringLiteral("QUILLON_RUN_CHECK_ONLY"), QStringLiteral("1"));
    if (!part.isEmpty())
        env.insert(QStringLiteral("QUILLON_RUN_CHECK_PART"), part);
    run->setProcessEnvironment(env);
    run->start(QStringLiteral("bash"), {script()});
    if (!run->waitForStarted(kWaitMs))
        return nullptr;
    // Passed once its line is out; by then it holds the lock.
    while (!run->canReadLine()) {
        if (run->state() != QProcess::Running || !run->waitForReadyRead(kWaitMs))
            return nullptr;
    }
    if (run->readLine() != "run: no other run is open\n")
        return nullptr;
    return run;
}

int TestRunCheck::checkOnce(QByteArray* out, QByteArray* err)
{
    QProcess check;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_BUILD_DIR"), m_build->path());
    env.insert(QStringLiteral("QUILLON_RUN_CHECK_ONLY"), QStringLiteral("1"));
    check.setProcessEnvironment(env);
    check.start(QStringLiteral("bash"), {script()});
    check.closeWriteChannel();
    if (!check.waitForFinished(kWaitMs)) {
        check.kill();
        check.waitForFinished();
        return -1;
    }
    if (out)
        *out = check.readAllStandardOutput();
    if (err)
        *err = check.readAllStandardError();
    return check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
}

QStringList TestRunCheck::buildEntries() const
{
    QStringList entries;
    QDirIterator it(m_build->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(m_build->path()).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// The second start names the open run and how to end it, and neither
// builds nor starts anything; once the first has ended a start goes ahead.
void TestRunCheck::secondRunWhileOneIsOpen()
{
    std::unique_ptr<QProcess> first = openRun();
    QVERIFY(first);
    const QString firstPid = QString::number(first->processId());

    QByteArray out;
    QByteArray err;
    QCOMPARE(checkOnce(&out, &err), 3);
    QCOMPARE(out, QByteArray());
    const QString said = QString::fromUtf8(err);
    QVERIFY2(said.contains(QStringLiteral("a run is already open on %1/run").arg(m_build->path())), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("kill ") + firstPid), qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("nothing was started")), qPrintable(said));
    QCOMPARE(buildEntries(), (QStringList{"run", "run/run.lock", "run/runtime-dir"}));

    first->closeWriteChannel();
    QVERIFY(first->waitForFinished(kWaitMs));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(checkOnce(&out), 0);
    QCOMPARE(out, QByteArray("run: no other run is open\n"));
}

void TestRunCheck::endedRunBlocksNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("killed") << int(SIGKILL);
    QTest::newRow("terminated") << int(SIGTERM);
}

// A run that died leaves its lock file behind; that file blocks nothing.
void TestRunCheck::endedRunBlocksNothing()
{
    QFETCH(int, signal);
    std::unique_ptr<QProcess> first = openRun();
    QVERIFY(first);
    QVERIFY(::kill(pid_t(first->processId()), signal) == 0);
    QVERIFY(first->waitForFinished(kWaitMs));
    QVERIFY(QFileInfo::exists(m_build->path() + QStringLiteral("/run/run.lock")));
    QTRY_COMPARE_WITH_TIMEOUT(checkOnce(), 0, kWaitMs);
}

void TestRunCheck::onlyThePartsHoldTheRun_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("detached");  // the part starts a program that outlives it
    // The window opens a browser that was not running, then is closed.
    QTest::newRow("a program a part started for the user")
        << QStringLiteral("setsid sleep 600 </dev/null >/dev/null 2>&1 & echo $! >\"$QUILLON_BUILD_DIR/pid\"")
        << true;
    // The script was killed; its window is still open.
    QTest::newRow("a part that outlives the script")
        << QStringLiteral("echo $$ >\"$QUILLON_BUILD_DIR/pid\"; exec sleep 600 </dev/null >/dev/null 2>&1") << false;
}

// A program that a part of the run starts (the window's browser, the
// daemon's updater) never holds the run; a part does while it lives, also
// after the script that started it was killed.
void TestRunCheck::onlyThePartsHoldTheRun()
{
    QFETCH(QString, part);
    QFETCH(bool, detached);
    std::unique_ptr<QProcess> first = openRun(part);
    QVERIFY(first);
    const qint64 pid = waitForPid(QStringLiteral("pid"));
    QVERIFY(pid > 0);
    m_strays << pid;
    if (detached) {
        first->closeWriteChannel();
        QVERIFY(first->waitForFinished(kWaitMs));
        QCOMPARE(first->exitCode(), 0);
        QCOMPARE(checkOnce(), 0);
        QCOMPARE(::kill(pid_t(pid), 0), 0);  // still running
        return;
    }
    QVERIFY(::kill(pid_t(first->processId()), SIGKILL) == 0);
    QVERIFY(first->waitForFinished(kWaitMs));
    QByteArray err;
    QCOMPARE(checkOnce(nullptr, &err), 3);
    QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(checkOnce(), 0, kWaitMs);
}

// The last run's settings window was closed during a package installation:
// its tool stays until the installation has ended, and holds the run. The
// next start says so, and that it can start once the installation has
// ended. The stand-in part is that tool and the installation's supervisor
// at once: it holds the lock of the installation's folder where the
// programs keep it, in the run's runtime directory. A start of the settings
// tool or the updater that only looks whether an installation runs shares
// that lock for a moment: that is no installation.
void TestRunCheck::runFinishingAnInstallation_data()
{
    QTest::addColumn<QString>("lockOption");
    QTest::addColumn<bool>("installing");
    QTest::newRow("the installation's supervisor holds the lock") << QStringLiteral("-x") << true;
    QTest::newRow("a start looks whether one runs") << QStringLiteral("-s") << false;
}

void TestRunCheck::runFinishingAnInstallation()
{
    QFETCH(QString, lockOption);
    QFETCH(bool, installing);

    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QCOMPARE(InstallationFolder::LockPath(), runtime + QStringLiteral("/quillon-install/lock"));
    std::unique_ptr<QProcess> first = openRun(QStringLiteral(
        "mkdir -p \"$XDG_RUNTIME_DIR/quillon-install\" && exec 7>>\"$XDG_RUNTIME_DIR/quillon-install/lock\" "
        "&& flock %1 7 && echo $$ >\"$QUILLON_BUILD_DIR/pid\" && exec sleep 600 </dev/null >/dev/null 2>&1")
                                                  .arg(lockOption));
    QVERIFY(first);
    const qint64 pid = waitForPid(QStringLiteral("pid"));
    QVERIFY(pid > 0);
    m_strays << pid;
    QCOMPARE(TestEnv::readFile(m_build->path() + QStringLiteral("/run/runtime-dir")), runtime.toUtf8() + '\n');

    QByteArray out;
    QByteArray err;
    QCOMPARE(checkOnce(&out, &err), 3);
    QCOMPARE(out, QByteArray());
    const QString said = QString::fromUtf8(err);
    QVERIFY2(said.contains(QLatin1String("nothing was started")), qPrintable(said));
    QCOMPARE(said.contains(QLatin1String("its settings tool is finishing a package installation")), installing);
    QCOMPARE(said.contains(QLatin1String("start again once it has ended")), installing);
    QCOMPARE(said.contains(QLatin1String("close its settings window")), !installing);

    // The installation has ended, the tool with it: the next start goes ahead.
    QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
    first->closeWriteChannel();
    QVERIFY(first->waitForFinished(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(checkOnce(&out), 0, kWaitMs);
    QCOMPARE(out, QByteArray("run: no other run is open\n"));
}

QTEST_GUILESS_MAIN(TestRunCheck)
#include "tst_runcheck.moc"
