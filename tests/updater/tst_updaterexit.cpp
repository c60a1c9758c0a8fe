// The staged updater in window mode ends (its window closed, 确定, SIGTERM,
// a signal while it already waits) during the installation of the package
// the daemon left in the cache, with the development sudo and dpkg
// (demoinstall) writing their output over a few seconds. A hand in the real
// program clicks and types as the user would.
//
// The window goes; the installation does not: the process stays, following
// what sudo and dpkg write, until they have ended, writes its debug lines as
// at any other end, and then ends, with 0 for the window and its button and
// 128 + the first signal otherwise. A dpkg cut off, or killed by SIGPIPE
// because nobody read its output any more, would note no package. With
// nothing installing, a signal simply ends the program.
//
// The desktop ends the updater in other ways too, on an X server of the
// test's own: a logout through its session manager goes through, with the
// tip or the password dialog open or dpkg writing, and the updater ends
// with 0, the installation run to its end first; a display that goes ends
// it with the status that says so; a standard error nobody reads any more
// (the daemon's, which it shares) changes nothing of its check mode. What
// ends nothing: the session manager saving the session while it goes on
// (a checkpoint, with interaction allowed or not), or going away (it dies,
// or closes the connection). The tip, the password dialog with what the
// user typed, and the installation stay as they were and go on to their
// ends as on any day.
//
// An installation belongs to no program: the updater killed (SIGKILL), or
// its X display killed under it, leaves dpkg running to its end, and the
// next start writes the installation's end, once; with the installation's
// supervisor killed too, that end is what dpkg said, never a failure. While
// one runs, a second updater's 更新 says so and starts nothing, also one
// started without a runtime directory, and also when the name of the
// user's temporary folder it was begun in has changed since (another
// user's folder there gone); once it has ended, 更新 installs: never two
// dpkg at once.
//
// The installation is over as dpkg left it: what the package's scripts
// leave running (a service restarted) keeps no later 更新 from installing;
// sudo killed while dpkg runs on is no failure: the window and the debug
// lines tell what dpkg said, once it has ended.
//
// No password can reach sudo: a disk of the test's own that takes no byte
// more is said at the start, and a sudo that asks in words of the user's
// own is given up once it had its time to ask; the updater ends on its
// close and on SIGTERM, and the next start installs.
#include "closedstderrprocess.h"
#include "demoinstallending.h"
#include "demoinstalltools.h"
#include "drivenprogram.h"
#include "fulldisk.h"
#include "installationfolder.h"
#include "installationprocesses.h"
#include "launchtoken.h"
#include "laterstart.h"
#include "ownxserver.h"
#include "packagecache.h"
#include "packageinstaller.h"
#include "serverini.h"
#include "signalprocess.h"
#include "takentmpname.h"
#include "unanswerablesudo.h"
#include "statusobserver.h"
#include "testenv.h"
#include "testsessionmanager.h"
#include "updatewidget.h"
#include "waitfor.h"
#include "wayout.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <functional>

#include <signal.h>

namespace {

constexpr int kStepMs = 60000;
// How long the stand-in dpkg writes its output; the user leaves once its
// first lines are in the window.
constexpr int kInstallSeconds = 5;
const QString kUnderWay = QStringLiteral("正在处理 quillon_1.1.0 的文件 (1/");
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   2.0\n").repeated(300);
const QString kPackageName = QStringLiteral("quillon_1.1.0.deb");

const QByteArray kStarted("install package start:");
const QByteArray kWaited("install package still running at exit, waiting for its end");
const QByteArray kSucceeded("install package succeed");
const QByteArray kFailed("install package failed");
const QByteArray kUnknown("install package outcome unknown: its end was not seen");
const QString kNotice = QStringLiteral("正在安装更新，请等待本次安装结束");

QString md5Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestUpdaterExit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void leavingDuringAnInstallation_data();
    void leavingDuringAnInstallation();
    void leavingWhenNoPasswordCanBeGiven_data();
    void leavingWhenNoPasswordCanBeGiven();
    void leavingWithTheDesktop_data();
    void leavingWithTheDesktop();
    void sessionManagerLeavesTheUpdaterAsItWas_data();
    void sessionManagerLeavesTheUpdaterAsItWas();
    void checkWithStandardErrorClosed();
    void killedDuringAnInstallation_data();
    void killedDuringAnInstallation();
    void secondStartWhileInstalling_data();
    void secondStartWhileInstalling();
    void installationOverAsDpkgLeftIt_data();
    void installationOverAsDpkgLeftIt();

private:
    // From the tip's 更新 to the password given in its dialog and the
    // package's first line in the window; false with the reason seen.
    bool startInstalling(DrivenProgram& updater, const QString& password);
    QStringList installArguments() const;

    QString m_program;
    QString m_record;
};

void TestUpdaterExit::initTestCase()
{
    TestEnv::requireIsolation();
    m_program = TestEnv::program(QStringLiteral("quillon-updater-fcitx"));
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    m_record = TestEnv::root() + QStringLiteral("/installed-packages.log");
}

void TestUpdaterExit::init()
{
    QFile::remove(m_record);
    QDir(PackageCache::DirPath()).removeRecursively();
    // What the daemon leaves for the updater: the verified package in the
    // cache, and its address and digest in "new_version_info.ini".
    QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + kPackageName, kPackage));
    const QString address = QStringLiteral("https://127.0.0.1:1/download?file=") + kPackageName;
    const QString info = QStringLiteral("[new_version_info]\nversion=1.1.0\npath=%1\nos_type=uos\naddr_type=server\n"
                                        "md5=%2\n[next_check_time]\ndate=2024-01-01\n")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(address)), md5Of(kPackage));
    QVERIFY(TestEnv::writeConfigFile(QStringLiteral("new_version_info.ini"), info.toUtf8()));
}

void TestUpdaterExit::leavingDuringAnInstallation_data()
{
    // What the user types into the password dialog; null: the user leaves
    // at the tip, before anything installs.
    QTest::addColumn<QString>("password");
    // "close" (the window manager closes the window), a button's name, a
    // signal ("SIGTERM"), or one of them and then a signal while the
    // updater waits for the installation ("close SIGTERM").
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("installed");

    const QString right = demoinstall::Password();
    QTest::newRow("window closed while dpkg writes") << right << QByteArray("close") << 0 << true;
    QTest::newRow("确定 while dpkg writes") << right << QByteArray("ok_button") << 0 << true;
    QTest::newRow("SIGTERM while dpkg writes") << right << QByteArray("SIGTERM") << 128 + SIGTERM << true;
    QTest::newRow("SIGTERM after the window closed, while the updater waits for dpkg")
        << right << QByteArray("close SIGTERM") << 128 + SIGTERM << true;
    // The retry question is open: nobody will answer it.
    QTest::newRow("SIGTERM while sudo asks again") << QStringLiteral("wrong") << QByteArray("SIGTERM")
                                                   << 128 + SIGTERM << false;
    QTest::newRow("SIGTERM at the tip, nothing installing") << QString() << QByteArray("SIGTERM") << 128 + SIGTERM
                                                            << false;
}

void TestUpdaterExit::leavingDuringAnInstallation()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, how);
    QFETCH(int, status);
    QFETCH(bool, installed);

    DrivenProgram updater;
    QVERIFY(updater.start(m_program, {QString::fromLatin1(quillon::kLaunchToken), "3", "0"},
                          demoinstall::Environment(m_record, kInstallSeconds)));
    QVERIFY(updater.waitUntilShown("update_button", kStepMs));
    const QString package = PackageCache::DirPath() + kPackageName;
    if (!password.isNull()) {
        // The password dialog runs from within the click.
        QVERIFY2(!updater.command("click update_button", "clicking").isEmpty(), qPrintable(updater.seen()));
        QVERIFY(updater.waitUntilShown("lineEdit", kStepMs));
        QVERIFY2(!updater.command("type lineEdit " + password.toUtf8(), "typed").isEmpty(), qPrintable(updater.seen()));
        QVERIFY2(!updater.command("click pushButton", "clicked").isEmpty(), qPrintable(updater.seen()));
        QVERIFY2(waitFor([&] { return updater.standardError().contains(kStarted + package.toUtf8()); }, kStepMs),
                 qPrintable(updater.seen()));
        if (installed)
            QVERIFY2(waitFor([&] { return updater.text("textEdit").contains(kUnderWay); }, kStepMs),
                     qPrintable(updater.seen()));
        else
            QVERIFY(updater.waitUntilShown("lineEdit", kStepMs));
    }
    // Nothing noted yet.
    QCOMPARE(demoinstall::Installed(m_record), QStringList());

    for (const QByteArray& step : how.split(' ')) {
        if (step == "SIGTERM")
            QCOMPARE(SignalProcess(updater.pid(), SIGTERM), 0);
        else if (step == "close")
            QVERIFY2(!updater.command("close ok_button", "closed").isEmpty(), qPrintable(updater.seen()));
        else
            QVERIFY2(!updater.command("click " + step, "clicking").isEmpty(), qPrintable(updater.seen()));
        if (!installed)
            continue;
        // The updater waits for the installation.
        QVERIFY2(waitFor([&] {
            return updater.standardError().contains(kWaited) || updater.process().state() != QProcess::Running;
        }, kStepMs), qPrintable(updater.seen()));
        QCOMPARE(updater.process().state(), QProcess::Running);
        QCOMPARE(demoinstall::Installed(m_record), QStringList());
    }

    QVERIFY2(updater.process().waitForFinished(kStepMs + kInstallSeconds * 1000), qPrintable(updater.seen()));
    QCOMPARE(updater.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.process().exitCode(), status);
    // dpkg wrote all it had to say and noted the package: nothing cut it off.
    QCOMPARE(demoinstall::Installed(m_record), installed ? QStringList{package} : QStringList());
    const QByteArray err = updater.standardError();
    if (password.isNull()) {
        QVERIFY2(!err.contains(kStarted), err.constData());
        return;
    }
    // The debug lines of the installation's start and end, as on any day.
    const int started = err.indexOf(kStarted + package.toUtf8());
    const int waited = err.indexOf(kWaited);
    const int ended = err.indexOf(installed ? kSucceeded : kFailed);
    QVERIFY2(started >= 0 && started < waited && waited < ended, err.constData());
    QVERIFY(!err.contains(installed ? kFailed : kSucceeded));
    QVERIFY2(!err.contains(demoinstall::Password().toUtf8()), "the password reached the debug output");
}

void TestUpdaterExit::leavingWhenNoPasswordCanBeGiven_data()
{
    // "disk full": the user's folder in /tmp is on a disk that takes no
    // byte more but still makes empty files; "prompt": sudo asks in words
    // of the user's own (SUDO_PROMPT), which the updater does not know.
    QTest::addColumn<QByteArray>("cause");
    // "close" (the window manager closes the window) or "SIGTERM".
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("status");
    QTest::newRow("disk full, window closed") << QByteArray("disk full") << QByteArray("close") << 0;
    QTest::newRow("disk full, SIGTERM") << QByteArray("disk full") << QByteArray("SIGTERM") << 128 + SIGTERM;
    QTest::newRow("sudo asks in other words, window closed") << QByteArray("prompt") << QByteArray("close") << 0;
    QTest::newRow("sudo asks in other words, SIGTERM") << QByteArray("prompt") << QByteArray("SIGTERM")
                                                       << 128 + SIGTERM;
}

// No password can reach sudo. A disk without room for the installation's
// files is said at the start, and nothing runs; a sudo that asks in words
// the updater does not know waits for an answer nobody can give, and the
// updater that leaves closes its input once sudo had its time to ask: sudo
// gives up, and the updater ends, the installation's failure in its debug
// lines. Either way nothing is left under way, and the next start, with
// room on the disk and sudo's own prompt, installs.
void TestUpdaterExit::leavingWhenNoPasswordCanBeGiven()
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
    const QByteArray started = kStarted + package.toUtf8();

    DrivenProgram updater;
    QVERIFY(updater.start(m_program, installArguments(), env));
    QVERIFY(updater.waitUntilShown("update_button", kStepMs));
    // The password dialog runs from within the click.
    QVERIFY2(!updater.command("click update_button", "clicking").isEmpty(), qPrintable(updater.seen()));
    QVERIFY(updater.waitUntilShown("lineEdit", kStepMs));
    QVERIFY2(!updater.command("type lineEdit " + demoinstall::Password().toUtf8(), "typed").isEmpty(),
             qPrintable(updater.seen()));
    QVERIFY2(!updater.command("click pushButton", "clicked").isEmpty(), qPrintable(updater.seen()));
    if (disk) {
        QVERIFY2(waitFor([&] { return updater.text("label") == QStringLiteral("安装错误"); }, kStepMs),
                 qPrintable(updater.seen()));
        const QString place = QDir::cleanPath(InstallationFolder::Path());
        QCOMPARE(updater.text("textEdit"),
                 UpdateWidget::NoPlaceNotice(
                     QStringLiteral("无法在文件夹“%1”中创建安装所需的文件，磁盘已满").arg(place)));
        QVERIFY2(updater.standardError().contains("install not started: no place for the installation: no room for "
                                                  "stdout: No space left on device"),
                 qPrintable(updater.seen()));
    } else {
        QVERIFY2(waitFor([&] { return updater.text("textEdit").contains(QStringLiteral("Password:")); }, kStepMs),
                 qPrintable(updater.seen()));
        QCOMPARE(updater.text("label"), QStringLiteral("正在安装..."));
        QVERIFY(updater.standardError().contains(started));
        QVERIFY(PackageInstaller::UnderWay());
    }

    if (how == "SIGTERM")
        QCOMPARE(SignalProcess(updater.pid(), SIGTERM), 0);
    else
        QVERIFY2(!updater.command("close ok_button", "closed").isEmpty(), qPrintable(updater.seen()));
    QVERIFY2(updater.process().waitForFinished(kStepMs), qPrintable(updater.seen()));
    QCOMPARE(updater.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.process().exitCode(), status);
    QCOMPARE(demoinstall::Installed(m_record), QStringList());
    QVERIFY(!PackageInstaller::UnderWay());
    const QByteArray err = updater.standardError();
    if (disk) {
        QVERIFY2(!err.contains(started) && !err.contains(kFailed), err.constData());
        QVERIFY(disk->unfill());
    } else {
        const int begun = err.indexOf(started);
        QVERIFY2(begun >= 0 && begun < err.indexOf(kWaited) && err.indexOf(kWaited) < err.indexOf(kFailed),
                 err.constData());
    }

    DrivenProgram next;
    QVERIFY(next.start(m_program, installArguments(), demoinstall::Environment(m_record, 1)));
    QVERIFY2(startInstalling(next, demoinstall::Password()), qPrintable(next.seen()));
    QVERIFY2(waitFor([&] { return next.standardError().contains(kSucceeded); }, kStepMs), qPrintable(next.seen()));
    QCOMPARE(demoinstall::Installed(m_record), QStringList{package});
    QVERIFY2(!next.command("click ok_button", "clicking").isEmpty(), qPrintable(next.seen()));
    QVERIFY2(next.process().waitForFinished(kStepMs), qPrintable(next.seen()));
    QCOMPARE(next.process().exitCode(), 0);
}

void TestUpdaterExit::leavingWithTheDesktop_data()
{
    // "tip": the update tip is shown; "password": the password dialog is
    // open (the user chose to update); "installing": dpkg has begun and is
    // held after its first line until the updater has been asked to end.
    QTest::addColumn<QByteArray>("moment");
    // "logout" (through the session manager) or "display killed".
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("status");
    QTest::newRow("logout at the tip") << QByteArray("tip") << QByteArray("logout") << 0;
    QTest::newRow("logout with the password dialog open") << QByteArray("password") << QByteArray("logout") << 0;
    // The window goes; the updater ends once dpkg has.
    QTest::newRow("logout while dpkg installs") << QByteArray("installing") << QByteArray("logout") << 0;
    QTest::newRow("display killed at the tip")
        << QByteArray("tip") << QByteArray("display killed") << WayOut::kDisplayLostStatus;
    QTest::newRow("display killed with the password dialog open")
        << QByteArray("password") << QByteArray("display killed") << WayOut::kDisplayLostStatus;
}

void TestUpdaterExit::leavingWithTheDesktop()
{
    QFETCH(QByteArray, moment);
    QFETCH(QByteArray, how);
    QFETCH(int, status);

    // Both outlive the updater: gone first, they would end it another way.
    OwnXServer display;
    QVERIFY(display.start());
    TestSessionManager desktop;
    const QString hold = TestEnv::root() + QStringLiteral("/dpkg-holds");
    QVERIFY(TestEnv::writeFile(hold, QByteArray()));
    const auto released = qScopeGuard([&hold] { QFile::remove(hold); });
    QProcessEnvironment env =
        display.environment(demoinstall::Environment(m_record, 1, QProcessEnvironment::systemEnvironment(), hold));
    if (how == "logout") {
        QVERIFY(desktop.start());
        env = desktop.environment(env);
    }
    DrivenProgram updater;
    QVERIFY(updater.start(m_program, {QString::fromLatin1(quillon::kLaunchToken), "3", "0"}, env));
    QVERIFY(updater.waitUntilShown("update_button", kStepMs));
    if (how == "logout")
        QVERIFY2(desktop.waitForClients(1, kStepMs), qPrintable(desktop.record().join(" | ")));
    if (moment == "password") {
        // The password dialog runs from within the click.
        QVERIFY2(!updater.command("click update_button", "clicking").isEmpty(), qPrintable(updater.seen()));
        QVERIFY(updater.waitUntilShown("lineEdit", kStepMs));
    } else if (moment == "installing") {
        QVERIFY2(startInstalling(updater, demoinstall::Password()), qPrintable(updater.seen()));
    }

    if (how == "logout") {
        desktop.logOut();
        QVERIFY2(desktop.waitForLogout(kStepMs) == TestSessionManager::Logout::WentThrough,
                 qPrintable(desktop.record().join(" | ") + "; " + updater.seen()));
    } else {
        QVERIFY(display.kill());
    }
    if (moment == "installing") {
        // The window is gone; the process waits for dpkg, which goes on.
        QVERIFY2(waitFor([&] { return updater.standardError().contains(kWaited); }, kStepMs),
                 qPrintable(updater.seen()));
        QCOMPARE(updater.process().state(), QProcess::Running);
        QVERIFY(QFile::remove(hold));
    }
    // It may be gone already: the wait for the logout handled events.
    QVERIFY2(updater.process().state() == QProcess::NotRunning || updater.process().waitForFinished(kStepMs),
             qPrintable(updater.seen()));
    QCOMPARE(updater.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(updater.process().exitCode() == status, qPrintable(updater.seen()));
    // Nothing was installed, or the installation ran to its end; and the
    // next reminder is not put off: the user chose nothing.
    const QString package = PackageCache::DirPath() + kPackageName;
    QCOMPARE(demoinstall::Installed(m_record), moment == "installing" ? QStringList{package} : QStringList());
    QVERIFY(TestEnv::readConfigFile(QStringLiteral("new_version_info.ini")).contains("date=2024-01-01"));
}

void TestUpdaterExit::sessionManagerLeavesTheUpdaterAsItWas_data()
{
    // "checkpoint" (the session is saved while it goes on), "dies" (the
    // manager crashes or is killed) or "closes" (it closes the connection).
    QTest::addColumn<QByteArray>("event");
    // With a checkpoint: whether it allows interaction.
    QTest::addColumn<bool>("interaction");
    // "tip": the update tip is shown; "password": the password dialog is
    // open with the password typed in; "installing": dpkg has begun and is
    // held after its first line.
    QTest::addColumn<QByteArray>("moment");
    for (const char* moment : {"tip", "password", "installing"}) {
        QTest::addRow("checkpoint, interaction allowed, %s", moment) << QByteArray("checkpoint") << true
                                                                     << QByteArray(moment);
        QTest::addRow("checkpoint, no interaction, %s", moment) << QByteArray("checkpoint") << false
                                                                << QByteArray(moment);
        QTest::addRow("the manager dies, %s", moment) << QByteArray("dies") << false << QByteArray(moment);
    }
    QTest::newRow("the manager closes the connection, installing")
        << QByteArray("closes") << false << QByteArray("installing");
}

void TestUpdaterExit::sessionManagerLeavesTheUpdaterAsItWas()
{
    QFETCH(QByteArray, event);
    QFETCH(bool, interaction);
    QFETCH(QByteArray, moment);

    // Both outlive the updater: gone first, they would end it another way.
    OwnXServer display;
    QVERIFY(display.start());
    TestSessionManager desktop;
    QVERIFY(desktop.start());
    const QString hold = TestEnv::root() + QStringLiteral("/dpkg-holds");
    QVERIFY(TestEnv::writeFile(hold, QByteArray()));
    const auto released = qScopeGuard([&hold] { QFile::remove(hold); });
    const QProcessEnvironment env = desktop.environment(
        display.environment(demoinstall::Environment(m_record, 1, QProcessEnvironment::systemEnvironment(), hold)));
    const auto record = [&desktop] { return desktop.record().join(QStringLiteral(" | ")); };
    const QString package = PackageCache::DirPath() + kPackageName;

    DrivenProgram updater;
    QVERIFY(updater.start(m_program, installArguments(), env));
    QVERIFY(updater.waitUntilShown("update_button", kStepMs));
    QVERIFY2(desktop.waitForClients(1, kStepMs), qPrintable(record()));
    if (moment == "password") {
        // The password dialog runs from within the click.
        QVERIFY2(!updater.command("click update_button", "clicking").isEmpty(), qPrintable(updater.seen()));
        QVERIFY(updater.waitUntilShown("lineEdit", kStepMs));
        QVERIFY2(!updater.command("type lineEdit " + demoinstall::Password().toUtf8(), "typed").isEmpty(),
                 qPrintable(updater.seen()));
    } else if (moment == "installing") {
        QVERIFY2(startInstalling(updater, demoinstall::Password()), qPrintable(updater.seen()));
    }

    if (event == "checkpoint") {
        desktop.checkpoint(interaction);
        QVERIFY2(desktop.waitForCheckpoint(kStepMs) == TestSessionManager::Checkpoint::Saved,
                 qPrintable(record() + "; " + updater.seen()));
    } else {
        if (event == "dies")
            desktop.die();
        else
            desktop.closeConnections();
        QVERIFY2(desktop.waitUntilNoClients(kStepMs), qPrintable(record()));
        QVERIFY2(waitFor([&] {
            return updater.standardError().contains("going on without session management")
                || updater.process().state() != QProcess::Running;
        }, kStepMs), qPrintable(updater.seen()));
    }

    // As it was, its event loop at rest.
    QVERIFY2(updater.process().state() == QProcess::Running,
             qPrintable(QStringLiteral("the updater ended with %1; %2; %3")
                            .arg(updater.process().exitCode())
                            .arg(record(), updater.seen())));
    QVERIFY2(waitFor([&] { return laterstart::IsAsleep(updater.pid()); }, kStepMs),
             "the updater's event loop never rests");
    if (moment == "tip") {
        QCOMPARE(updater.ask("shown update_button", {"shown update_button"}), QByteArray("shown update_button yes"));
    } else if (moment == "password") {
        QCOMPARE(updater.ask("shown lineEdit", {"shown lineEdit"}), QByteArray("shown lineEdit yes"));
        QCOMPARE(updater.text("lineEdit"), demoinstall::Password());
    } else {
        QVERIFY2(updater.text("textEdit").contains(QStringLiteral("正在解压")), qPrintable(updater.seen()));
        QCOMPARE(demoinstall::Installed(m_record), QStringList());
    }

    // It goes on to its end as on any day: the tip put off by a day, or the
    // package installed and the window closed with its button.
    if (moment == "tip") {
        QVERIFY2(!updater.command("click cancel_button", "clicking").isEmpty(), qPrintable(updater.seen()));
    } else {
        if (moment == "password")
            QVERIFY2(!updater.command("click pushButton", "clicked").isEmpty(), qPrintable(updater.seen()));
        QVERIFY(QFile::remove(hold));
        QVERIFY2(waitFor([&] { return updater.standardError().contains(kSucceeded); }, kStepMs),
                 qPrintable(updater.seen()));
        QVERIFY2(!updater.command("click ok_button", "clicking").isEmpty(), qPrintable(updater.seen()));
    }
    QVERIFY2(updater.process().waitForFinished(kStepMs), qPrintable(updater.seen()));
    QCOMPARE(updater.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.process().exitCode(), 0);
    QCOMPARE(demoinstall::Installed(m_record), moment == "tip" ? QStringList() : QStringList{package});
    const QByteArray info = TestEnv::readConfigFile(QStringLiteral("new_version_info.ini"));
    QVERIFY2(info.contains("date=2024-01-01") == (moment != "tip"), info.constData());
}

// The check mode with its standard error a pipe nobody reads (the daemon's,
// whose reader has gone), the server out of reach: its debug lines fail,
// and it reports the failure and waits as usual, until a SIGTERM ends it
// the way out.
void TestUpdaterExit::checkWithStandardErrorClosed()
{
    QVERIFY(writeServerIniUnreachable());
    StatusObserver observer;
    QVERIFY(observer.isConnected());
    ClosedStderrProcess updater;
    updater.start(m_program, {QString::fromLatin1(quillon::kLaunchToken), "1"});
    QVERIFY(updater.waitForStarted(kStepMs));
    const auto cleanUp = qScopeGuard([&updater] {
        updater.kill();
        updater.waitForFinished(kStepMs);
    });
    const auto ended = [&updater] {
        return QStringLiteral("the updater ended: %1 %2")
            .arg(updater.exitStatus() == QProcess::CrashExit ? QStringLiteral("by signal") : QStringLiteral("with"))
            .arg(updater.exitCode());
    };
    QVERIFY(waitFor([&] { return observer.seen().contains(QStringLiteral("2")) || updater.state() != QProcess::Running; },
                    kStepMs));
    QVERIFY2(updater.state() == QProcess::Running, qPrintable(ended()));
    QCOMPARE(observer.seen(), QStringList{QStringLiteral("2")});
    QCOMPARE(SignalProcess(updater.processId(), SIGTERM), 0);
    QVERIFY(updater.waitForFinished(kStepMs));
    QVERIFY2(updater.exitStatus() == QProcess::NormalExit, qPrintable(ended()));
    QCOMPARE(updater.exitCode(), 128 + SIGTERM);
}

QStringList TestUpdaterExit::installArguments() const
{
    return {QString::fromLatin1(quillon::kLaunchToken), QStringLiteral("3"), QStringLiteral("0")};
}

bool TestUpdaterExit::startInstalling(DrivenProgram& updater, const QString& password)
{
    const QByteArray started = kStarted + (PackageCache::DirPath() + kPackageName).toUtf8();
    // The password dialog runs from within the click.
    return updater.waitUntilShown("update_button", kStepMs)
        && !updater.command("click update_button", "clicking").isEmpty() && updater.waitUntilShown("lineEdit", kStepMs)
        && !updater.command("type lineEdit " + password.toUtf8(), "typed").isEmpty()
        && !updater.command("click pushButton", "clicked").isEmpty()
        && waitFor([&] { return updater.standardError().contains(started); }, kStepMs)
        && waitFor([&] { return updater.text("textEdit").contains(QStringLiteral("正在解压")); }, kStepMs);
}

void TestUpdaterExit::killedDuringAnInstallation_data()
{
    // "SIGKILL", "display" (the X server killed), or "close" and then one of
    // them while the updater waits for the installation; "supervisor": then
    // the installation's supervisor is killed as well.
    QTest::addColumn<QByteArray>("how");
    QTest::newRow("SIGKILL while dpkg writes") << QByteArray("SIGKILL");
    QTest::newRow("SIGKILL, then the installation's supervisor killed") << QByteArray("SIGKILL supervisor");
    QTest::newRow("SIGKILL after the window closed, while the updater waits for dpkg") << QByteArray("close SIGKILL");
    QTest::newRow("the display killed while dpkg writes") << QByteArray("display");
}

void TestUpdaterExit::killedDuringAnInstallation()
{
    QFETCH(QByteArray, how);

    QProcessEnvironment env = demoinstall::Environment(m_record, kInstallSeconds);
    OwnXServer display;
    if (how == "display") {
        QVERIFY(display.start());
        env = display.environment(env);
    }
    DrivenProgram updater;
    QVERIFY(updater.start(m_program, installArguments(), env));
    QVERIFY2(startInstalling(updater, demoinstall::Password()), qPrintable(updater.seen()));
    const QString package = PackageCache::DirPath() + kPackageName;

    for (const QByteArray& step : how.split(' ')) {
        if (step == "SIGKILL") {
            QCOMPARE(SignalProcess(updater.pid(), SIGKILL), 0);
        } else if (step == "supervisor") {
            QVERIFY(updater.process().state() == QProcess::NotRunning || updater.process().waitForFinished(kStepMs));
            const QList<qint64> supervisors = InstallationProcesses::Supervisors();
            QCOMPARE(supervisors.size(), 1);
            QCOMPARE(SignalProcess(supervisors.first(), SIGKILL), 0);
        } else if (step == "display") {
            QVERIFY(display.kill());
        } else {
            QVERIFY2(!updater.command("close ok_button", "closed").isEmpty(), qPrintable(updater.seen()));
            QVERIFY2(waitFor([&] { return updater.standardError().contains(kWaited); }, kStepMs),
                     qPrintable(updater.seen()));
        }
    }
    // Whatever becomes of the updater (without its display it may end at
    // once, or first wait for the installation), it ends, and dpkg writes
    // all it has to say and notes the package: nothing cut it off.
    QVERIFY2(updater.process().state() == QProcess::NotRunning
                 || updater.process().waitForFinished(kStepMs + kInstallSeconds * 1000),
             qPrintable(updater.seen()));
    if (how.contains("SIGKILL"))
        QCOMPARE(updater.process().exitStatus(), QProcess::CrashExit);
    QVERIFY2(waitFor([&] { return demoinstall::Installed(m_record) == QStringList{package}; },
                     kStepMs + kInstallSeconds * 1000),
             qPrintable(demoinstall::Installed(m_record).join(" | ")));
    QVERIFY(waitFor([] { return !PackageInstaller::UnderWay(); }, kStepMs));
    const QByteArray first = updater.standardError();

    // The next start writes the end nobody wrote, once.
    DrivenProgram next;
    QVERIFY(next.start(m_program, installArguments(), demoinstall::Environment(m_record, 1)));
    QVERIFY(next.waitUntilShown("update_button", kStepMs));
    const auto ends = [&] {
        const QByteArray err = first + next.standardError();
        return err.count(kSucceeded) + err.count(kFailed) + err.count(kUnknown);
    };
    QVERIFY2(waitFor([&] { return ends() > 0; }, kStepMs), qPrintable(next.seen()));
    QCOMPARE(ends(), 1);
    // Nobody saw sudo end once the supervisor was gone: what dpkg said
    // tells, never a failure.
    const QByteArray end = kSucceeded;
    QVERIFY2((first + next.standardError()).contains(end), qPrintable(next.seen()));
    if (how.contains("SIGKILL"))
        QVERIFY2(next.standardError().contains(end), qPrintable(next.seen()));
    QCOMPARE(SignalProcess(next.pid(), SIGTERM), 0);
    QVERIFY(next.process().waitForFinished(kStepMs));
    QCOMPARE(demoinstall::Installed(m_record), QStringList{package});
}

void TestUpdaterExit::secondStartWhileInstalling_data()
{
    // What stood at the name of the user's temporary folder when the first
    // began ("open folder": a folder open to all; "other user": another
    // user's), and went while its installation ran: the first began in the
    // user's fallback, the second would begin under the name.
    QTest::addColumn<QByteArray>("taken");
    QTest::newRow("the name as it was") << QByteArray();
    QTest::newRow("a folder open to all at the name, gone since") << QByteArray("open folder");
    QTest::newRow("another user's folder at the name, gone since") << QByteArray("other user");
}

// One installation at a time, whichever updater began it, whatever the
// second's environment: the second one's 更新 says so, asks for no password
// and keeps its tip; once the first has ended, 更新 installs.
void TestUpdaterExit::secondStartWhileInstalling()
{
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
    const auto released = qScopeGuard([&hold] { QFile::remove(hold); });
    const QString runs = TestEnv::root() + QStringLiteral("/dpkg-runs");
    QFile::remove(runs);
    const QProcessEnvironment env = demoinstall::CountingRuns(
        demoinstall::Environment(m_record, 1, QProcessEnvironment::systemEnvironment(), hold), runs);
    const QString package = PackageCache::DirPath() + kPackageName;

    DrivenProgram first;
    QVERIFY(first.start(m_program, installArguments(), env));
    QVERIFY2(startInstalling(first, demoinstall::Password()), qPrintable(first.seen()));
    // The user leaves; the updater stays for its installation.
    QVERIFY2(!first.command("close ok_button", "closed").isEmpty(), qPrintable(first.seen()));
    QVERIFY2(waitFor([&] { return first.standardError().contains(kWaited); }, kStepMs), qPrintable(first.seen()));
    if (name)
        QVERIFY(name->free());

    // Without a runtime directory (su, ssh, cron), it finds the same lock.
    QProcessEnvironment secondEnv = env;
    secondEnv.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    DrivenProgram second;
    QVERIFY(second.start(m_program, installArguments(), secondEnv));
    QVERIFY(second.waitUntilShown("update_button", kStepMs));
    // The notice runs from within the click.
    QVERIFY2(!second.command("click update_button", "clicking").isEmpty(), qPrintable(second.seen()));
    QVERIFY2(second.waitUntilShown("content_label", kStepMs), qPrintable(second.seen()));
    QVERIFY2(second.text("content_label").contains(kNotice), qPrintable(second.seen()));
    QVERIFY2(!second.command("click ok_push_button", "clicked").isEmpty(), qPrintable(second.seen()));
    QVERIFY2(second.waitUntilShown("update_button", kStepMs), qPrintable(second.seen()));
    QVERIFY(!second.ask("shown lineEdit", {"shown lineEdit", "missing lineEdit"}).endsWith(" yes"));
    QVERIFY2(!second.standardError().contains(kStarted), qPrintable(second.seen()));

    QVERIFY(QFile::remove(hold));
    QVERIFY2(first.process().waitForFinished(kStepMs), qPrintable(first.seen()));
    QCOMPARE(first.process().exitCode(), 0);
    QCOMPARE(demoinstall::Installed(m_record), QStringList{package});
    QCOMPARE(first.standardError().count(kSucceeded), 1);

    QVERIFY2(startInstalling(second, demoinstall::Password()), qPrintable(second.seen()));
    QVERIFY2(waitFor([&] { return second.standardError().contains(kSucceeded); }, kStepMs), qPrintable(second.seen()));
    QCOMPARE(demoinstall::Installed(m_record), (QStringList{package, package}));
    QVERIFY2(!second.command("click ok_button", "clicking").isEmpty(), qPrintable(second.seen()));
    QVERIFY2(second.process().waitForFinished(kStepMs), qPrintable(second.seen()));
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(second.standardError().count(kStarted), 1);
    QCOMPARE(demoinstall::Runs(runs), 2);
    QCOMPARE(demoinstall::MostAtOnce(runs), 1);
}

void TestUpdaterExit::installationOverAsDpkgLeftIt_data()
{
    DemoInstallEnding::AddFormRows();
}

// The window and the debug lines tell what dpkg did, once it has ended; the
// next updater's 更新 installs as on any day, whatever runs on. Never two
// dpkg at once.
void TestUpdaterExit::installationOverAsDpkgLeftIt()
{
    QFETCH(DemoInstallEnding::Form, form);

    DemoInstallEnding ending(form, m_record);
    QVERIFY(ending.isReady());
    const QString package = PackageCache::DirPath() + kPackageName;
    DrivenProgram first;
    QVERIFY(first.start(m_program, installArguments(), ending.environment()));
    QVERIFY2(startInstalling(first, demoinstall::Password()), qPrintable(first.seen()));
    if (form == DemoInstallEnding::Form::SudoKilled) {
        QVERIFY(InstallationProcesses::KillSudo());
        // dpkg runs on: the installation is under way, nothing is told yet.
        QVERIFY(PackageInstaller::UnderWay());
        QCOMPARE(first.text("ok_button"), QStringLiteral("确定"));
        QVERIFY(!first.standardError().contains(kFailed));
        QVERIFY(ending.release());
    }

    QVERIFY2(waitFor([&] { return first.standardError().contains(kSucceeded); }, kStepMs), qPrintable(first.seen()));
    QCOMPARE(first.text("label"), QStringLiteral("安装成功"));
    QCOMPARE(first.text("ok_button"), QStringLiteral("关闭"));
    QVERIFY2(!first.text("textEdit").contains(QStringLiteral("安装失败")), qPrintable(first.text("textEdit")));
    QCOMPARE(demoinstall::Installed(m_record), QStringList{package});
    const qint64 left = ending.left();
    QCOMPARE(left > 0, form == DemoInstallEnding::Form::LeavesAProcess);
    QVERIFY(!PackageInstaller::UnderWay());

    // The next updater's 更新 asks and installs, while the first is still
    // open.
    DrivenProgram second;
    QVERIFY(second.start(m_program, installArguments(), ending.environment()));
    QVERIFY2(startInstalling(second, demoinstall::Password()), qPrintable(second.seen()));
    QVERIFY2(waitFor([&] { return second.standardError().contains(kSucceeded); }, kStepMs), qPrintable(second.seen()));
    QCOMPARE(demoinstall::Installed(m_record), (QStringList{package, package}));
    if (left > 0)
        QCOMPARE(SignalProcess(left, 0), 0);
    for (DrivenProgram* updater : {&first, &second}) {
        const QByteArray err = updater->standardError();
        QVERIFY2(err.count(kStarted) == 1 && err.count(kSucceeded) == 1, err.constData());
        QVERIFY2(!err.contains(kFailed) && !err.contains(kUnknown), err.constData());
        QVERIFY2(!updater->command("click ok_button", "clicking").isEmpty(), qPrintable(updater->seen()));
        QVERIFY2(updater->process().waitForFinished(kStepMs), qPrintable(updater->seen()));
        QCOMPARE(updater->process().exitCode(), 0);
    }
    QCOMPARE(ending.runs(), 2);
    QCOMPARE(ending.mostAtOnce(), 1);
}

QTEST_GUILESS_MAIN(TestUpdaterExit)
#include "tst_updaterexit.moc"
