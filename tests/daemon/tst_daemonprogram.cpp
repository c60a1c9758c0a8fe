#include "laterstart.h"
#include "notafile.h"
#include "privatebus.h"
#include "programrun.h"
#include "serverini.h"
#include "settingspeer.h"
#include "signalprocess.h"
#include "silentbus.h"
#include "stopatpreload.h"
#include "testenv.h"
#include "wrongbusarguments.h"

#include <QDate>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <functional>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("com.corvane.quillon");

// The start's own 5 s look at the bus and a start under load; a bus that
// holds the start holds it 25 s or for good.
constexpr int kStallingBusBoundMs = 20000;
// How long the daemon waits for the answer to a name request.
constexpr int kNameRequestWaitMs = 10000;
// How long a later start waits for the running daemon to take its message,
// and what a start under load may take besides.
constexpr int kHandOverWaitMs = 5000;
constexpr int kStartSlackMs = 10000;
// The size at which a log is moved aside to ".1" before the next line.
constexpr int kFullLogBytes = 1024 * 1024;

void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(10000);
}


// Resident memory of a process in KiB, from /proc; 0 when unknown.
qint64 ResidentKiB(qint64 pid)
{
    const QByteArray status = TestEnv::readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// What a daemon said, for a failure message: how it ended, its standard
// error so far (kept in `err`, which later checks read too) and the shared
// log.
QString WhatBecameOf(QProcess& daemon, QByteArray& err)
{
    err += daemon.readAllStandardError();
    QString state = daemon.state() == QProcess::Running
        ? QStringLiteral("still running")
        : QStringLiteral("ended with %1").arg(daemon.exitStatus() == QProcess::NormalExit
                                                  ? QString::number(daemon.exitCode())
                                                  : QStringLiteral("a crash"));
    return state + QStringLiteral("\nstandard error:\n") + QString::fromLocal8Bit(err.right(4000))
        + QStringLiteral("\nlog:\n")
        + QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("config_tools.log")).right(4000));
}

} // namespace

class TestDaemonProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnv::requireIsolation();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // Nothing the daemon starts may reach a real server.
        QVERIFY(writeServerIniUnreachable());
        m_program = TestEnv::program(QStringLiteral("quillon-daemon-fcitx"));
        QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    }

    void cleanupTestCase()
    {
        Stop(m_first);
        Stop(m_other);
    }

    void startsAndOwnsTheService()
    {
        // A broken system library is gone before the service is registered.
        QVERIFY(TestEnv::writeConfigFile(QStringLiteral("wordlib/sys.uwl"), QByteArray(1024, 'x')));
        m_first.setProcessChannelMode(QProcess::ForwardedChannels);
        m_first.start(m_program, QStringList());
        QVERIFY(m_first.waitForStarted(10000));
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(kService), 20000);
        QCOMPARE(bus->servicePid(kService).value(), uint(m_first.processId()));
        QVERIFY(!QFileInfo::exists(TestEnv::configDir() + QStringLiteral("wordlib/sys.uwl")));

        const QString log = QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("config_tools.log")));
        QVERIFY2(log.contains(QStringLiteral(" quillon-daemon-fcitx-start\r\n")), qPrintable(log));
    }

    void answersTheSettingsQuery()
    {
        SettingsPeer observer;
        observer.sendSettings(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(observer.answers.size(), 1, 10000);
        QCOMPARE(observer.answers, QList<int>{5});
        QCOMPARE(observer.paths, QStringList{QStringLiteral("/")});

        // None of these is answered; the final query shows they were handled.
        observer.sendSettings(1, 0);
        observer.sendSettings(0, 1);
        observer.sendSettings(0, 2);
        observer.sendSettings(0, 3);
        observer.sendSettings(0, 4);
        observer.sendSettings(0, -1);
        observer.sendSettings(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(observer.answers.size(), 2, 10000);
        QCOMPARE(observer.answers, QList<int>({5, 5}));
        QCOMPARE(m_first.state(), QProcess::Running);
    }

    // Whatever a bus peer sends under the daemon's signal names, the daemon
    // runs on and answers; a flood of them too.
    void survivesSignalsOfOtherShapes()
    {
        SettingsPeer peer;
        const QList<BusArguments> wrong = WrongBusArguments(QStringLiteral("ii"));
        for (const char* member : {"msgFromSettingsToDaemon", "msgFromEngineToDaemon"}) {
            for (const BusArguments& args : wrong)
                peer.send(QString::fromLatin1(member), args.values);
        }
        QVERIFY(peer.barrier(30000));
        QCOMPARE(m_first.state(), QProcess::Running);

        const qint64 before = ResidentKiB(m_first.processId());
        for (int i = 0; i < 10000; ++i)
            peer.send(QStringLiteral("msgFromEngineToDaemon"), wrong.at(i % wrong.size()).values);
        QVERIFY(peer.barrier(120000));
        QCOMPARE(m_first.state(), QProcess::Running);
        qInfo("resident memory around a flood of 10000 signals: %lld KiB before, %lld KiB after", before,
              ResidentKiB(m_first.processId()));
        QCOMPARE(peer.answers, QList<int>());
    }

    void exportedSlotAnswersAsMethod()
    {
        SettingsPeer observer;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), QString(),
                                                           QStringLiteral("MsgToSettings"));
        call << 7;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QTRY_COMPARE_WITH_TIMEOUT(observer.answers, QList<int>{7}, 10000);
    }

    void laterStartLeaves_data() { laterstart::AddRows(); }

    // One daemon per user session, whatever the environment of a later
    // start and whatever happened to files: the later start hands its
    // message to the running daemon and leaves with 0 (also when the first
    // does not answer: stopped here, busy or on a loaded machine in life),
    // exactly one daemon runs, and it hears every later start. After the
    // first was killed, the next start runs.
    void laterStartLeaves()
    {
        QFETCH(QString, row);
        // Every row starts a first daemon of its own.
        Stop(m_first);
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        auto first = laterstart::StartFirst(m_program, QStringList(), 60000);
        QVERIFY2(first, "the first daemon did not come up");
        QTRY_COMPARE_WITH_TIMEOUT(bus->servicePid(kService).value(), uint(first->processId()), 20000);
        const laterstart::FirstInstance state = laterstart::FirstInstanceIn(row);
        if (state == laterstart::FirstInstance::Killed) {
            SignalProcess(first->processId(), SIGKILL);
            QVERIFY(first->waitForFinished(10000));
            first = laterstart::StartFirst(m_program, QStringList(), 60000);
            QVERIFY2(first, "no daemon ran after the first was killed");
            QTRY_COMPARE_WITH_TIMEOUT(bus->servicePid(kService).value(), uint(first->processId()), 20000);
        }
        const QProcessEnvironment env = laterstart::EnvironmentFor(row);
        const QString log = QStringLiteral("config_tools.log");
        const int startsBefore =
            QString::fromUtf8(TestEnv::readConfigFile(log)).count(QStringLiteral("quillon-daemon-fcitx-start"));
        if (state == laterstart::FirstInstance::Stopped)
            SignalProcess(first->processId(), SIGSTOP);
        // A generous bound: on a loaded machine with few cores the later
        // start's own start-up alone can take many seconds. One that keeps
        // running is a second daemon.
        const laterstart::Run later = laterstart::RunToEnd(m_program, QStringList(), env, 60000);
        if (state == laterstart::FirstInstance::Stopped)
            SignalProcess(first->processId(), SIGCONT);
        QVERIFY2(later.ended, "the later start kept running: a second daemon");
        QVERIFY2(!later.crashed, later.err.constData());
        QCOMPARE(later.exitCode, 0);

        QCOMPARE(laterstart::RunningInstances(m_program), QList<qint64>{first->processId()});
        QCOMPARE(bus->servicePid(kService).value(), uint(first->processId()));
        SettingsPeer observer;
        observer.sendSettings(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(observer.answers, QList<int>{5}, 10000);
        QByteArray heard;
        QTRY_VERIFY2_WITH_TIMEOUT(laterstart::HeardFrom(heard += first->readAllStandardError(), later.pid),
                                  heard.constData(), 20000);

        // The later start logged its start and nothing else.
        const QString after = QString::fromUtf8(TestEnv::readConfigFile(log));
        QCOMPARE(after.count(QStringLiteral("quillon-daemon-fcitx-start")), startsBefore + 1);
        laterstart::Stop(*first);
    }

    void endSignalDuringTheStart_data()
    {
        // "hand-over": the start waits for a first daemon that does not
        // answer (stopped), held by the stop module as it calls the first,
        // until the signals are sent and heard; "first line": the start
        // has not made its application yet (stopped by the stop module
        // where it writes its first log line, the full log moved aside).
        QTest::addColumn<QByteArray>("moment");
        // Sent in this order, each once the one before was heard.
        QTest::addColumn<QList<int>>("endSignals");
        QTest::newRow("in the hand-over to a stopped first daemon") << QByteArray("hand-over") << QList<int>{SIGTERM};
        QTest::newRow("before the application exists") << QByteArray("first line") << QList<int>{SIGTERM};
        // Both wait in the way out's pipe until the hand-over is over.
        QTest::newRow("SIGTERM then SIGINT in the hand-over to a stopped first daemon")
            << QByteArray("hand-over") << QList<int>{SIGTERM, SIGINT};
    }

    // A SIGTERM (a session that ends, a service stop) in the middle of a
    // start ends it the one way out, with the status a shell reports for the
    // signal (the first, when more came; not the signal's default action,
    // which no status or log line explains), and no later than the
    // hand-over's own bound. A running first daemon stays the one.
    void endSignalDuringTheStart()
    {
        QFETCH(QByteArray, moment);
        QFETCH(QList<int>, endSignals);
        Stop(m_first);
        std::unique_ptr<QProcess> first;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        std::function<bool(qint64)> ready;
        std::function<void()> release;
        if (moment == "hand-over") {
            first = laterstart::StartFirst(m_program, QStringList(), 60000);
            QVERIFY2(first, "the first daemon did not come up");
            QTRY_COMPARE_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->servicePid(kService).value(),
                                      uint(first->processId()), 20000);
            SignalProcess(first->processId(), SIGSTOP);
            // Held in its hand-over as it hands its message to the first,
            // however long the test takes to send its signals: the
            // hand-over's own bound cannot pass first.
            const QString hold = TestEnv::root() + QStringLiteral("/hand-over-hold");
            env = stopat::HoldingEnvironment(QStringLiteral("bus-call"),
                                             QStringLiteral("com.corvane.quillon.Instance.Message"), hold,
                                             QStringLiteral("quillon-daemon-fcitx"), env);
            ready = [hold](qint64) { return stopat::IsHeld(hold); };
            release = [hold] { stopat::Release(hold); };
        } else {
            const QString log = QStringLiteral("config_tools.log");
            QVERIFY(TestEnv::writeConfigFile(log, QByteArray(kFullLogBytes, 'x') + "\r\n"));
            env = stopat::Environment(QStringLiteral("rename"), log + QStringLiteral(".1"),
                                      QStringLiteral("quillon-daemon-fcitx"), env);
            ready = &laterstart::IsStopped;
        }
        const laterstart::Run later =
            laterstart::RunToEndSignalled(m_program, QStringList(), env, ready, endSignals, 60000, release);
        if (first)
            SignalProcess(first->processId(), SIGCONT);
        QVERIFY2(later.signalled, "the start ended before the signal");
        QVERIFY2(later.ended, "the start runs on after the signal");
        QVERIFY2(!later.crashed, "the start ended by the signal's default action");
        QCOMPARE(later.exitCode, 128 + endSignals.first());
        qInfo("the start ended %lld ms after the signal", later.elapsedMs);
        QVERIFY2(later.elapsedMs < kHandOverWaitMs + kStartSlackMs, "the start outlived its hand-over's bound");
        if (first) {
            QCOMPARE(laterstart::RunningInstances(m_program), QList<qint64>{first->processId()});
            laterstart::Stop(*first);
        } else {
            // The start's first line went to a fresh log, the full one aside.
            QVERIFY(TestEnv::readConfigFile(QStringLiteral("config_tools.log.1")).startsWith("xxx"));
            const QByteArray log = TestEnv::readConfigFile(QStringLiteral("config_tools.log"));
            QVERIFY2(log.contains(" quillon-daemon-fcitx-start\r\n") && log.size() < kFullLogBytes,
                     log.right(2000).constData());
        }
    }

    void runsOnWhenTheNameIsTaken()
    {
        Stop(m_first);
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QTRY_VERIFY_WITH_TIMEOUT(!bus->isServiceRegistered(kService), 10000);
        SettingsPeer owner;
        QVERIFY(owner.bus().registerService(kService));

        m_other.start(m_program, QStringList());
        QVERIFY(m_other.waitForStarted(10000));
        QString connection;
        QDeadlineTimer deadline(20000);
        while ((connection = laterstart::ConnectionOf(m_other.processId())).isEmpty() && !deadline.hasExpired()
               && m_other.state() == QProcess::Running)
            QTest::qWait(100);
        QByteArray otherErr;
        if (connection.isEmpty())
            QFAIL(qPrintable(WhatBecameOf(m_other, otherErr)));

        // It still serves its object on "/" under its own connection name.
        SettingsPeer observer;
        QDBusMessage call = QDBusMessage::createMethodCall(connection, QStringLiteral("/"), QString(),
                                                           QStringLiteral("MsgToSettings"));
        call << 9;
        QDBusMessage reply;
        QTRY_VERIFY_WITH_TIMEOUT(
            (reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000)).type()
                == QDBusMessage::ReplyMessage,
            20000);
        QTRY_VERIFY_WITH_TIMEOUT(observer.answers.contains(9), 10000);
        QCOMPARE(bus->serviceOwner(kService).value(), owner.bus().baseService());
        QCOMPARE(m_other.state(), QProcess::Running);

        Stop(m_other);
        const QString err = QString::fromUtf8(otherErr + m_other.readAllStandardError());
        QVERIFY2(!err.contains(QLatin1String("D-Bus")) && !err.contains(QLatin1String("DBus"))
                     && !err.contains(kService),
                 qPrintable(err));
    }

    // The session bus restarts at the same address while a daemon runs. The
    // daemon that lost its bus can no longer be reached and ends, saying so
    // in the log, whether or not a new daemon started on the bus that came
    // back: one daemon of the user runs, not two running every sync round.
    void busRestartLeavesOneDaemon()
    {
        Stop(m_first);
        Stop(m_other);
        PrivateBus bus(TestEnv::root() + QStringLiteral("/restart-bus"));
        QVERIFY(bus.start());
        QProcess old;
        old.setProcessEnvironment(bus.environment());
        old.start(m_program, QStringList());
        QVERIFY(old.waitForStarted(30000));
        QTRY_COMPARE_WITH_TIMEOUT(bus.ownerOf(kService), old.processId(), 60000);

        bus.kill();
        QVERIFY(bus.start());
        QProcess next;
        next.setProcessEnvironment(bus.environment());
        next.start(m_program, QStringList());
        QVERIFY(next.waitForStarted(30000));
        QTRY_COMPARE_WITH_TIMEOUT(bus.ownerOf(kService), next.processId(), 60000);

        // It may well have ended already, while the new one came up.
        if (old.state() != QProcess::NotRunning && !old.waitForFinished(60000))
            QFAIL(qPrintable(QStringLiteral("the daemon that lost its bus runs on beside the new one: ")
                             + QString::fromLocal8Bit(old.readAllStandardError().right(2000))));
        QCOMPARE(old.exitStatus(), QProcess::NormalExit);
        QCOMPARE(old.exitCode(), 255);
        QCOMPARE(laterstart::RunningAmong({old.processId(), next.processId()}), QList<qint64>{next.processId()});
        const QString log = QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("config_tools.log")));
        QCOMPARE(log.count(QStringLiteral("quillon-daemon-fcitx-end: the session bus is gone")), 1);
        QCOMPARE(next.state(), QProcess::Running);
        Stop(next);
    }

    void stallingBusCountsAsNoBus_data() { SilentBus::AddModeRows(); }

    // A bus that takes the connection and stops answering anywhere in its
    // greeting is no bus: the start gives it up within its bound and ends as
    // without a bus. Left to the bus library, it would hold the start for
    // good, or 25 s for a bus that never answers Hello.
    void stallingBusCountsAsNoBus()
    {
        QFETCH(int, mode);
        SilentBus stalling(TestEnv::root() + QStringLiteral("/stalling-bus"), SilentBus::Mode(mode));
        QVERIFY(stalling.isListening());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), stalling.address());
        const laterstart::Run run = laterstart::RunToEnd(m_program, QStringList(), env, kStallingBusBoundMs);
        QVERIFY2(run.ended, "the start waits for a bus that stopped answering");
        QVERIFY2(!run.crashed, run.err.constData());
        QCOMPARE(run.exitCode, 255);
        QVERIFY2(run.err.contains("Cannot connect to the D-Bus session bus"), run.err.constData());
    }

    void stallingConnectionCountsAsNoBus_data() { SilentBus::AddStallingConnectionRows(); }

    // The look at the bus passes (or cannot be finished, over tcp) and the
    // connection the start makes itself then stalls. The start gives that
    // up within its bound too and ends as without a bus; left to the bus
    // library it would wait for good, or 25 s and end. A start on the
    // working bus afterwards is the one daemon.
    void stallingConnectionCountsAsNoBus()
    {
        QFETCH(QString, row);
        Stop(m_first);
        Stop(m_other);
        PrivateBus real(TestEnv::root() + QStringLiteral("/stall-real-bus"));
        QVERIFY(real.start());
        const laterstart::Run run =
            laterstart::RunOnStallingBus(m_program, QStringList(), row, real.address(), kStallingBusBoundMs);
        QVERIFY2(run.ended, "the start waits for a connection that stalled");
        QVERIFY2(!run.crashed, run.err.constData());
        QCOMPARE(run.exitCode, 255);
        QVERIFY2(run.err.contains("Cannot connect to the D-Bus session bus"), run.err.constData());

        QProcess daemon;
        daemon.setProcessEnvironment(real.environment());
        daemon.start(m_program, QStringList());
        QVERIFY(daemon.waitForStarted(30000));
        QTRY_COMPARE_WITH_TIMEOUT(real.ownerOf(kService), daemon.processId(), 60000);
        QCOMPARE(laterstart::RunningAmong({run.pid, daemon.processId()}), QList<qint64>{daemon.processId()});
        Stop(daemon);
    }

    void slowBusKeepsTheDaemon_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("answers past a call's bound") << SilentBus::kLateMs;
        QTest::newRow("answers just inside a name request's wait") << kNameRequestWaitMs - 300;
    }

    // A bus on a loaded machine answers the daemon's name requests after
    // their bound, within their wait. It is slow, not gone: the daemon
    // waits for the answers, owns its names and runs on, instead of ending
    // as for a lost bus.
    void slowBusKeepsTheDaemon()
    {
        QFETCH(int, lateMs);
        Stop(m_first);
        Stop(m_other);
        PrivateBus real(TestEnv::root() + QStringLiteral("/slow-real-bus"));
        QVERIFY(real.start());
        SilentBus late(TestEnv::root() + QStringLiteral("/slow-fake-bus"), SilentBus::Mode::AnswersLate,
                       real.address().mid(int(qstrlen("unix:path="))), lateMs);
        QVERIFY(late.isListening());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), late.address());
        QProcess daemon;
        daemon.setProcessEnvironment(env);
        daemon.start(m_program, QStringList());
        QVERIFY(daemon.waitForStarted(30000));
        const auto stop = qScopeGuard([&daemon] { Stop(daemon); });
        // The fake bus carries the daemon's connection: the real bus sees
        // this process as its owner.
        const qint64 carrier = qint64(::getpid());
        QDeadlineTimer deadline(90000);
        while (real.ownerOf(kService) != carrier && !deadline.hasExpired() && daemon.state() == QProcess::Running)
            QTest::qWait(100);
        QByteArray err;
        if (real.ownerOf(kService) != carrier)
            QFAIL(qPrintable(WhatBecameOf(daemon, err)));
        QCOMPARE(daemon.state(), QProcess::Running);
        // What the running daemon said of the bus, up to the answer for its
        // service; its end waits on this bus too, which is the way out's
        // own bounded wait.
        QTRY_VERIFY2_WITH_TIMEOUT(
            (err += daemon.readAllStandardError()).contains("RequestName for com.corvane.quillon after"),
            err.constData(), 20000);
        QVERIFY2(err.contains("it is slow, not gone"), err.constData());
        QVERIFY2(!err.contains("counts as not working"), err.constData());
        QCOMPARE(daemon.state(), QProcess::Running);
        Stop(daemon);
    }

    // A bus that completes the greeting and never answers a call stands
    // between a later start and the running daemon's bus. The later start
    // gives that bus up at its first unanswered call, within the call's
    // bound (Qt's own is 25 s), and ends as without a bus: the running
    // daemon stays the one.
    void laterStartWhereNoCallIsAnswered()
    {
        Stop(m_first);
        Stop(m_other);
        PrivateBus real(TestEnv::root() + QStringLiteral("/unanswered-real-bus"));
        QVERIFY(real.start());
        QProcess daemon;
        daemon.setProcessEnvironment(real.environment());
        daemon.start(m_program, QStringList());
        QVERIFY(daemon.waitForStarted(30000));
        QTRY_COMPARE_WITH_TIMEOUT(real.ownerOf(kService), daemon.processId(), 60000);

        const laterstart::Run later =
            laterstart::RunOnStallingBus(m_program, QStringList(), SilentBus::RowFor(SilentBus::Mode::NeverAnswersCalls),
                                         real.address(), kStallingBusBoundMs);
        QVERIFY2(later.ended, "the later start waits for calls nobody answers");
        QVERIFY2(!later.crashed, later.err.constData());
        QCOMPARE(later.exitCode, 255);
        QVERIFY2(later.err.contains("got no answer within"), later.err.constData());
        QCOMPARE(real.ownerOf(kService), daemon.processId());
        QCOMPARE(laterstart::RunningAmong({later.pid, daemon.processId()}), QList<qint64>{daemon.processId()});
        Stop(daemon);
    }

    void settingsFileNotAFileLeavesTheStartAlone_data()
    {
        // Relative to the configuration directory; "../" is the config home.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        // What the daemon says of it on its standard error (empty: a
        // settings file, read as missing).
        QTest::addColumn<QString>("said");
        for (const char* kind : {"FIFO", "socket", "device"})
            QTest::addRow("config.ini: a %s", kind) << "config.ini" << QString::fromLatin1(kind) << QString();
        QTest::newRow("a login's config.ini: a FIFO") << "alice/config.ini" << "FIFO" << QString();
        QTest::newRow("server.ini: a FIFO") << "server.ini" << "FIFO" << QString();
        QTest::newRow("new_version_info.ini: a FIFO") << "new_version_info.ini" << "FIFO" << QString();
        QTest::newRow("fcitx's config: a FIFO") << "../fcitx/config" << "FIFO" << QString();
        // The input records of the last days go up at the start; one of
        // yesterday's is kept for a later pass.
        const QString record =
            QStringLiteral("wordlib/record/%1.uwl").arg(QDate::currentDate().addDays(-1).toString("yyyyMMdd"));
        const QString passedOver = QStringLiteral("is no regular file");
        QTest::newRow("an input record: a link to a FIFO") << record << "link to a FIFO" << passedOver;
        QTest::newRow("an input record: a FIFO") << record << "FIFO" << QString();
        QTest::newRow("an input record: a device") << record << "device" << passedOver;
    }

    // Something that is no regular file stands in the place of a file the
    // daemon reads at its start and in its first rounds (a FIFO nobody
    // writes into, a link to one, a socket, a device that never ends): the
    // daemon comes up as with the file missing (an input record is passed
    // over, with its reason), its update round reads the settings and the
    // record and ends, it answers the settings query with the default,
    // SIGTERM ends it the usual way with 128 + 15, and what stands there is
    // left as it was.
    void settingsFileNotAFileLeavesTheStartAlone()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, said);
        Stop(m_first);
        Stop(m_other);
        const QString updateLog = TestEnv::configDir() + QStringLiteral("logs/quillon-updatetask-log");
        QFile::remove(updateLog);
        const notafile::InConfigDir standing(file, kind);
        QVERIFY(standing.made());
        const QString path = standing.path();

        QProcess daemon;
        daemon.start(m_program, QStringList());
        QVERIFY(daemon.waitForStarted(10000));
        const auto stop = qScopeGuard([&daemon] { Stop(daemon); });
        QByteArray err;
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY2(QTest::qWaitFor([&] { return bus->servicePid(kService).value() == uint(daemon.processId()); },
                                 60000),
                 qPrintable(WhatBecameOf(daemon, err)));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return TestEnv::readFile(updateLog).contains("Update task finished"); }, 60000),
                 qPrintable(WhatBecameOf(daemon, err)));
        SettingsPeer observer;
        observer.sendSettings(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(observer.answers.size(), 1, 10000);
        QCOMPARE(observer.answers, QList<int>{5});

        QCOMPARE(SignalProcess(daemon.processId(), SIGTERM), 0);
        QVERIFY2(daemon.waitForFinished(60000), "SIGTERM does not end the daemon");
        QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
        QCOMPARE(daemon.exitCode(), 128 + SIGTERM);
        QCOMPARE(notafile::What(path), kind);
        err += daemon.readAllStandardError();
        if (!said.isEmpty())
            QVERIFY2(QString::fromLocal8Bit(err).contains(path + QLatin1Char(' ') + said), err.constData());
    }

private:
    QString m_program;
    QProcess m_first;
    QProcess m_other;
};

QTEST_GUILESS_MAIN(TestDaemonProgram)
#include "tst_daemonprogram.moc"
