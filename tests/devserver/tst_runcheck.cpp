// The start check of scripts/run: while one run is open a second one says so
// and starts nothing; a run that ended, however it ended, blocks nothing. A
// run whose settings tool has ended is waited for, a bounded while, as its
// daemon and server end; one still there after that is named with what
// still runs, and only a run whose settings tool runs is asked to close its
// window.
// While a package installation of this user is under way (sudo and dpkg,
// whatever became of the settings tool that began it, of its supervisor or
// of sudo) every start says that one is finishing, names no process and
// starts nothing, and the last run's records stay where dpkg notes the
// package; once it has ended, the next start goes ahead and moves them,
// whatever the package's scripts left running. The check asks the
// installation's lock and sudo's status where the programs keep them, in
// both names of the user's folder.
// The check runs alone (QUILLON_RUN_CHECK_ONLY): it holds the run's lock as
// a run does until its standard input ends, and starts stand-ins for parts
// of the run as the run starts its parts: the daemon's
// (QUILLON_RUN_CHECK_PART) and the settings tool's
// (QUILLON_RUN_CHECK_TOOL), whose end then ends the run as a closed window
// does.

#include "demoinstalltools.h"
#include "installationfolder.h"
#include "installationprocesses.h"
#include "packagecache.h"
#include "packageinstaller.h"
#include "signalprocess.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

const int kWaitMs = 30000;

QString script()
{
    return QDir::cleanPath(TestEnv::sourceDir() + QStringLiteral("../scripts/run"));
}

// While it is there, the development dpkg holds after its first line.
QString holdPath()
{
    return TestEnv::root() + QStringLiteral("/dpkg-holds");
}

// The settings tool's stand-in: runs until it is ended, as a window until
// it is closed.
const char kTool[] = "echo $$ >\"$QUILLON_BUILD_DIR/tool\"; exec sleep 600 </dev/null >/dev/null 2>&1";
// The daemon's stand-in: asked to end, it says so in "asked" and ends once
// "hold" is gone, as a daemon still saving what it owes ends some time after
// the window.
const char kDaemon[] = "echo $$ >\"$QUILLON_BUILD_DIR/daemon\"; "
                       "trap 'echo >\"$QUILLON_BUILD_DIR/asked\"; "
                       "while [ -e \"$QUILLON_BUILD_DIR/hold\" ]; do sleep 0.1; done; exit 0' TERM; "
                       "while :; do sleep 0.1; done";
const QByteArray kWaitNotice("the last run's settings tool has ended; waiting up to 10 s");

// The processes a refusal asks to end ("kill 1 2 3,").
QStringList killList(const QString& said)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("kill ([0-9 ]+),")).match(said);
    return m.hasMatch() ? m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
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
    void startRightAfterAClose_data();
    void startRightAfterAClose();
    void installationFinishing_data();
    void installationFinishing();
    void leftRunningBlocksNoStart();
    void cleanup();

private:
    // A start check that passed and now holds the lock, or null; `part` and
    // `tool`: shell commands started as the daemon and the settings tool of
    // the run.
    std::unique_ptr<QProcess> openRun(const QString& part = QString(), const QString& tool = QString());
    // The process number a part wrote to `file` in the build folder, once it is there.
    qint64 waitForPid(const QString& file);
    // The settings tool's installation as a run gives it: the development
    // sudo and dpkg with `demo`'s settings, begun by an installer that is
    // gone (killed) once dpkg's first line is in; `package`: what it installs.
    bool installAsTheTool(const QProcessEnvironment& demo, QString* package);
    // A start check that ends by itself, started in `check`.
    void startCheck(QProcess& check);
    // A start check that ends by itself: its exit status, output and errors.
    int checkOnce(QByteArray* out = nullptr, QByteArray* err = nullptr);
    QStringList buildEntries() const;

    std::unique_ptr<QTemporaryDir> m_build;
    QList<qint64> m_strays;  // processes a test started outside any run
};

void TestRunCheck::initTestCase()
{
    TestEnv::requireIsolation();
    // As the programs do: an answer sudo is no longer there to read fails.
    ::signal(SIGPIPE, SIG_IGN);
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
        SignalProcess(pid, SIGKILL);
    m_strays.clear();
    // A row that failed half-way leaves no installation held.
    QFile::remove(holdPath());
    QVERIFY(QTest::qWaitFor([] { return !PackageInstaller::UnderWay(); }, kWaitMs));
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

std::unique_ptr<QProcess> TestRunCheck::openRun(const QString& part, const QString& tool)
{
    auto run = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_BUILD_DIR"), m_build->path());
    env.insert(QStringLiteral("QUILLON_RUN_CHECK_ONLY"), QStringLiteral("1"));
    if (!part.isEmpty())
        env.insert(QStringLiteral("QUILLON_RUN_CHECK_PART"), part);
    if (!tool.isEmpty())
        env.insert(QStringLiteral("QUILLON_RUN_CHECK_TOOL"), tool);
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

bool TestRunCheck::installAsTheTool(const QProcessEnvironment& demo, QString* package)
{
    QMap<QByteArray, QByteArray> before;
    for (const QString& key : demo.keys()) {
        const QByteArray name = key.toUtf8();
        before.insert(name, qgetenv(name.constData()));
        qputenv(name.constData(), demo.value(key).toUtf8());
    }
    const auto restore = qScopeGuard([&] {
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            qputenv(it.key().constData(), it.value());
    });
    const QByteArray bytes("!<arch>\ndebian-binary   2.0\n");
    *package = PackageCache::DirPath() + QStringLiteral("quillon_1.1.0.deb");
    if (!TestEnv::writeFile(*package, bytes))
        return false;
    PackageInstaller tool;
    tool.SetPasswordProvider([](bool retry, QString& password) {
        password = demoinstall::Password();
        return !retry;
    });
    QSignalSpy shown(&tool, &PackageInstaller::output);
    // A success keeps what dpkg said back: an installation that ends at
    // once shows nothing.
    QSignalSpy done(&tool, &PackageInstaller::finished);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    if (!tool.Start(*package, md5, QStringLiteral("uos"))) {
        qWarning() << tool.ErrorString();
        return false;
    }
    return QTest::qWaitFor([&] { return !shown.isEmpty() || !done.isEmpty(); }, kWaitMs);
}

void TestRunCheck::startCheck(QProcess& check)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_BUILD_DIR"), m_build->path());
    env.insert(QStringLiteral("QUILLON_RUN_CHECK_ONLY"), QStringLiteral("1"));
    check.setProcessEnvironment(env);
    check.start(QStringLiteral("bash"), {script()});
    check.closeWriteChannel();
}

int TestRunCheck::checkOnce(QByteArray* out, QByteArray* err)
{
    QProcess check;
    startCheck(check);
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
// The open run has not started its settings tool (it still builds): it is
// named at once, without a window to close.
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
    QVERIFY2(said.contains(QLatin1String("it has not started its settings tool")), qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("window")) && !said.contains(QLatin1String("waiting")), qPrintable(said));
    QCOMPARE(buildEntries(), (QStringList{"run", "run/run.lock"}));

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
    QVERIFY(SignalProcess(first->processId(), signal) == 0);
    QVERIFY(first->waitForFinished(kWaitMs));
    QVERIFY(QFileInfo::exists(m_build->path() + QStringLiteral("/run/run.lock")));
    QTRY_COMPARE_WITH_TIMEOUT(checkOnce(), 0, kWaitMs);
}

void TestRunCheck::onlyThePartsHoldTheRun_data()
{
    QTest::addColumn<QString>("tool");  // the settings tool's stand-in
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
    QFETCH(QString, tool);
    QFETCH(bool, detached);
    std::unique_ptr<QProcess> first = openRun(QString(), tool);
    QVERIFY(first);
    const qint64 pid = waitForPid(QStringLiteral("pid"));
    QVERIFY(pid > 0);
    m_strays << pid;
    if (detached) {
        first->closeWriteChannel();
        QVERIFY(first->waitForFinished(kWaitMs));
        QCOMPARE(first->exitCode(), 0);
        QCOMPARE(checkOnce(), 0);
        QCOMPARE(SignalProcess(pid, 0), 0);  // still running
        return;
    }
    QVERIFY(SignalProcess(first->processId(), SIGKILL) == 0);
    QVERIFY(first->waitForFinished(kWaitMs));
    QByteArray err;
    QCOMPARE(checkOnce(nullptr, &err), 3);
    QVERIFY2(err.contains("close its settings window"), err.constData());
    QVERIFY(SignalProcess(pid, SIGTERM) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(checkOnce(), 0, kWaitMs);
    // Its keeper let the run go once it was gone: its number may be reused.
    m_strays.removeAll(pid);
}

void TestRunCheck::startRightAfterAClose_data()
{
    QTest::addColumn<bool>("closed");  // the window was closed before the start
    QTest::addColumn<bool>("daemonEnds");  // the daemon ends once the start waits
    QTest::newRow("the daemon ends a moment after the window") << true << true;
    QTest::newRow("the daemon does not end") << true << false;
    QTest::newRow("the window still open") << false << false;
}

// A start right after the last run's window was closed, while that run
// still ends its daemon: it says at once that it waits for that run, and
// goes ahead once the run has ended. A run still there after the bound is
// named with what still runs, and no window is asked to be closed; a run
// whose window is open is named at once, with its window.
void TestRunCheck::startRightAfterAClose()
{
    QFETCH(bool, closed);
    QFETCH(bool, daemonEnds);
    const QString hold = m_build->path() + QStringLiteral("/hold");
    QVERIFY(TestEnv::writeFile(hold, QByteArray()));
    std::unique_ptr<QProcess> first = openRun(QString::fromLatin1(kDaemon), QString::fromLatin1(kTool));
    QVERIFY(first);
    const auto release = qScopeGuard([&hold] { QFile::remove(hold); });
    const qint64 daemon = waitForPid(QStringLiteral("daemon"));
    const qint64 tool = waitForPid(QStringLiteral("tool"));
    QVERIFY(daemon > 0 && tool > 0);
    m_strays << daemon << tool;
    if (closed) {
        QCOMPARE(SignalProcess(tool, SIGTERM), 0);
        // The run has seen its window go and ends its daemon.
        QVERIFY(QTest::qWaitFor([this] { return QFileInfo::exists(m_build->path() + QStringLiteral("/asked")); },
                                kWaitMs));
    }

    QProcess check;
    startCheck(check);
    QByteArray err;
    if (closed) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += check.readAllStandardError();
                return err.contains(kWaitNotice) || check.state() == QProcess::NotRunning;
            },
            kWaitMs));
        QVERIFY2(err.contains(kWaitNotice), err.constData());
        if (daemonEnds)
            QVERIFY(QFile::remove(hold));
    }
    QVERIFY(check.waitForFinished(kWaitMs));
    err += check.readAllStandardError();
    const QByteArray out = check.readAllStandardOutput();
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    if (daemonEnds) {
        QCOMPARE(check.exitCode(), 0);
        QCOMPARE(out, QByteArray("run: no other run is open\n"));
        // The last run had ended, its daemon with it.
        QVERIFY(first->waitForFinished(kWaitMs));
        QCOMPARE(SignalProcess(daemon, 0), -1);
        m_strays.clear();
        return;
    }
    QCOMPARE(check.exitCode(), 3);
    QCOMPARE(out, QByteArray());
    const QString said = QString::fromUtf8(err);
    QVERIFY2(said.contains(QStringLiteral("%1/run").arg(m_build->path())), qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("nothing was started")), qPrintable(said));
    QVERIFY2(killList(said).contains(QString::number(first->processId())), qPrintable(said));
    if (closed) {
        QVERIFY2(said.contains(QLatin1String("is still ending")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("its daemon (process %1)").arg(daemon)), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("window")), qPrintable(said));
    } else {
        QVERIFY2(said.contains(QLatin1String("a run is already open")), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("close its settings window")), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("waiting")), qPrintable(said));
        QCOMPARE(SignalProcess(tool, SIGTERM), 0);
    }
    // Once the rest of the last run has ended, a start goes ahead.
    QVERIFY(QFile::remove(hold));
    QVERIFY(first->waitForFinished(kWaitMs));
    // The run waited for both before it ended: their numbers may be reused.
    m_strays.clear();
    QCOMPARE(checkOnce(), 0);
}

void TestRunCheck::installationFinishing_data()
{
    // What became of the last run's settings tool (here: the installer of
    // this test) while dpkg runs: "killed" (its installation runs on),
    // "killed with the supervisor" (only sudo and dpkg are left).
    QTest::addColumn<QByteArray>("fault");
    // "killed with sudo": sudo, which stays dpkg's parent as the system's
    // does, is killed as well; its status says so and dpkg runs on.
    // Whether the last run is still open (its server, its daemon).
    QTest::addColumn<bool>("runOpen");
    // What stands at the name of the user's private temporary folder.
    QTest::addColumn<QByteArray>("taken");
    // Whether that goes once the installation runs: the programs would
    // then begin the next one under the name.
    QTest::addColumn<bool>("goes");
    QTest::newRow("the tool killed, the run ended") << QByteArray("killed") << false << QByteArray() << false;
    QTest::newRow("the tool and its supervisor killed, the run ended")
        << QByteArray("killed with the supervisor") << false << QByteArray() << false;
    QTest::newRow("the tool and its supervisor killed, the run open")
        << QByteArray("killed with the supervisor") << true << QByteArray() << false;
    QTest::newRow("the tool and sudo killed, the run ended")
        << QByteArray("killed with sudo") << false << QByteArray() << false;
    // The programs then keep the installations elsewhere; the check finds
    // them there.
    QTest::newRow("the tool killed, the temporary folder's name taken by a link")
        << QByteArray("killed") << false << QByteArray("link") << false;
    QTest::newRow("the tool killed, the temporary folder's name open to all")
        << QByteArray("killed") << false << QByteArray("open folder") << false;
    QTest::newRow("the tool killed, the temporary folder's name open to all, the folder gone since")
        << QByteArray("killed") << false << QByteArray("open folder") << true;
    QTest::newRow("the tool killed, another user's folder at the name, gone since")
        << QByteArray("killed") << false << QByteArray("other user") << true;
}

// The last run's settings tool was killed during a package installation
// (the development sudo and dpkg, which note the package in the run's
// record once they have said all). Whatever else is gone, while dpkg runs
// every start says that an installation is finishing and names no
// process; the records stay. Once dpkg has ended, the next start goes
// ahead and moves the records, dpkg's note with them.
void TestRunCheck::installationFinishing()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, runOpen);
    QFETCH(QByteArray, taken);
    QFETCH(bool, goes);

    if (taken == "other user" && ::geteuid() != 0)
        QSKIP("only the superuser can give a folder to another user");
    const QString tmp = QDir::tempPath();
    const QString named = tmp + QStringLiteral("/quillon");
    QFile::remove(named);
    QVERIFY(QDir(named).removeRecursively());
    if (taken == "link") {
        QVERIFY(QDir().mkpath(tmp + QStringLiteral("/elsewhere")));
        QVERIFY(QFile::link(tmp + QStringLiteral("/elsewhere"), named));
    } else if (taken == "open folder") {
        QVERIFY(QDir().mkpath(named));
        QCOMPARE(::chmod(QFile::encodeName(named).constData(), 0777), 0);
    } else if (taken == "other user") {
        QVERIFY(QDir().mkpath(named));
        QCOMPARE(::chown(QFile::encodeName(named).constData(), 65534, 65534), 0);
    }
    const auto untake = qScopeGuard([&] {
        QFile::remove(named);
        QDir(named).removeRecursively();
        QDir(tmp + QStringLiteral("/elsewhere")).removeRecursively();
    });
    QCOMPARE(InstallationFolder::Path(), taken.isEmpty() ? named + QStringLiteral("/quillon-install/")
                                                         : tmp + QStringLiteral("/quillon-%1/quillon-install/")
                                                                     .arg(::geteuid()));

    // The last run, with its records.
    std::unique_ptr<QProcess> last = openRun();
    QVERIFY(last);
    const QString run = m_build->path() + QStringLiteral("/run");
    const QString record = run + QStringLiteral("/installed-packages.log");
    QVERIFY(TestEnv::writeFile(record, "2026-01-01 10:00:00 /earlier/quillon_1.0.9.deb\n"));
    QVERIFY(TestEnv::writeFile(run + QStringLiteral("/server.log"), "server\n"));

    // The tool's installation, with the development sudo and dpkg as the
    // run gives them, dpkg held after its first line.
    const QString hold = holdPath();
    QVERIFY(TestEnv::writeFile(hold, QByteArray()));
    QProcessEnvironment demo = demoinstall::Environment(record, 0, QProcessEnvironment::systemEnvironment(), hold);
    if (fault == "killed with sudo")
        demo = demoinstall::WithSudoAsParent(demo);
    QString package;
    QVERIFY(installAsTheTool(demo, &package));
    if (fault == "killed with the supervisor") {
        const QList<qint64> supervisors = InstallationProcesses::Supervisors();
        QCOMPARE(supervisors.size(), 1);
        QCOMPARE(SignalProcess(supervisors.first(), SIGKILL), 0);
        QVERIFY(QTest::qWaitFor([] { return InstallationProcesses::Supervisors().isEmpty(); }, kWaitMs));
    } else if (fault == "killed with sudo") {
        QVERIFY(InstallationProcesses::KillSudo());
    }
    if (goes) {
        QVERIFY(QDir(named).removeRecursively());
        QCOMPARE(InstallationFolder::Path(), named + QStringLiteral("/quillon-install/"));
    }
    if (!runOpen) {
        last->closeWriteChannel();
        QVERIFY(last->waitForFinished(kWaitMs));
    }
    QVERIFY(PackageInstaller::UnderWay());

    QByteArray out;
    QByteArray err;
    QCOMPARE(checkOnce(&out, &err), 3);
    QCOMPARE(out, QByteArray());
    const QString said = QString::fromUtf8(err);
    QVERIFY2(said.contains(QLatin1String("a package installation of this user is finishing")), qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("nothing was started")), qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("start again once it has ended")), qPrintable(said));
    QVERIFY2(said.contains(record), qPrintable(said));
    QVERIFY2(!said.contains(QLatin1String("process")) && !said.contains(QLatin1String("kill")), qPrintable(said));
    // The records stay where dpkg notes the package.
    QCOMPARE(TestEnv::readFile(record), QByteArray("2026-01-01 10:00:00 /earlier/quillon_1.0.9.deb\n"));
    QVERIFY(!QFileInfo::exists(run + QStringLiteral("/previous")));

    // dpkg ends and notes the package.
    QVERIFY(QFile::remove(hold));
    QVERIFY(QTest::qWaitFor([] { return !PackageInstaller::UnderWay(); }, kWaitMs));
    QCOMPARE(demoinstall::Installed(record), (QStringList{"/earlier/quillon_1.0.9.deb", package}));
    if (runOpen) {
        QCOMPARE(checkOnce(nullptr, &err), 3);
        QVERIFY2(err.contains("a run is already open"), err.constData());
        last->closeWriteChannel();
        QVERIFY(last->waitForFinished(kWaitMs));
    }
    QCOMPARE(checkOnce(&out), 0);
    QCOMPARE(out, QByteArray("run: no other run is open\n"));
    QCOMPARE(demoinstall::Installed(run + QStringLiteral("/previous/installed-packages.log")),
             (QStringList{"/earlier/quillon_1.0.9.deb", package}));
    QCOMPARE(TestEnv::readFile(run + QStringLiteral("/previous/server.log")), QByteArray("server\n"));
    QVERIFY(!QFileInfo::exists(record));
    // Its end is logged by the next start of the programs.
    QCOMPARE(PackageInstaller::ClaimEndedInstallations().size(), 1);
}

// The package's scripts left a process running that holds the
// installation's output (a service they restarted): sudo ended by itself,
// so the installation is over, and a start goes ahead and moves the records
// while that process runs.
void TestRunCheck::leftRunningBlocksNoStart()
{
    const QString run = m_build->path() + QStringLiteral("/run");
    const QString record = run + QStringLiteral("/installed-packages.log");
    QVERIFY(QDir().mkpath(run));
    const QString leaves = TestEnv::root() + QStringLiteral("/dpkg-leaves");
    QVERIFY(TestEnv::writeFile(leaves, QByteArray()));
    const auto ended = qScopeGuard([&leaves] { QFile::remove(leaves); });
    QString package;
    QVERIFY(installAsTheTool(demoinstall::LeavingRunning(demoinstall::Environment(record, 0), leaves), &package));
    QVERIFY(QTest::qWaitFor([&] { return demoinstall::LeftRunning(leaves) > 0; }, kWaitMs));
    // It ends by itself once its file is gone.
    const qint64 left = demoinstall::LeftRunning(leaves);
    QVERIFY(QTest::qWaitFor([] { return InstallationProcesses::Supervisors().isEmpty(); }, kWaitMs));
    QVERIFY(!InstallationProcesses::All().isEmpty());

    QByteArray out;
    QCOMPARE(checkOnce(&out), 0);
    QCOMPARE(out, QByteArray("run: no other run is open\n"));
    QCOMPARE(demoinstall::Installed(run + QStringLiteral("/previous/installed-packages.log")), QStringList{package});
    QCOMPARE(SignalProcess(left, 0), 0);
    QVERIFY(QFile::remove(leaves));
    QVERIFY(QTest::qWaitFor([] { return InstallationProcesses::All().isEmpty(); }, kWaitMs));
}

QTEST_GUILESS_MAIN(TestRunCheck)
#include "tst_runcheck.moc"
