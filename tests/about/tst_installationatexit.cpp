// The staged settings tool ends (确定, its close button, SIGTERM, a signal
// while it already waits) during a package installation it started from
// the About page, with the development sudo and dpkg (demoinstall) writing
// their output over a few seconds. A hand in the real program clicks and
// types as the user would.
//
// The user is done with the window: it goes at once, and the tool's name on
// the bus with it. The installation is not: the process stays, reading what
// sudo and dpkg write, until they have ended, and only then ends, with 0
// for the buttons and 128 + the first signal otherwise. A dpkg cut off, or
// killed by SIGPIPE because nobody read its output any more, would leave
// the system's packages broken: here it would note no package. Nobody is
// there to answer when sudo asks again: it is told there is no answer and
// gives up.
//
// An installation belongs to no program: the tool killed (SIGKILL) leaves
// dpkg running to its end, and the next start writes the installation's end
// in the update log, once; with the installation's supervisor killed too,
// that end is what dpkg said, never a failure. While one runs (sudo or
// dpkg, whatever became of the tool and the supervisor), the next start's
// 立即更新 says so and starts nothing, also a start without a runtime
// directory, and also when the name of the user's temporary folder it was
// begun in has changed since (another user's folder there gone); once it
// has ended, 立即更新 installs: never two dpkg at once.
//
// The installation is over as dpkg left it: what the package's scripts
// leave running (a service restarted) keeps no later 立即更新 from
// installing; sudo killed while dpkg runs on is no failure: the window and
// the log tell what dpkg said, once it has ended. A display that
// goes (on an X server of the test's own) is the way out as any other end:
// the tool waits for the installation, writes its end and leaves with the
// status that says the display went.
//
// No password can reach sudo: a disk of the test's own that takes no byte
// more is said at the start, and a sudo that asks in words of the user's
// own is given up once it had its time to ask; the tool ends on its close
// and on SIGTERM, and the next start installs.
#include "demoinstallending.h"
#include "demoinstalltools.h"
#include "drivenprogram.h"
#include "fakeserver.h"
#include "fulldisk.h"
#include "installationfolder.h"
#include "installationprocesses.h"
#include "launchtoken.h"
#include "ownxserver.h"
#include "packagecache.h"
#include "packageinstaller.h"
#include "signalprocess.h"
#include "takentmpname.h"
#include "unanswerablesudo.h"
#include "singleinstance.h"
#include "testenv.h"
#include "updatelog.h"
#include "updatewidget.h"
#include "waitfor.h"
#include "wayout.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <functional>

#include <signal.h>

namespace {

// Starting the program, a step of the hand, on a loaded machine.
constexpr int kStepMs = 60000;
// How long the stand-in dpkg writes its output; the user leaves once its
// first lines are in the window.
constexpr int kInstallSeconds = 5;
const QString kUnderWay = QStringLiteral("正在处理 quillon_1.1.0 的文件 (1/");
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   2.0\n").repeated(200);
const QString kPackageName = QStringLiteral("quillon_1.1.0.deb");

const QString kStarted = QStringLiteral("install package start:");
const QString kWaited = QStringLiteral("install package still running at exit, waiting for its end");
const QString kSucceeded = QStringLiteral("install package succeed");
const QString kFailed = QStringLiteral("install package failed");
const QString kUnknown = QStringLiteral("install package outcome unknown: its end was not seen");
const QString kNotice = QStringLiteral("正在安装更新，请等待本次安装结束");

QString md5Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

qint64 nameOwner()
{
    return QDBusConnection::sessionBus()
        .interface()
        ->servicePid(SingleInstance::BusName(QStringLiteral("quillon-config-tools")))
        .value();
}

// The texts of the update log's lines, without their time.
QStringList updateLogLines()
{
    QStringList texts;
    const QString log = QString::fromUtf8(TestEnv::readFile(UpdateLog::FilePath()));
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "yyyy-M-d hh:mm:ss:" + text
        const int time = line.indexOf(QLatin1Char(' '));
        texts << (time < 0 ? line : line.mid(time + int(sizeof "hh:mm:ss:")));
    }
    return texts;
}

} // namespace

class TestInstallationAtExit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void leavingDuringAnInstallation_data();
    void leavingDuringAnInstallation();
    void killedDuringAnInstallation_data();
    void killedDuringAnInstallation();
    void leavingWhenNoPasswordCanBeGiven_data();
    void leavingWhenNoPasswordCanBeGiven();
    void displayLostDuringAnInstallation();
    void secondStartWhileInstalling_data();
    void secondStartWhileInstalling();
    void installationOverAsDpkgLeftIt_data();
    void installationOverAsDpkgLeftIt();

private:
    // From the About page's 立即更新 to the password given in its dialog.
    bool askForTheUpdate(DrivenProgram& tool, const QString& password);
    // askForTheUpdate(), then the installation's start in the update log and
    // dpkg's first line in the window.
    bool startInstalling(DrivenProgram& tool, const QString& password);
    // Closes the tool with its close button; whether it ended with 0.
    bool closeTool(DrivenProgram& tool);

    std::unique_ptr<FakeServer> m_server;
    QString m_program;
    QString m_record;
};

void TestInstallationAtExit::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    m_program = TestEnv::program(QStringLiteral("quillon-config-tools"));
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    m_server = std::make_unique<FakeServer>(FakeServer::devScenario());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QJsonObject scenario = FakeServer::devScenario();
    scenario.insert("/manuapi/v1/update",
                    FakeServer::envelope("200", QJsonObject{{"update", "true"},
                                                            {"version", "1.1.0"},
                                                            {"addr", m_server->url("/download?file=" + kPackageName)},
                                                            {"md5", md5Of(kPackage)}}));
    scenario.insert("/download", FakeServer::bytes(kPackage));
    QVERIFY(m_server->setScenario(scenario));
    QVERIFY(m_server->writeServerIni());
    m_record = TestEnv::root() + QStringLiteral("/installed-packages.log");
}

void TestInstallationAtExit::init()
{
    QFile::remove(m_record);
    QDir(PackageCache::DirPath()).removeRecursively();
    QDir(UpdateLog::DirPath()).removeRecursively();
}

bool TestInstallationAtExit::askForTheUpdate(DrivenProgram& tool, const QString& password)
{
    // "检测到新版本1.1.0 是否更新?" is answered from within it, then the
    // password dialog comes.
    return tool.waitUntilShown("about_option_button", kStepMs)
        && !tool.command("click about_option_button", "clicked").isEmpty()
        && !tool.command("click update_now_btn", "clicked").isEmpty() && tool.waitUntilShown("ok_push_button", kStepMs)
        && !tool.command("click ok_push_button", "clicked").isEmpty() && tool.waitUntilShown("lineEdit", kStepMs)
        && !tool.command("type lineEdit " + password.toUtf8(), "typed").isEmpty()
        && !tool.command("click pushButton", "clicked").isEmpty();
}

bool TestInstallationAtExit::startInstalling(DrivenProgram& tool, const QString& password)
{
    const QString package = PackageCache::DirPath() + kPackageName;
    const int before = updateLogLines().count(kStarted + package);
    return askForTheUpdate(tool, password)
        && waitFor([&] { return updateLogLines().count(kStarted + package) > before; }, kStepMs)
        && waitFor([&] { return tool.text("textEdit").contains(QStringLiteral("正在解压")); }, kStepMs);
}

bool TestInstallationAtExit::closeTool(DrivenProgram& tool)
{
    return !tool.command("click close_push_button", "clicking").isEmpty() && tool.process().waitForFinished(kStepMs)
        && tool.process().exitStatus() == QProcess::NormalExit && tool.process().exitCode() == 0;
}

void TestInstallationAtExit::leavingDuringAnInstallation_data()
{
    // What the user types into the password dialog.
    QTest::addColumn<QString>("password");
    // A button's name, a signal ("SIGTERM"), or a button and then a signal
    // while the tool waits for the installation ("confirm_button SIGTERM").
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("installed");

    const QString right = demoinstall::Password();
    QTest::newRow("确定 while dpkg writes") << right << QByteArray("confirm_button") << 0 << true;
    QTest::newRow("close button while dpkg writes") << right << QByteArray("close_push_button") << 0 << true;
    QTest::newRow("SIGTERM while dpkg writes") << right << QByteArray("SIGTERM") << 128 + SIGTERM << true;
    QTest::newRow("SIGTERM after 确定, while the tool waits for dpkg")
        << right << QByteArray("confirm_button SIGTERM") << 128 + SIGTERM << true;
    // The retry question is open: nobody will answer it.
    QTest::newRow("SIGTERM while sudo asks again") << QStringLiteral("wrong") << QByteArray("SIGTERM")
                                                   << 128 + SIGTERM << false;
}

void TestInstallationAtExit::leavingDuringAnInstallation()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, how);
    QFETCH(int, status);
    QFETCH(bool, installed);

    DrivenProgram tool;
    QVERIFY(tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)},
                       demoinstall::Environment(m_record, kInstallSeconds)));
    QVERIFY(askForTheUpdate(tool, password));
    const QString package = PackageCache::DirPath() + kPackageName;
    QVERIFY2(waitFor([&] { return updateLogLines().contains(kStarted + package); }, kStepMs),
             qPrintable(updateLogLines().join(" | ") + tool.seen()));
    if (installed)
        QVERIFY2(waitFor([&] { return tool.text("textEdit").contains(kUnderWay); }, kStepMs), qPrintable(tool.seen()));
    else
        QVERIFY(tool.waitUntilShown("lineEdit", kStepMs));
    // The installation runs on: nothing noted yet.
    QCOMPARE(demoinstall::Installed(m_record), QStringList());

    const QList<QByteArray> steps = how.split(' ');
    for (const QByteArray& step : steps) {
        if (step.startsWith("SIG")) {
            QCOMPARE(SignalProcess(tool.pid(), step == "SIGTERM" ? SIGTERM : SIGINT), 0);
        } else {
            QVERIFY2(!tool.command("click " + step, "clicking").isEmpty(), qPrintable(tool.seen()));
        }
        if (!installed)
            continue;
        // The window goes at once, the process stays for the installation.
        QVERIFY2(waitFor([&] { return nameOwner() != tool.pid(); }, kStepMs), qPrintable(tool.seen()));
        QCOMPARE(tool.process().state(), QProcess::Running);
        QCOMPARE(demoinstall::Installed(m_record), QStringList());
    }

    QVERIFY2(tool.process().waitForFinished(kStepMs + kInstallSeconds * 1000), qPrintable(tool.seen()));
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.process().exitCode(), status);
    // dpkg wrote all it had to say and noted the package: nothing cut it off.
    QCOMPARE(demoinstall::Installed(m_record), installed ? QStringList{package} : QStringList());
    // The update log tells the installation's start and end as on any day.
    const QStringList log = updateLogLines();
    const int started = log.indexOf(kStarted + package);
    const int waited = log.indexOf(kWaited);
    const int ended = log.indexOf(installed ? kSucceeded : kFailed);
    QVERIFY2(started >= 0 && started < waited && waited < ended, qPrintable(log.join(" | ")));
    QVERIFY(!log.contains(installed ? kFailed : kSucceeded));
    QVERIFY2(!log.join(QLatin1Char('\n')).contains(demoinstall::Password()), "the password reached the log");
}

void TestInstallationAtExit::killedDuringAnInstallation_data()
{
    // "SIGKILL", or a button and then SIGKILL while the tool waits for the
    // installation; "supervisor": then its supervisor is killed as well.
    QTest::addColumn<QByteArray>("how");
    QTest::newRow("SIGKILL while dpkg writes") << QByteArray("SIGKILL");
    QTest::newRow("SIGKILL after 确定, while the tool waits for dpkg") << QByteArray("confirm_button SIGKILL");
    QTest::newRow("SIGKILL, then the installation's supervisor killed") << QByteArray("SIGKILL supervisor");
}

void TestInstallationAtExit::killedDuringAnInstallation()
{
    QFETCH(QByteArray, how);

    DrivenProgram tool;
    QVERIFY(tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)},
                       demoinstall::Environment(m_record, kInstallSeconds)));
    QVERIFY2(startInstalling(tool, demoinstall::Password()), qPrintable(updateLogLines().join(" | ") + tool.seen()));
    const QString package = PackageCache::DirPath() + kPackageName;
    for (const QByteArray& step : how.split(' ')) {
        if (step == "SIGKILL") {
            QCOMPARE(SignalProcess(tool.pid(), SIGKILL), 0);
            QVERIFY(tool.process().waitForFinished(kStepMs));
        } else if (step == "supervisor") {
            const QList<qint64> supervisors = InstallationProcesses::Supervisors();
            QCOMPARE(supervisors.size(), 1);
            QCOMPARE(SignalProcess(supervisors.first(), SIGKILL), 0);
        } else {
            QVERIFY2(!tool.command("click " + step, "clicking").isEmpty(), qPrintable(tool.seen()));
            QVERIFY2(waitFor([&] { return updateLogLines().contains(kWaited); }, kStepMs), qPrintable(tool.seen()));
        }
    }
    QCOMPARE(tool.process().exitStatus(), QProcess::CrashExit);
    // With the supervisor gone, only sudo and dpkg keep the installation
    // under way: nobody will see sudo's status, and what dpkg said tells.
    const QString end = kSucceeded;

    // dpkg writes all it has to say and notes the package: nothing cut it
    // off. Nobody saw its end yet.
    QVERIFY2(waitFor([&] { return demoinstall::Installed(m_record) == QStringList{package}; },
                     kStepMs + kInstallSeconds * 1000),
             qPrintable(demoinstall::Installed(m_record).join(" | ")));
    QVERIFY(waitFor([] { return !PackageInstaller::UnderWay(); }, kStepMs));
    QVERIFY(!updateLogLines().contains(end));

    // The next start writes it, once, after what the killed tool wrote.
    DrivenProgram next;
    QVERIFY(next.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, demoinstall::Environment(m_record, 1)));
    QVERIFY2(waitFor([&] { return updateLogLines().contains(end); }, kStepMs),
             qPrintable(updateLogLines().join(" | ") + next.seen()));
    QVERIFY(next.waitUntilShown("about_option_button", kStepMs));
    QVERIFY2(closeTool(next), qPrintable(next.seen()));
    const QStringList log = updateLogLines();
    QCOMPARE(log.count(end), 1);
    // Never a failure that may not have been one.
    QVERIFY2(!log.contains(kFailed), qPrintable(log.join(" | ")));
    QCOMPARE(log.count(kSucceeded) + log.count(kUnknown), 1);
    const int started = log.indexOf(kStarted + package);
    QVERIFY2(started >= 0 && started < log.indexOf(end), qPrintable(log.join(" | ")));
    if (how.startsWith("confirm_button"))
        QVERIFY2(started < log.indexOf(kWaited) && log.indexOf(kWaited) < log.indexOf(end),
                 qPrintable(log.join(" | ")));
    QCOMPARE(demoinstall::Installed(m_record), QStringList{package});
}

void TestInstallationAtExit::leavingWhenNoPasswordCanBeGiven_data()
{
    // "disk full": the user's folder in /tmp is on a disk that takes no
    // byte more but still makes empty files; "prompt": sudo asks in words
    // of the user's own (SUDO_PROMPT), which the tool does not know.
    QTest::addColumn<QByteArray>("cause");
    // A button's name, or "SIGTERM".
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("status");
    QTest::newRow("disk full, close button") << QByteArray("disk full") << QByteArray("close_push_button") << 0;
    QTest::newRow("disk full, SIGTERM") << QByteArray("disk full") << QByteArray("SIGTERM") << 128 + SIGTERM;
    QTest::newRow("sudo asks in other words, close button")
        << QByteArray("prompt") << QByteArray("close_push_button") << 0;
    QTest::newRow("sudo asks in other words, SIGTERM") << QByteArray("prompt") << QByteArray("SIGTERM")
                                                       << 128 + SIGTERM;
}

// No password can reach sudo. A disk without room for the installation's
// files is said at the start, and nothing runs; a sudo that asks in words
// the tool does not know waits for an answer nobody can give, and the tool
// that leaves closes its input once sudo had its time to ask: sudo gives
// up, and the tool ends, the installation's failure in the log. Either way
// nothing is left under way, and the next start, with room on the disk and
// sudo's own prompt, installs.
void TestInstallationAtExit::leavingWhenNoPasswordCanBeGiven()
{
    QFETCH(QByteArray, cause);
    QFETCH(QByteArray, how);
    QFETCH(int, status);

    QProcessEnvironment env = demoinstall::Environment(m_record, 0);
    UnanswerableSudo unanswerable(cause, QDir::cleanPath(InstallationFolder::Path() + QStringLiteral("..")), &env);
    if (!unanswerable.usable())
        QSKIP(qPrintable(unanswerable.why()));
    QVERIFY(unanswerable.ready());
    FullDisk* disk = unanswerable.disk();
    const QString package = PackageCache::DirPath() + kPackageName;

    DrivenProgram tool;
    QVERIFY(tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, env));
    QVERIFY(askForTheUpdate(tool, demoinstall::Password()));
    if (disk) {
        QVERIFY2(waitFor([&] { return tool.text("label") == QStringLiteral("安装错误"); }, kStepMs),
                 qPrintable(tool.seen()));
        const QString place = QDir::cleanPath(InstallationFolder::Path());
        QCOMPARE(tool.text("textEdit"),
                 UpdateWidget::NoPlaceNotice(
                     QStringLiteral("无法在文件夹“%1”中创建安装所需的文件，磁盘已满").arg(place)));
        QVERIFY(updateLogLines().contains(
            QStringLiteral("install not started: no place for the installation: no room for stdout: "
                           "No space left on device")));
    } else {
        QVERIFY2(waitFor([&] { return tool.text("textEdit").contains(QStringLiteral("Password:")); }, kStepMs),
                 qPrintable(tool.seen()));
        QCOMPARE(tool.text("label"), QStringLiteral("正在安装..."));
        QVERIFY(updateLogLines().contains(kStarted + package));
        QVERIFY(PackageInstaller::UnderWay());
    }

    if (how == "SIGTERM")
        QCOMPARE(SignalProcess(tool.pid(), SIGTERM), 0);
    else
        QVERIFY2(!tool.command("click " + how, "clicking").isEmpty(), qPrintable(tool.seen()));
    QVERIFY2(tool.process().waitForFinished(kStepMs), qPrintable(tool.seen()));
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.process().exitCode(), status);
    QCOMPARE(demoinstall::Installed(m_record), QStringList());
    QVERIFY(!PackageInstaller::UnderWay());
    const QStringList log = updateLogLines();
    if (disk) {
        QVERIFY2(!log.contains(kStarted + package) && !log.contains(kFailed), qPrintable(log.join(" | ")));
        QVERIFY(disk->unfill());
    } else {
        const int started = log.indexOf(kStarted + package);
        QVERIFY2(started >= 0 && started < log.indexOf(kWaited) && log.indexOf(kWaited) < log.indexOf(kFailed),
                 qPrintable(log.join(" | ")));
    }

    DrivenProgram next;
    QVERIFY(next.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, demoinstall::Environment(m_record, 1)));
    QVERIFY2(startInstalling(next, demoinstall::Password()), qPrintable(updateLogLines().join(" | ") + next.seen()));
    QVERIFY2(waitFor([&] { return updateLogLines().contains(kSucceeded); }, kStepMs),
             qPrintable(updateLogLines().join(" | ") + next.seen()));
    QCOMPARE(demoinstall::Installed(m_record), QStringList{package});
    QVERIFY2(closeTool(next), qPrintable(next.seen()));
}

// The X display goes while dpkg writes: the tool leaves its way out, lets
// the installation end first, writes its end and leaves with the status of
// a lost display; nothing was cut off.
void TestInstallationAtExit::displayLostDuringAnInstallation()
{
    OwnXServer display;
    QVERIFY(display.start());
    DrivenProgram tool;
    QVERIFY(tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)},
                       display.environment(demoinstall::Environment(m_record, kInstallSeconds))));
    QVERIFY2(startInstalling(tool, demoinstall::Password()), qPrintable(updateLogLines().join(" | ") + tool.seen()));
    const QString package = PackageCache::DirPath() + kPackageName;

    QVERIFY(display.kill());
    QVERIFY2(tool.process().waitForFinished(kStepMs + kInstallSeconds * 1000), qPrintable(tool.seen()));
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.process().exitCode() == WayOut::kDisplayLostStatus, qPrintable(tool.seen()));
    QCOMPARE(demoinstall::Installed(m_record), QStringList{package});
    const QStringList log = updateLogLines();
    QCOMPARE(log.count(kSucceeded), 1);
    QVERIFY(!log.contains(kFailed));
    QVERIFY2(log.indexOf(kWaited) >= 0 && log.indexOf(kWaited) < log.indexOf(kSucceeded), qPrintable(log.join(" | ")));
}

void TestInstallationAtExit::secondStartWhileInstalling_data()
{
    // What became of the first start: "confirm_button" (the user left with
    // 确定; it waits for its installation), or "SIGKILL supervisor" (the
    // tool killed, then the installation's supervisor: only sudo and dpkg
    // are left).
    QTest::addColumn<QByteArray>("how");
    // The second start has no runtime directory (su, ssh, cron).
    QTest::addColumn<bool>("withoutRuntimeDir");
    // What stood at the name of the user's temporary folder when the first
    // began ("open folder": a folder open to all; "other user": another
    // user's), and went while its installation ran: the first began in the
    // user's fallback, the second would begin under the name.
    QTest::addColumn<QByteArray>("taken");
    QTest::newRow("the first left with 确定") << QByteArray("confirm_button") << false << QByteArray();
    QTest::newRow("the first left with 确定, the second without a runtime directory")
        << QByteArray("confirm_button") << true << QByteArray();
    QTest::newRow("the first and its supervisor killed, the second without a runtime directory")
        << QByteArray("SIGKILL supervisor") << true << QByteArray();
    QTest::newRow("the first left with 确定, a folder open to all at the name gone since")
        << QByteArray("confirm_button") << false << QByteArray("open folder");
    QTest::newRow("the first left with 确定, another user's folder at the name gone since")
        << QByteArray("confirm_button") << false << QByteArray("other user");
    QTest::newRow("the first and its supervisor killed, another user's folder at the name gone since")
        << QByteArray("SIGKILL supervisor") << false << QByteArray("other user");
}

// One installation at a time: the user leaves during a slow installation
// and starts the tool again at once. Its 立即更新 says the installation runs
// and starts nothing (no check, no password, no second dpkg); once the
// first has ended, 立即更新 installs as on any day.
void TestInstallationAtExit::secondStartWhileInstalling()
{
    QFETCH(QByteArray, how);
    QFETCH(bool, withoutRuntimeDir);
    QFETCH(QByteArray, taken);

    const TakenTmpName::By by =
        taken == "other user" ? TakenTmpName::By::OtherUser : TakenTmpName::By::FolderOpenToAll;
    if (!taken.isEmpty() && !TakenTmpName::possible(by))
        QSKIP("only the superuser can give a folder to another user");
    std::unique_ptr<TakenTmpName> name;
    if (!taken.isEmpty()) {
        name = std::make_unique<TakenTmpName>(by);
        QVERIFY2(name->error().isEmpty(), qPrintable(name->error()));
    }
    const QString hold = TestEnv::root() + QStringLiteral("/dpkg-holds");
    QVERIFY(TestEnv::writeFile(hold, QByteArray()));
    const QString runs = TestEnv::root() + QStringLiteral("/dpkg-runs");
    QFile::remove(runs);
    const QProcessEnvironment env = demoinstall::CountingRuns(
        demoinstall::Environment(m_record, 1, QProcessEnvironment::systemEnvironment(), hold), runs);
    QProcessEnvironment secondEnv = env;
    if (withoutRuntimeDir)
        secondEnv.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString package = PackageCache::DirPath() + kPackageName;
    const bool killed = how.contains("SIGKILL");

    DrivenProgram first;
    QVERIFY(first.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, env));
    QVERIFY2(startInstalling(first, demoinstall::Password()), qPrintable(updateLogLines().join(" | ") + first.seen()));
    if (killed) {
        QCOMPARE(SignalProcess(first.pid(), SIGKILL), 0);
        QVERIFY(first.process().waitForFinished(kStepMs));
        const QList<qint64> supervisors = InstallationProcesses::Supervisors();
        QCOMPARE(supervisors.size(), 1);
        QCOMPARE(SignalProcess(supervisors.first(), SIGKILL), 0);
        QVERIFY(waitFor([] { return InstallationProcesses::Supervisors().isEmpty(); }, kStepMs));
    } else {
        // The user leaves; the tool stays for its installation, without its
        // window and its name.
        QVERIFY2(!first.command("click confirm_button", "clicking").isEmpty(), qPrintable(first.seen()));
        QVERIFY2(waitFor([&] { return updateLogLines().contains(kWaited); }, kStepMs), qPrintable(first.seen()));
        QVERIFY(waitFor([&] { return nameOwner() != first.pid(); }, kStepMs));
    }
    if (name)
        QVERIFY(name->free());

    DrivenProgram second;
    QVERIFY(second.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, secondEnv));
    QVERIFY(second.waitUntilShown("about_option_button", kStepMs));
    QVERIFY(!second.command("click about_option_button", "clicked").isEmpty());
    // The notice runs from within the click.
    QVERIFY2(!second.command("click update_now_btn", "clicking").isEmpty(), qPrintable(second.seen()));
    QVERIFY2(second.waitUntilShown("content_label", kStepMs), qPrintable(second.seen()));
    QVERIFY2(second.text("content_label").contains(kNotice), qPrintable(second.seen()));
    QVERIFY2(!second.command("click ok_push_button", "clicked").isEmpty(), qPrintable(second.seen()));
    QVERIFY(!second.ask("shown lineEdit", {"shown lineEdit", "missing lineEdit"}).endsWith(" yes"));
    QCOMPARE(updateLogLines().count(kStarted + package), 1);
    // No version check either: only the first start's.
    QCOMPARE(updateLogLines().count(QStringLiteral("start version check")), 1);

    QVERIFY(QFile::remove(hold));
    if (!killed) {
        QVERIFY2(first.process().waitForFinished(kStepMs), qPrintable(first.seen()));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 0);
    }
    QVERIFY(waitFor([&] { return demoinstall::Installed(m_record) == QStringList{package}; }, kStepMs));
    QVERIFY(waitFor([] { return !PackageInstaller::UnderWay(); }, kStepMs));
    // The first's end: seen by the first, or else read by the second from
    // what dpkg said.
    if (!killed)
        QCOMPARE(updateLogLines().count(kSucceeded), 1);

    // Ended: 立即更新 installs; the first's end is logged before, once.
    QVERIFY2(startInstalling(second, demoinstall::Password()), qPrintable(updateLogLines().join(" | ") + second.seen()));
    QVERIFY2(waitFor([&] { return updateLogLines().count(kSucceeded) == 2; }, kStepMs),
             qPrintable(updateLogLines().join(" | ")));
    QCOMPARE(demoinstall::Installed(m_record), (QStringList{package, package}));
    const QStringList log = updateLogLines();
    QCOMPARE(log.count(kStarted + package), 2);
    QVERIFY2(!log.contains(kFailed) && !log.contains(kUnknown), qPrintable(log.join(" | ")));
    // The second began after the first had ended: one dpkg at a time.
    QVERIFY2(log.indexOf(kSucceeded) < log.lastIndexOf(kStarted + package), qPrintable(log.join(" | ")));
    QCOMPARE(demoinstall::Runs(runs), 2);
    QCOMPARE(demoinstall::MostAtOnce(runs), 1);
    QVERIFY2(closeTool(second), qPrintable(second.seen()));
}

void TestInstallationAtExit::installationOverAsDpkgLeftIt_data()
{
    DemoInstallEnding::AddFormRows();
}

// The window and the log tell what dpkg did, once it has ended; the next
// 立即更新 installs as on any day, whatever runs on. Never two dpkg at once.
void TestInstallationAtExit::installationOverAsDpkgLeftIt()
{
    QFETCH(DemoInstallEnding::Form, form);

    DemoInstallEnding ending(form, m_record);
    QVERIFY(ending.isReady());
    const QString package = PackageCache::DirPath() + kPackageName;
    DrivenProgram tool;
    QVERIFY(tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, ending.environment()));
    QVERIFY2(startInstalling(tool, demoinstall::Password()), qPrintable(updateLogLines().join(" | ") + tool.seen()));
    if (form == DemoInstallEnding::Form::SudoKilled) {
        QVERIFY(InstallationProcesses::KillSudo());
        // dpkg runs on: the installation is under way, nothing is told yet.
        QVERIFY(PackageInstaller::UnderWay());
        QCOMPARE(tool.text("ok_button"), QStringLiteral("确定"));
        QVERIFY(!updateLogLines().contains(kFailed));
        QVERIFY(ending.release());
    }

    QVERIFY2(waitFor([&] { return updateLogLines().contains(kSucceeded); }, kStepMs),
             qPrintable(updateLogLines().join(" | ") + tool.seen()));
    QCOMPARE(tool.text("label"), QStringLiteral("安装成功"));
    QCOMPARE(tool.text("ok_button"), QStringLiteral("关闭"));
    QVERIFY2(!tool.text("textEdit").contains(QStringLiteral("安装失败")), qPrintable(tool.text("textEdit")));
    QCOMPARE(demoinstall::Installed(m_record), QStringList{package});
    const qint64 left = ending.left();
    QCOMPARE(left > 0, form == DemoInstallEnding::Form::LeavesAProcess);
    QVERIFY(!PackageInstaller::UnderWay());

    // The next 立即更新 checks, asks and installs.
    QVERIFY2(!tool.command("click ok_button", "clicked").isEmpty(), qPrintable(tool.seen()));
    QVERIFY2(startInstalling(tool, demoinstall::Password()), qPrintable(updateLogLines().join(" | ") + tool.seen()));
    QVERIFY2(waitFor([&] { return updateLogLines().count(kSucceeded) == 2; }, kStepMs),
             qPrintable(updateLogLines().join(" | ") + tool.seen()));
    QCOMPARE(demoinstall::Installed(m_record), (QStringList{package, package}));
    if (left > 0)
        QCOMPARE(SignalProcess(left, 0), 0);
    const QStringList log = updateLogLines();
    QCOMPARE(log.count(kStarted + package), 2);
    QVERIFY2(!log.contains(kFailed) && !log.contains(kUnknown), qPrintable(log.join(" | ")));
    QCOMPARE(ending.runs(), 2);
    QCOMPARE(ending.mostAtOnce(), 1);
    QVERIFY2(closeTool(tool), qPrintable(tool.seen()));
}

QTEST_GUILESS_MAIN(TestInstallationAtExit)
#include "tst_installationatexit.moc"
