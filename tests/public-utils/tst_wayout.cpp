// The way out of a program, run in a separate process on the test's own
// session bus: what the process owes the engine reaches the bus before it
// ends, however it ends, and each debt once.
#include "busobserver.h"
#include "signalprocess.h"
#include "testenv.h"
#include "wayout.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>

namespace {

// The texts of the "loadWordlib" notices the engine has heard so far, in
// order.
class EngineListener {
public:
    QStringList texts()
    {
        const QString load = QStringLiteral("engine loadWordlib s:");
        for (const QString& line : m_bus.takeAll()) {
            if (line.startsWith(load))
                m_texts << line.mid(load.size());
        }
        return m_texts;
    }

private:
    BusObserver m_bus;
    QStringList m_texts;
};

bool waitForLine(QProcess& p, const QByteArray& line)
{
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        while (p.canReadLine()) {
            if (p.readLine().trimmed() == line)
                return true;
        }
        if (p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(100);
    }
    return false;
}

} // namespace

class TestWayOut : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyEndPaysEachDebtOnce_data();
    void everyEndPaysEachDebtOnce();
    void signalIgnoredAtStartStaysIgnored();
    void signalWhileTheWayOutWaits_data();
    void signalWhileTheWayOutWaits();
    void finalStepComesAfterThePayment();
    void signalBeforeTheApplication_data();
    void signalBeforeTheApplication();
    void displayLossPaysEveryDebt_data();
    void displayLossPaysEveryDebt();
};

void TestWayOut::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestWayOut::everyEndPaysEachDebtOnce_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("heard");
    const QStringList all{"debt-1", "debt-2", "debt-3"};
    QTest::newRow("SIGTERM") << QByteArray() << int(SIGTERM) << 128 + SIGTERM << all;
    QTest::newRow("SIGINT") << QByteArray() << int(SIGINT) << 128 + SIGINT << all;
    QTest::newRow("SIGHUP") << QByteArray() << int(SIGHUP) << 128 + SIGHUP << all;
    // Paid by the work itself, then not again at the end.
    QTest::newRow("paid before SIGTERM") << QByteArray("pay") << int(SIGTERM) << 128 + SIGTERM
                                         << QStringList{"debt-2", "debt-1", "debt-3"};
    QTest::newRow("the program's own end") << QByteArray() << 0 << 3 << all;
    // The way out waits for the step under way, then refuses every later
    // one: what the steps sent ("late-I" aside) comes before the debts.
    QTest::newRow("step under way at SIGTERM") << QByteArray("step") << int(SIGTERM) << 128 + SIGTERM
                                               << QStringList{"step", "debt-1", "debt-2", "debt-3"};
}

void TestWayOut::everyEndPaysEachDebtOnce()
{
    QFETCH(QByteArray, before);
    QFETCH(int, signalNumber);
    QFETCH(int, status);
    QFETCH(QStringList, heard);

    EngineListener engine;
    QProcess probe;
    probe.start(QStringLiteral(QUILLON_UTILS_PROBE), {QStringLiteral("owe"), QStringLiteral("3")});
    QVERIFY(waitForLine(probe, "owing"));
    if (!before.isEmpty()) {
        probe.write(before + '\n');
        QVERIFY(waitForLine(probe, before == "step" ? "stepping" : "paid"));
    }
    if (signalNumber != 0)
        SignalProcess(probe.processId(), signalNumber);
    else
        probe.write("end\n");
    QVERIFY(probe.waitForFinished(15000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), status);
    QVERIFY(probe.readAllStandardError().contains("steps ended"));
    // The process ended only after the bus had every message: nothing more
    // comes once these are in.
    QTRY_VERIFY_WITH_TIMEOUT(engine.texts().contains(heard.last()), 5000);
    QTest::qWait(200);
    QStringList texts = engine.texts();
    const int lastLate = texts.lastIndexOf(QRegularExpression(QStringLiteral("^late-")));
    QVERIFY2(lastLate < texts.indexOf(QStringLiteral("debt-1")), qPrintable(texts.join(QLatin1Char(' '))));
    texts.erase(std::remove_if(texts.begin(), texts.end(),
                               [](const QString& text) { return text.startsWith(QLatin1String("late-")); }),
                texts.end());
    QCOMPARE(texts, heard);
}

// Started under nohup: a hang-up is no end, a SIGTERM still is.
void TestWayOut::signalIgnoredAtStartStaysIgnored()
{
    EngineListener engine;
    QProcess probe;
    // What the probe inherits across its exec; ours again right after.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &before);
    probe.start(QStringLiteral(QUILLON_UTILS_PROBE), {QStringLiteral("owe"), QStringLiteral("3")});
    const bool started = probe.waitForStarted(15000);
    ::sigaction(SIGHUP, &before, nullptr);
    QVERIFY(started);
    QVERIFY(waitForLine(probe, "owing"));
    SignalProcess(probe.processId(), SIGHUP);
    QVERIFY(!probe.waitForFinished(1000));
    QVERIFY(engine.texts().isEmpty());
    SignalProcess(probe.processId(), SIGTERM);
    QVERIFY(probe.waitForFinished(15000));
    QCOMPARE(probe.exitCode(), 128 + SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(engine.texts().size(), 3, 5000);
}

void TestWayOut::signalWhileTheWayOutWaits_data()
{
    // What the probe is told to do: "abandon" (it hears the signals and
    // abandons the step it waits for on one), "await" (nobody abandons it:
    // it ends by itself after 3 s).
    QTest::addColumn<QByteArray>("leave");
    QTest::addColumn<int>("signalNumber");
    // What the probe says of the step's end on standard error.
    QTest::addColumn<QByteArray>("stepEnd");
    QTest::newRow("SIGTERM, the step abandoned") << QByteArray("abandon") << int(SIGTERM)
                                                 << QByteArray("step abandoned");
    QTest::newRow("SIGINT, the step abandoned") << QByteArray("abandon") << int(SIGINT)
                                                << QByteArray("step abandoned");
    QTest::newRow("SIGHUP, the step ends by itself") << QByteArray("await") << int(SIGHUP)
                                                     << QByteArray("step ended by itself");
}

// The program leaves (status 3) and its way out waits for a step; a signal
// then is acted on as at any other time: the program hears it (and may
// abandon the step), the debts are paid, and the status is the signal's.
void TestWayOut::signalWhileTheWayOutWaits()
{
    QFETCH(QByteArray, leave);
    QFETCH(int, signalNumber);
    QFETCH(QByteArray, stepEnd);

    EngineListener engine;
    QProcess probe;
    probe.start(QStringLiteral(QUILLON_UTILS_PROBE), {QStringLiteral("owe"), QStringLiteral("3")});
    QVERIFY(waitForLine(probe, "owing"));
    probe.write(leave + '\n');
    QVERIFY(waitForLine(probe, "awaiting"));
    SignalProcess(probe.processId(), signalNumber);
    // Well before the abandoned step's own 60 s.
    QVERIFY(probe.waitForFinished(15000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 128 + signalNumber);
    const QByteArray err = probe.readAllStandardError();
    QVERIFY2(err.contains(stepEnd + "\nsteps ended\n"), err.constData());
    // Told only where it listens.
    QCOMPARE(err.contains(QByteArray("told ") + QByteArray::number(signalNumber) + '\n'), leave == "abandon");
    QTRY_COMPARE_WITH_TIMEOUT(engine.texts(), (QStringList{"debt-1", "debt-2", "debt-3"}), 5000);
}

// A step that another program completes for this one (an installation) is
// let end last: the engine has every debt while it runs, and a signal then
// changes the status, not the step.
void TestWayOut::finalStepComesAfterThePayment()
{
    EngineListener engine;
    QProcess probe;
    probe.start(QStringLiteral(QUILLON_UTILS_PROBE), {QStringLiteral("owe"), QStringLiteral("3")});
    QVERIFY(waitForLine(probe, "owing"));
    probe.write("final\n");
    QVERIFY(waitForLine(probe, "finishing"));
    QTRY_COMPARE_WITH_TIMEOUT(engine.texts(), (QStringList{"debt-1", "debt-2", "debt-3"}), 2000);
    QCOMPARE(probe.state(), QProcess::Running);
    SignalProcess(probe.processId(), SIGTERM);
    QVERIFY(probe.waitForFinished(15000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 128 + SIGTERM);
    const QByteArray err = probe.readAllStandardError();
    QVERIFY2(err.contains("steps ended\n") && err.indexOf("steps ended") < err.indexOf("final step ended"),
             err.constData());
}

void TestWayOut::signalBeforeTheApplication_data()
{
    // Sent in this order, 10 ms apart.
    QTest::addColumn<QList<int>>("endSignals");
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
    QTest::newRow("SIGHUP") << QList<int>{SIGHUP};
    QTest::newRow("SIGTERM then SIGINT") << QList<int>{SIGTERM, SIGINT};
    QTest::newRow("SIGINT then SIGTERM") << QList<int>{SIGINT, SIGTERM};
}

// A signal that comes before the program has made its application, and so
// before anything reads the way out's pipe, still decides how the program
// ends: it leaves with 0, and the status is the signal's, the first one's
// when more came.
void TestWayOut::signalBeforeTheApplication()
{
    QFETCH(QList<int>, endSignals);
    QProcess probe;
    probe.start(QStringLiteral(QUILLON_UTILS_PROBE), {QStringLiteral("early")});
    QVERIFY(waitForLine(probe, "caught"));
    for (int i = 0; i < endSignals.size(); ++i) {
        if (i > 0)
            QThread::msleep(10);
        SignalProcess(probe.processId(), endSignals.at(i));
    }
    probe.write("go\n");
    QVERIFY(probe.waitForFinished(15000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 128 + endSignals.first());
}

void TestWayOut::displayLossPaysEveryDebt_data()
{
    // Where Qt meets the broken connection: its event handling on the
    // loop's thread, or Xlib's I/O error handler on another.
    QTest::addColumn<QByteArray>("where");
    QTest::newRow("on the event loop's thread") << QByteArray("broke");
    QTest::newRow("on another thread") << QByteArray("broke-thread");
}

// The display goes: Qt warns and calls exit(1). The warning still reaches
// the program's message handler, and the program leaves the one way out
// instead, with the status that says the display is gone, every debt paid
// and its steps ended first.
void TestWayOut::displayLossPaysEveryDebt()
{
    QFETCH(QByteArray, where);
    EngineListener engine;
    QProcess probe;
    probe.start(QStringLiteral(QUILLON_UTILS_PROBE), {QStringLiteral("owe"), QStringLiteral("3")});
    QVERIFY(waitForLine(probe, "owing"));
    probe.write(where + '\n');
    QVERIFY(probe.waitForFinished(15000));
    const QByteArray err = probe.readAllStandardError();
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == WayOut::kDisplayLostStatus, err.constData());
    QVERIFY2(err.contains("The X11 connection broke") && err.contains("steps ended"), err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(engine.texts(), (QStringList{"debt-1", "debt-2", "debt-3"}), 5000);
}

QTEST_GUILESS_MAIN(TestWayOut)
#include "tst_wayout.moc"
