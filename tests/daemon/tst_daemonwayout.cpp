// The real daemon ended by SIGTERM, SIGINT or SIGHUP, or by the loss of its
// X display (an X server of the test's own, killed), at rest and in the
// middle of its user library task: it ends with the signal's status (the
// display's own), what it owes the engine is on the bus before it ends, and
// the library is whole. A standard error nobody reads any more changes
// nothing of it.
//
// The task is held in the middle by the merge tool it starts, which the
// preloaded stop module stops just before the merged library is renamed in,
// or by the stop module in the daemon itself while it keeps a damaged
// library aside before it puts the backup over it: the engine has been told
// "userWordlibCanSave" 0 then, and nothing in the daemon can tell it 1 but
// the way out.
//
// The daemon is a client of the desktop's session manager too (on an X
// server of the test's own, TestSessionManager): a logout ends it with 0,
// what it owes paid; a save of the session while it goes on (a checkpoint)
// changes nothing, and neither does the manager's loss (it dies, or closes
// the connection): the daemon runs on, its round goes on to its end, and
// it ends later as on any day.
#include "busobserver.h"
#include "closedstderrprocess.h"
#include "fakeserver.h"
#include "forkedholder.h"
#include "laterstart.h"
#include "librarylock.h"
#include "ownxserver.h"
#include "signalprocess.h"
#include "stopatpreload.h"
#include "testenv.h"
#include "testsessionmanager.h"
#include "userwltest.h"
#include "waitfor.h"
#include "wayout.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString kService = QStringLiteral("com.corvane.quillon");

// What the engine heard of the hold on the user library, in order.
QList<int> HoldValues(const QStringList& seen)
{
    QList<int> values;
    const QString hold = QStringLiteral("engine userWordlibCanSave i:");
    for (const QString& line : seen) {
        if (line.startsWith(hold))
            values << line.mid(hold.size()).toInt();
    }
    return values;
}

QString TaskLog()
{
    return QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("logs/quillon-userwordlibupdate-log")));
}

} // namespace

class TestDaemonWayOut : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void endSignal_data();
    void endSignal();
    void sessionManager_data();
    void sessionManager();

private:
    FakeServer m_server;
    QByteArray m_local;
    QByteArray m_serverLib;
};

void TestDaemonWayOut::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    FakeServer::Options options;
    options.lifetimeSec = 600;
    QVERIFY2(m_server.start(FakeServer::devScenario(), options), qPrintable(m_server.errorString()));
    QVERIFY(m_server.writeServerIni());
    m_local = userwl::Lib(userwl::LocalWords());
    m_serverLib = userwl::Lib(userwl::ServerWords());
    QVERIFY(!m_local.isEmpty() && !m_serverLib.isEmpty());
}

void TestDaemonWayOut::endSignal_data()
{
    // The end signal's number, or 0: the daemon's display is killed.
    QTest::addColumn<int>("signalNumber");
    // "rest": the round is over; "writer": the round waits for another
    // program's lock on the library (up to minutes); "merge": the merge
    // tool is running with the engine held; "restore": the damaged library
    // is being kept aside, the engine held, no program started yet.
    QTest::addColumn<QString>("moment");
    // The daemon's standard error is a pipe nobody reads any more.
    QTest::addColumn<bool>("stderrClosed");
    QTest::addColumn<QList<int>>("heard");
    QTest::newRow("SIGTERM at rest") << int(SIGTERM) << "rest" << false << QList<int>();
    QTest::newRow("SIGTERM waiting for another writer") << int(SIGTERM) << "writer" << false << QList<int>();
    QTest::newRow("SIGTERM while merging") << int(SIGTERM) << "merge" << false << QList<int>{0, 1};
    QTest::newRow("SIGINT while merging") << int(SIGINT) << "merge" << false << QList<int>{0, 1};
    QTest::newRow("SIGHUP while merging") << int(SIGHUP) << "merge" << false << QList<int>{0, 1};
    QTest::newRow("SIGTERM while restoring the backup, standard error a closed pipe")
        << int(SIGTERM) << "restore" << true << QList<int>{0, 1};
    QTest::newRow("display killed while merging") << 0 << "merge" << false << QList<int>{0, 1};
    QTest::newRow("display killed at rest") << 0 << "rest" << false << QList<int>();
}

void TestDaemonWayOut::endSignal()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, moment);
    QFETCH(bool, stderrClosed);
    QFETCH(QList<int>, heard);

    QDir(TestEnv::configDir() + QStringLiteral("wordlib")).removeRecursively();
    QFile::remove(TestEnv::configDir() + QStringLiteral("logs/quillon-userwordlibupdate-log"));
    const QString path = TestEnv::configDir() + QStringLiteral("wordlib/user.uwl");
    if (moment == QLatin1String("restore")) {
        // Damaged, with a sound backup: the round puts the backup over it.
        QVERIFY(userwl::Write(path, QByteArray(m_local.size(), 'z')));
        QVERIFY(userwl::Write(path + QStringLiteral(".bak"), m_local));
    } else {
        QVERIFY(userwl::Write(path, m_local));
    }
    // Logged out: the server refuses the upload (710), so its copy, which
    // differs, is downloaded and merged in.
    QJsonObject scenario = FakeServer::devScenario();
    if (moment == QLatin1String("merge")) {
        const QJsonObject user = userwl::Scenario(m_server, m_serverLib, userwl::OtherMachine(), QStringLiteral("710"));
        for (auto it = user.begin(); it != user.end(); ++it)
            scenario.insert(it.key(), it.value());
    }
    QVERIFY(m_server.setScenario(scenario));

    std::unique_ptr<ForkedHolder> writer;
    if (moment == QLatin1String("writer")) {
        writer = ForkedHolder::HoldingLibraryLock(path);
        QCOMPARE(writer->report(), QByteArray("held"));
    }

    BusObserver bus;
    QVERIFY(bus.isConnected());
    QStringList seen;
    const auto holdSoFar = [&bus, &seen] {
        seen += bus.takeAll();
        return HoldValues(seen);
    };
    // The merge tool stops before it renames its result in, or the daemon
    // before the damaged library's copy is renamed aside.
    QProcessEnvironment env = moment == QLatin1String("restore")
        ? stopat::Environment(QStringLiteral("rename"), QStringLiteral("user.uwl.damaged"),
                              QStringLiteral("quillon-daemon-fcitx"))
        : stopat::Environment(QStringLiteral("rename"), QStringLiteral("merged.uwl"));
    OwnXServer display;
    if (signalNumber == 0) {
        QVERIFY(display.start());
        env = display.environment(env);
    }
    std::unique_ptr<QProcess> started(stderrClosed ? new ClosedStderrProcess : new QProcess);
    QProcess& daemon = *started;
    daemon.setProcessEnvironment(env);
    daemon.start(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList());
    QVERIFY(daemon.waitForStarted(30000));
    qint64 mergeTool = 0;
    const auto cleanUp = qScopeGuard([&] {
        SignalProcess(daemon.processId(), SIGCONT);
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished(10000);
        }
        if (mergeTool != 0)
            SignalProcess(mergeTool, SIGKILL);
        if (writer)
            writer->kill();
    });
    const auto said = [&daemon] { return QString::fromLocal8Bit(daemon.readAllStandardError().right(4000)); };

    // The service is registered once the end signals are caught.
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    QTRY_COMPARE_WITH_TIMEOUT(names->servicePid(kService).value(), uint(daemon.processId()), 60000);
    if (moment == QLatin1String("rest")) {
        QTRY_VERIFY2_WITH_TIMEOUT(TaskLog().contains(QStringLiteral("server user wordlib md5 is empty")),
                                  qPrintable(TaskLog()), 60000);
    } else if (moment == QLatin1String("writer")) {
        QTRY_VERIFY2_WITH_TIMEOUT(TaskLog().contains(QStringLiteral("-----------------------------------")),
                                  qPrintable(TaskLog()), 60000);
    } else if (moment == QLatin1String("restore")) {
        QTRY_VERIFY_WITH_TIMEOUT(laterstart::IsStopped(daemon.processId()) || daemon.state() != QProcess::Running,
                                 60000);
        QVERIFY2(daemon.state() == QProcess::Running,
                 qPrintable(QStringLiteral("the daemon ended %1 %2; %3")
                                .arg(daemon.exitStatus() == QProcess::CrashExit ? "by signal" : "with")
                                .arg(daemon.exitCode())
                                .arg(TaskLog())));
        QTRY_COMPARE_WITH_TIMEOUT(holdSoFar(), QList<int>{0}, 10000);
    } else {
        const QString mergeProgram = TestEnv::program(QStringLiteral("quillon-merge-wordlib"));
        QTRY_VERIFY2_WITH_TIMEOUT((mergeTool = laterstart::StoppedInstance(mergeProgram)) != 0, qPrintable(TaskLog()),
                                  60000);
        QTRY_COMPARE_WITH_TIMEOUT(holdSoFar(), QList<int>{0}, 10000);
    }

    if (signalNumber != 0)
        QCOMPARE(SignalProcess(daemon.processId(), signalNumber), 0);
    else
        QVERIFY(display.kill());
    // A daemon the stop module holds goes on once the signal waits for it.
    if (moment == QLatin1String("restore"))
        QCOMPARE(SignalProcess(daemon.processId(), SIGCONT), 0);
    // Well within the minutes a merge or another writer may take: the way
    // out does not wait for them.
    QVERIFY2(daemon.waitForFinished(30000), qPrintable(said()));
    QVERIFY2(daemon.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by signal %1; %2").arg(daemon.exitCode()).arg(said())));
    QCOMPARE(daemon.exitCode(), signalNumber != 0 ? 128 + signalNumber : WayOut::kDisplayLostStatus);
    // What it sent was on the bus before it ended: nothing more comes.
    QTRY_COMPARE_WITH_TIMEOUT(holdSoFar(), heard, 5000);
    QTest::qWait(200);
    QCOMPARE(holdSoFar(), heard);
    // Whole: as it was, or the sound backup over the damaged one.
    const QByteArray library = userwl::Read(path);
    if (moment == QLatin1String("restore"))
        QVERIFY(library == m_local || library == QByteArray(m_local.size(), 'z'));
    else
        QCOMPARE(library, m_local);
}

void TestDaemonWayOut::sessionManager_data()
{
    // "checkpoint" (a save of the session while it goes on, interaction
    // allowed), "logout", "dies" (the manager crashes or is killed) or
    // "closes" (it closes the connection).
    QTest::addColumn<QString>("event");
    // "rest": the round is over; "merge": the merge tool is running with
    // the engine held.
    QTest::addColumn<QString>("moment");
    for (const char* event : {"checkpoint", "logout", "dies"}) {
        QTest::addRow("%s at rest", event) << QString::fromLatin1(event) << "rest";
        QTest::addRow("%s while merging", event) << QString::fromLatin1(event) << "merge";
    }
    QTest::newRow("closes while merging") << "closes"
                                          << "merge";
}

void TestDaemonWayOut::sessionManager()
{
    QFETCH(QString, event);
    QFETCH(QString, moment);
    const bool merging = moment == QLatin1String("merge");

    QDir(TestEnv::configDir() + QStringLiteral("wordlib")).removeRecursively();
    QFile::remove(TestEnv::configDir() + QStringLiteral("logs/quillon-userwordlibupdate-log"));
    const QString path = TestEnv::configDir() + QStringLiteral("wordlib/user.uwl");
    QVERIFY(userwl::Write(path, m_local));
    QJsonObject scenario = FakeServer::devScenario();
    if (merging) {
        const QJsonObject user = userwl::Scenario(m_server, m_serverLib, userwl::OtherMachine(), QStringLiteral("710"));
        for (auto it = user.begin(); it != user.end(); ++it)
            scenario.insert(it.key(), it.value());
    }
    QVERIFY(m_server.setScenario(scenario));

    BusObserver bus;
    QVERIFY(bus.isConnected());
    QStringList seen;
    const auto holdSoFar = [&bus, &seen] {
        seen += bus.takeAll();
        return HoldValues(seen);
    };
    // Both outlive the daemon: gone first, they would end it another way.
    OwnXServer display;
    QVERIFY(display.start());
    TestSessionManager desktop;
    QVERIFY(desktop.start());
    const auto record = [&desktop] { return desktop.record().join(QStringLiteral(" | ")); };
    QProcess daemon;
    daemon.setProcessEnvironment(desktop.environment(
        display.environment(stopat::Environment(QStringLiteral("rename"), QStringLiteral("merged.uwl")))));
    daemon.start(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList());
    QVERIFY(daemon.waitForStarted(30000));
    qint64 mergeTool = 0;
    const auto cleanUp = qScopeGuard([&] {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished(10000);
        }
        if (mergeTool != 0)
            SignalProcess(mergeTool, SIGKILL);
    });
    QByteArray err;
    const auto said = [&daemon, &err] {
        err += daemon.readAllStandardError();
        return QString::fromLocal8Bit(err.right(4000));
    };

    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    QTRY_COMPARE_WITH_TIMEOUT(names->servicePid(kService).value(), uint(daemon.processId()), 60000);
    QVERIFY2(desktop.waitForClients(1, 60000), qPrintable(record()));
    if (merging) {
        const QString mergeProgram = TestEnv::program(QStringLiteral("quillon-merge-wordlib"));
        QTRY_VERIFY2_WITH_TIMEOUT((mergeTool = laterstart::StoppedInstance(mergeProgram)) != 0, qPrintable(TaskLog()),
                                  60000);
        QTRY_COMPARE_WITH_TIMEOUT(holdSoFar(), QList<int>{0}, 10000);
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(TaskLog().contains(QStringLiteral("server user wordlib md5 is empty")),
                                  qPrintable(TaskLog()), 60000);
    }

    if (event == QLatin1String("logout")) {
        // The session ends: the daemon with it, with 0, what it owes paid;
        // the round's merge is abandoned as at any end.
        desktop.logOut();
        QVERIFY2(desktop.waitForLogout(60000) == TestSessionManager::Logout::WentThrough,
                 qPrintable(record() + "; " + said()));
        QVERIFY2(daemon.state() == QProcess::NotRunning || daemon.waitForFinished(30000), qPrintable(said()));
        QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
        QVERIFY2(daemon.exitCode() == 0, qPrintable(said()));
        QTRY_COMPARE_WITH_TIMEOUT(holdSoFar(), merging ? QList<int>({0, 1}) : QList<int>(), 5000);
        QCOMPARE(userwl::Read(path), m_local);
        return;
    }
    if (event == QLatin1String("checkpoint")) {
        desktop.checkpoint(true);
        QVERIFY2(desktop.waitForCheckpoint(60000) == TestSessionManager::Checkpoint::Saved,
                 qPrintable(record() + "; " + said()));
    } else {
        if (event == QLatin1String("dies"))
            desktop.die();
        else
            desktop.closeConnections();
        QVERIFY2(desktop.waitUntilNoClients(60000), qPrintable(record()));
        QTRY_VERIFY2_WITH_TIMEOUT(said().contains(QStringLiteral("going on without session management"))
                                      || daemon.state() != QProcess::Running,
                                  qPrintable(said()), 60000);
    }

    // Runs on, its event loop at rest, still the daemon on the bus.
    QVERIFY2(daemon.state() == QProcess::Running, qPrintable(said()));
    QVERIFY2(waitFor([&] { return laterstart::IsAsleep(daemon.processId()); }, 60000),
             "the daemon's event loop never rests");
    QCOMPARE(names->servicePid(kService).value(), uint(daemon.processId()));
    if (merging) {
        // The round goes on to its end: the merged library is put in place
        // and the engine may save its own again.
        QCOMPARE(SignalProcess(mergeTool, SIGCONT), 0);
        mergeTool = 0;
        QTRY_COMPARE_WITH_TIMEOUT(holdSoFar(), QList<int>({0, 1}), 60000);
        const QSet<QString> merged = userwl::NameSet(userwl::LocalWords()) + userwl::NameSet(userwl::ServerWords());
        QVERIFY2(userwl::Missing(merged, path).isEmpty(), qPrintable(userwl::Missing(merged, path).join(" ")));
    }
    QCOMPARE(daemon.state(), QProcess::Running);

    // It ends later as on any day.
    QCOMPARE(SignalProcess(daemon.processId(), SIGTERM), 0);
    QVERIFY2(daemon.waitForFinished(30000), qPrintable(said()));
    QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
    QCOMPARE(daemon.exitCode(), 128 + SIGTERM);
    QTest::qWait(200);
    QCOMPARE(holdSoFar(), merging ? QList<int>({0, 1}) : QList<int>());
}

QTEST_GUILESS_MAIN(TestDaemonWayOut)
#include "tst_daemonwayout.moc"
