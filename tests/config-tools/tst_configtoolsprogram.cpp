// The staged program quillon-config-tools as its starters see it: the launch
// token, one running instance per user, and its message log.
#include "drivenprogram.h"
#include "launchtoken.h"
#include "laterstart.h"
#include "messagelog.h"
#include "notafile.h"
#include "privatebus.h"
#include "programrun.h"
#include "serverini.h"
#include "signalprocess.h"
#include "silentbus.h"
#include "singleinstance.h"
#include "stopatpreload.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The start's own 5 s look at the bus and a start under load; a bus that
// holds the start holds it 25 s or for good.
constexpr int kStallingBusBoundMs = 20000;
// How long a start waits for the answer to its name request.
constexpr int kNameRequestWaitMs = 10000;
// How long a later start waits for the running settings tool to take its
// message, and what a start under load may take besides.
constexpr int kHandOverWaitMs = 5000;
constexpr int kStartSlackMs = 10000;
// A start, or its end after a signal, on a loaded machine.
constexpr int kStepMs = 60000;

QByteArray tokenWithOneCharacterChanged()
{
    QByteArray token(quillon::kLaunchToken);
    token[token.size() - 1] = token.at(token.size() - 1) == '1' ? '2' : '1';
    return token;
}

} // namespace

class TestConfigToolsProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refusesWithoutTheToken_data();
    void refusesWithoutTheToken();
    void laterStartLeaves_data();
    void laterStartLeaves();
    void endSignalDuringTheHandOver_data();
    void endSignalDuringTheHandOver();
    void busRestartKeepsOneWindow();
    void unusableLogKeepsTheWindow_data();
    void unusableLogKeepsTheWindow();
    void busMovedKeepsOneWindow();
    void stallingBusAfterRestartKeepsTheWindow_data();
    void stallingBusAfterRestartKeepsTheWindow();
    void squattedChannelKeepsOneWindow_data();
    void squattedChannelKeepsOneWindow();
    void stallingBusCountsAsNoBus_data();
    void stallingBusCountsAsNoBus();
    void stallingConnectionCountsAsNoBus_data();
    void stallingConnectionCountsAsNoBus();
    void stallingRejoinKeepsTheWindow_data();
    void stallingRejoinKeepsTheWindow();
    void laterStartWhereNoCallIsAnswered();
    void slowBusShowsTheWindow();
    void settingsFileNotAFileLeavesTheStartAlone_data();
    void settingsFileNotAFileLeavesTheStartAlone();

private:
    // A first settings tool, once it owns its instance name; null otherwise.
    std::unique_ptr<QProcess> startFirst();
    // A first settings tool on `bus`, once it owns its instance name there.
    bool startFirstOn(QProcess& first, const PrivateBus& bus);
    // Whether the window that owns the instance name on `bus` answers there.
    static bool windowAnswersOn(const PrivateBus& bus);
    // A later start in `env`: it leaves with 0, and the window logs its
    // message. Its pid goes to `pids`.
    void laterStartReachesTheWindow(const QProcessEnvironment& env, QList<qint64>* pids);

    QString m_program;
};

void TestConfigToolsProgram::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // The start-up version check must not leave this machine.
    QVERIFY(writeServerIniUnreachable());
    m_program = TestEnv::program(QStringLiteral("quillon-config-tools"));
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
}

void TestConfigToolsProgram::cleanupTestCase()
{
}

void TestConfigToolsProgram::refusesWithoutTheToken_data()
{
    QTest::addColumn<QStringList>("args");
    const QString token = QString::fromLatin1(quillon::kLaunchToken);
    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("one character off") << QStringList{QString::fromLatin1(tokenWithOneCharacterChanged())};
    QTest::newRow("letter case") << QStringList{token.toUpper()};
    QTest::newRow("page without token") << QStringList{QStringLiteral("login_page")};
}

void TestConfigToolsProgram::refusesWithoutTheToken()
{
    QFETCH(QStringList, args);
    const ProgramRun run = runProgram(m_program, args, 20000);
    QVERIFY2(run.finishedNormally(), qPrintable(run.errorString));
    QCOMPARE(run.exitCode, 255);
    QCOMPARE(run.err, QByteArray("Parameter error!\n"));
    QVERIFY(run.out.isEmpty());
}

std::unique_ptr<QProcess> TestConfigToolsProgram::startFirst()
{
    auto first = laterstart::StartFirst(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, 60000);
    if (!first)
        return nullptr;
    // The bus connection comes a moment before the name is claimed.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString name = SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
    QDeadlineTimer deadline(20000);
    while (bus->servicePid(name).value() != uint(first->processId())) {
        if (deadline.hasExpired()) {
            qWarning("the first settings tool does not own %s", qPrintable(name));
            laterstart::Stop(*first);
            return nullptr;
        }
        QTest::qWait(100);
    }
    return first;
}

void TestConfigToolsProgram::laterStartLeaves_data()
{
    laterstart::AddRows();
}

// One settings tool per user session, whatever the environment of a later
// start and whatever happened to files: the later start hands its message
// to the running one and leaves with 0, silently (also when the first does
// not answer: stopped here, busy in life), exactly one settings tool runs,
// and it hears every later start. After the first was killed, the next
// start runs.
void TestConfigToolsProgram::laterStartLeaves()
{
    QFETCH(QString, row);
    const QString token = QString::fromLatin1(quillon::kLaunchToken);
    auto first = startFirst();
    QVERIFY2(first, "the first settings tool did not come up");
    const laterstart::FirstInstance state = laterstart::FirstInstanceIn(row);
    if (state == laterstart::FirstInstance::Killed) {
        SignalProcess(first->processId(), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        first = startFirst();
        QVERIFY2(first, "no settings tool ran after the first was killed");
    }
    const QProcessEnvironment env = laterstart::EnvironmentFor(row);
    if (state == laterstart::FirstInstance::Stopped)
        SignalProcess(first->processId(), SIGSTOP);
    // One that keeps running is a second settings tool.
    const laterstart::Run later = laterstart::RunToEnd(m_program, {token, QStringLiteral("update_page")}, env, 60000);
    if (state == laterstart::FirstInstance::Stopped)
        SignalProcess(first->processId(), SIGCONT);
    QVERIFY2(later.ended, "the later start kept running: a second settings tool");
    QVERIFY2(!later.crashed, later.err.constData());
    QCOMPARE(later.exitCode, 0);
    QVERIFY2(later.err.isEmpty(), later.err.constData());

    QCOMPARE(laterstart::RunningInstances(m_program), QList<qint64>{first->processId()});
    QTRY_VERIFY2_WITH_TIMEOUT(laterstart::HeardFrom(TestEnv::readFile(MessageLog::Path()), later.pid),
                              "the running settings tool did not log the later start's message", 20000);
    QCOMPARE(first->state(), QProcess::Running);
    laterstart::Stop(*first);
}

void TestConfigToolsProgram::endSignalDuringTheHandOver_data()
{
    // Sent in this order, each once the one before was heard.
    QTest::addColumn<QList<int>>("endSignals");
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
    // Both wait in the way out's pipe until the hand-over is over.
    QTest::newRow("SIGTERM then SIGINT") << QList<int>{SIGTERM, SIGINT};
}

// A SIGTERM (a session that ends) to a start that waits for a first
// settings tool that does not answer (stopped) ends the start the one way
// out, with the status a shell reports for the signal (the first, when
// more came), and no later than the hand-over's own bound. The first stays
// the one settings tool.
void TestConfigToolsProgram::endSignalDuringTheHandOver()
{
    QFETCH(QList<int>, endSignals);
    auto first = startFirst();
    QVERIFY2(first, "the first settings tool did not come up");
    SignalProcess(first->processId(), SIGSTOP);
    // Held in its hand-over as it hands its message to the first, however
    // long the test takes to send its signals: the hand-over's own bound
    // cannot pass first.
    const QString hold = TestEnv::root() + QStringLiteral("/hand-over-hold");
    const QProcessEnvironment env = stopat::HoldingEnvironment(
        QStringLiteral("bus-call"), QStringLiteral("com.corvane.quillon.Instance.Message"), hold,
        QStringLiteral("quillon-config-tools"));
    const laterstart::Run later = laterstart::RunToEndSignalled(
        m_program, {QString::fromLatin1(quillon::kLaunchToken)}, env,
        [hold](qint64) { return stopat::IsHeld(hold); }, endSignals, 60000, [hold] { stopat::Release(hold); });
    SignalProcess(first->processId(), SIGCONT);
    QVERIFY2(later.signalled, "the start ended before the signal");
    QVERIFY2(later.ended, "the start runs on after the signal");
    QVERIFY2(!later.crashed, "the start ended by the signal's default action");
    QCOMPARE(later.exitCode, 128 + endSignals.first());
    qInfo("the start ended %lld ms after the signal", later.elapsedMs);
    QVERIFY2(later.elapsedMs < kHandOverWaitMs + kStartSlackMs, "the start outlived its hand-over's bound");
    QCOMPARE(laterstart::RunningInstances(m_program), QList<qint64>{first->processId()});
    laterstart::Stop(*first);
}

// The session bus restarts at the same address while the settings tool is
// open. The window stays, with whatever the user typed in it, and stays the
// only one: a start on the bus that came back reaches it and leaves, both
// when that start comes before the window has even noticed the loss (held
// here: the window is stopped, as a busy one would be, from before the bus
// goes until the start has ended) and after the window is back on the bus.
void TestConfigToolsProgram::busRestartKeepsOneWindow()
{
    const QString token = QString::fromLatin1(quillon::kLaunchToken);
    const QString name = SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
    PrivateBus bus(TestEnv::root() + QStringLiteral("/restart-bus"));
    QVERIFY(bus.start());
    QProcess first;
    QVERIFY2(startFirstOn(first, bus), "the first settings tool did not come up");

    SignalProcess(first.processId(), SIGSTOP);
    bus.kill();
    QVERIFY(bus.start());
    QList<qint64> pids{first.processId()};
    for (const bool early : {true, false}) {
        if (!early)
            QTRY_COMPARE_WITH_TIMEOUT(bus.ownerOf(name), first.processId(), 30000);
        const laterstart::Run later = laterstart::RunToEnd(m_program, {token}, bus.environment(), 60000);
        if (early)
            SignalProcess(first.processId(), SIGCONT);
        pids << later.pid;
        QVERIFY2(later.ended, "the start on the bus that came back kept running: a second settings tool");
        QVERIFY2(!later.crashed, later.err.constData());
        QCOMPARE(later.exitCode, 0);
        QTRY_VERIFY2_WITH_TIMEOUT(laterstart::HeardFrom(TestEnv::readFile(MessageLog::Path()), later.pid),
                                  "the settings tool did not log the later start's message", 20000);
    }
    QCOMPARE(bus.ownerOf(name), first.processId());
    QCOMPARE(laterstart::RunningAmong(pids), QList<qint64>{first.processId()});
    const QByteArray lost = QStringLiteral("single instance: the session bus is gone (pid %1)")
                                .arg(first.processId())
                                .toUtf8();
    QVERIFY(TestEnv::readFile(MessageLog::Path()).contains(lost));
    laterstart::Stop(first);
}

void TestConfigToolsProgram::unusableLogKeepsTheWindow_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("a directory") << "directory";
    QTest::newRow("a link to another file") << "link";
    QTest::newRow("a file of another user") << "other user";
}

// Something the tool cannot use stands at its log's path (left by another
// user, or planted): the tool neither hangs nor leaves, its window stays the
// only one and hears later starts, and what stands there is left as it was.
void TestConfigToolsProgram::unusableLogKeepsTheWindow()
{
    QFETCH(QString, planted);
    const QString log = MessageLog::Path();
    const QString target = TestEnv::root() + QStringLiteral("/elsewhere.txt");
    const QByteArray content("not the tool's\n");
    const auto clear = qScopeGuard([&] {
        QFile::remove(log);
        QDir().rmdir(log);
        QFile::remove(target);
    });
    QFile::remove(log);  // the earlier tests' lines
    if (planted == "directory") {
        QVERIFY(QDir().mkpath(log));
    } else if (planted == "link") {
        QVERIFY(TestEnv::writeFile(target, content));
        QVERIFY(QFile::link(target, log));
    } else {
        if (::geteuid() != 0)
            QSKIP("only the superuser can leave a file of another user here");
        QVERIFY(TestEnv::writeFile(log, content));
        QVERIFY(::chmod(QFile::encodeName(log).constData(), 0600) == 0);
        QVERIFY(::chown(QFile::encodeName(log).constData(), 65534, 65534) == 0);
    }

    auto first = startFirst();
    QVERIFY2(first, "the settings tool did not come up beside an unusable log");
    const laterstart::Run later = laterstart::RunToEnd(m_program, {QString::fromLatin1(quillon::kLaunchToken)},
                                                       QProcessEnvironment::systemEnvironment(), 60000);
    QVERIFY2(later.ended, "the later start kept running: a second settings tool");
    QVERIFY2(!later.crashed, later.err.constData());
    QCOMPARE(later.exitCode, 0);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(laterstart::RunningInstances(m_program), QList<qint64>{first->processId()});
    laterstart::Stop(*first);

    if (planted == "directory")
        QVERIFY(QFileInfo(log).isDir() && QDir(log).isEmpty());
    else
        QCOMPARE(TestEnv::readFile(planted == "link" ? target : log), content);
}

void TestConfigToolsProgram::stallingBusCountsAsNoBus_data()
{
    SilentBus::AddModeRows();
}

bool TestConfigToolsProgram::startFirstOn(QProcess& first, const PrivateBus& bus)
{
    first.setProcessEnvironment(bus.environment());
    first.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)});
    if (!first.waitForStarted(30000))
        return false;
    const QString name = SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
    QDeadlineTimer deadline(60000);
    while (bus.ownerOf(name) != first.processId()) {
        if (deadline.hasExpired() || first.state() != QProcess::Running)
            return false;
        QTest::qWait(100);
    }
    // The name comes before the rest of the start (the tool's own check of
    // the bus among it), which a bus that goes right now would end.
    return windowAnswersOn(bus);
}

// The window is up once its event loop answers.
bool TestConfigToolsProgram::windowAnswersOn(const PrivateBus& bus)
{
    const QString name = SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
    QDBusMessage ask = QDBusMessage::createMethodCall(name, QStringLiteral("/com/corvane/quillon/Instance"),
                                                      QStringLiteral("com.corvane.quillon.Instance"),
                                                      QStringLiteral("Message"));
    ask << QStringLiteral("are you up") << qlonglong(QCoreApplication::applicationPid());
    return bus.connection().call(ask, QDBus::Block, 60000).type() == QDBusMessage::ReplyMessage;
}

void TestConfigToolsProgram::laterStartReachesTheWindow(const QProcessEnvironment& env, QList<qint64>* pids)
{
    const laterstart::Run later =
        laterstart::RunToEnd(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, env, 60000);
    *pids << later.pid;
    QVERIFY2(later.ended, "the later start kept running: a second settings tool");
    QVERIFY2(!later.crashed, later.err.constData());
    QCOMPARE(later.exitCode, 0);
    QTRY_VERIFY2_WITH_TIMEOUT(laterstart::HeardFrom(TestEnv::readFile(MessageLog::Path()), later.pid),
                              "the settings tool did not log the later start's message", 20000);
}

// The session bus comes back at another address (as a new dbus-launch
// gives). A start there finds the window (keyed to the user and the display,
// not to the bus) and leaves; the window moves to the new bus, where the
// next start finds it by its name.
void TestConfigToolsProgram::busMovedKeepsOneWindow()
{
    const QString name = SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
    PrivateBus oldBus(TestEnv::root() + QStringLiteral("/moved-old-bus"));
    QVERIFY(oldBus.start());
    QProcess first;
    QVERIFY2(startFirstOn(first, oldBus), "the first settings tool did not come up");
    QList<qint64> pids{first.processId()};
    oldBus.kill();

    PrivateBus newBus(TestEnv::root() + QStringLiteral("/moved-new-bus"));
    QVERIFY(newBus.start());
    laterStartReachesTheWindow(newBus.environment(), &pids);
    if (QTest::currentTestFailed())
        return laterstart::Stop(first);
    QTRY_COMPARE_WITH_TIMEOUT(newBus.ownerOf(name), first.processId(), 30000);
    laterStartReachesTheWindow(newBus.environment(), &pids);
    QCOMPARE(laterstart::RunningAmong(pids), QList<qint64>{first.processId()});
    laterstart::Stop(first);
}

void TestConfigToolsProgram::stallingBusAfterRestartKeepsTheWindow_data()
{
    SilentBus::AddModeRows();
}

// The bus goes, and at its place something takes connections that stalls
// in the greeting or never says a word. The window stays (it looks for its
// bus there off its GUI thread, and nothing ends it), later starts there
// (which count such a bus as none) reach it, and once a real bus is back at
// the place the window is on it again.
void TestConfigToolsProgram::stallingBusAfterRestartKeepsTheWindow()
{
    QFETCH(int, mode);
    const QString name = SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
    const QString place = TestEnv::root() + QStringLiteral("/stalling-place");
    auto bus = std::make_unique<PrivateBus>(place);
    QVERIFY(bus->start());
    const QProcessEnvironment env = bus->environment();
    QProcess first;
    QVERIFY2(startFirstOn(first, *bus), "the first settings tool did not come up");
    QList<qint64> pids{first.processId()};
    bus.reset();
    {
        SilentBus stalling(place, SilentBus::Mode(mode));
        QVERIFY(stalling.isListening());
        laterStartReachesTheWindow(env, &pids);
        laterStartReachesTheWindow(env, &pids);
    }
    PrivateBus back(place);
    QVERIFY(back.start());
    QTRY_COMPARE_WITH_TIMEOUT(back.ownerOf(name), first.processId(), 30000);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(laterstart::RunningAmong(pids), QList<qint64>{first.processId()});
    laterstart::Stop(first);
}

void TestConfigToolsProgram::squattedChannelKeepsOneWindow_data()
{
    laterstart::AddSquatRows();
}

// Another local user binds the window's channel first (the socket file:
// refused, the directory is this user's; or its twin in the abstract
// namespace) and fills its queue or holds it open. The settings tool opens
// all the same, once; a later start reaches it, before and after a restart
// of the bus.
void TestConfigToolsProgram::squattedChannelKeepsOneWindow()
{
    QFETCH(bool, abstract);
    QFETCH(QString, queue);
    if (::geteuid() != 0)
        QSKIP("needs the superuser to listen as another user");
    const QString channel = SingleInstance::DisplayChannelPath(QStringLiteral("quillon-config-tools"));
    QProcess squatter;
    squatter.start(QStringLiteral(QUILLON_UTILS_PROBE),
                   {QStringLiteral("squat"), abstract ? QLatin1Char('@') + channel : channel, QStringLiteral("65534"),
                    queue});
    QVERIFY(squatter.waitForStarted(10000));
    QVERIFY(squatter.waitForReadyRead(10000));
    QCOMPARE(squatter.readLine().trimmed(),
             abstract ? QByteArray("squatting") : QByteArray("cannot squat: Permission denied"));

    PrivateBus bus(TestEnv::root() + QStringLiteral("/squatted-bus"));
    QVERIFY(bus.start());
    QProcess first;
    QVERIFY2(startFirstOn(first, bus), "the settings tool did not open");
    QList<qint64> pids{first.processId()};
    laterStartReachesTheWindow(bus.environment(), &pids);
    bus.kill();
    QVERIFY(bus.start());
    laterStartReachesTheWindow(bus.environment(), &pids);
    QTRY_COMPARE_WITH_TIMEOUT(bus.ownerOf(SingleInstance::BusName(QStringLiteral("quillon-config-tools"))),
                              first.processId(), 30000);
    QCOMPARE(laterstart::RunningAmong(pids), QList<qint64>{first.processId()});
    laterstart::Stop(first);
    squatter.kill();
    squatter.waitForFinished(10000);
}

// A bus that takes the connection and stops answering anywhere in its
// greeting is no bus: the start gives it up within its bound and ends as
// without a bus. Left to the bus library, it would hold the start for good,
// or 25 s for a bus that never answers Hello.
void TestConfigToolsProgram::stallingBusCountsAsNoBus()
{
    QFETCH(int, mode);
    SilentBus stalling(TestEnv::root() + QStringLiteral("/stalling-bus"), SilentBus::Mode(mode));
    QVERIFY(stalling.isListening());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), stalling.address());
    const laterstart::Run run = laterstart::RunToEnd(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, env,
                                                     kStallingBusBoundMs);
    QVERIFY2(run.ended, "the start waits for a bus that stopped answering");
    QVERIFY2(!run.crashed, run.err.constData());
    QCOMPARE(run.exitCode, 255);
}

void TestConfigToolsProgram::stallingConnectionCountsAsNoBus_data()
{
    SilentBus::AddStallingConnectionRows();
}

// The look at the bus passes (or cannot be finished, over tcp) and the
// connection the start makes itself then stalls. The start gives that up
// within its bound too and ends as without a bus; left to the bus library
// it would wait for good, or 25 s and end. A start on the working bus
// afterwards is the one settings tool.
void TestConfigToolsProgram::stallingConnectionCountsAsNoBus()
{
    QFETCH(QString, row);
    PrivateBus real(TestEnv::root() + QStringLiteral("/stall-real-bus"));
    QVERIFY(real.start());
    const laterstart::Run run = laterstart::RunOnStallingBus(m_program, {QString::fromLatin1(quillon::kLaunchToken)},
                                                             row, real.address(), kStallingBusBoundMs);
    QVERIFY2(run.ended, "the start waits for a connection that stalled");
    QVERIFY2(!run.crashed, run.err.constData());
    QCOMPARE(run.exitCode, 255);

    QProcess first;
    QVERIFY2(startFirstOn(first, real), "the settings tool did not open on the working bus");
    QCOMPARE(laterstart::RunningAmong({run.pid, first.processId()}), QList<qint64>{first.processId()});
    laterstart::Stop(first);
}

void TestConfigToolsProgram::stallingRejoinKeepsTheWindow_data()
{
    QTest::addColumn<int>("mode");
    for (SilentBus::Mode mode : SilentBus::ForwardingModes())
        QTest::newRow(SilentBus::name(mode)) << int(mode);
}

// The window's bus goes, and at its place comes something that lets the
// window's look through to a working bus and stalls the connection after
// it (silent, no answer to Hello, its queue full) or never answers a call
// on it. A start on a new bus hands its address over while the attempt
// hangs. The window gives the attempt up within its bound, whatever state
// its socket is in, and nothing ends it (the bus library aborts on a
// connection dropped open); the next attempt takes the one window back to
// the new bus within 30 s.
void TestConfigToolsProgram::stallingRejoinKeepsTheWindow()
{
    QFETCH(int, mode);
    const QString name = SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
    const QString place = TestEnv::root() + QStringLiteral("/rejoin-place");
    auto bus = std::make_unique<PrivateBus>(place);
    QVERIFY(bus->start());
    QProcess first;
    QVERIFY2(startFirstOn(first, *bus), "the first settings tool did not come up");
    QList<qint64> pids{first.processId()};
    bus.reset();

    PrivateBus lookedAt(TestEnv::root() + QStringLiteral("/rejoin-looked-at-bus"));
    QVERIFY(lookedAt.start());
    SilentBus stalling(place, SilentBus::Mode(mode), lookedAt.address().mid(int(qstrlen("unix:path="))));
    QVERIFY(stalling.isListening());
    // The look went through and the window's own connection hangs there.
    QTRY_VERIFY_WITH_TIMEOUT(stalling.isHolding(first.processId()), 30000);

    // A start on a new bus meanwhile hands over its address.
    PrivateBus fresh(TestEnv::root() + QStringLiteral("/rejoin-new-bus"));
    QVERIFY(fresh.start());
    laterStartReachesTheWindow(fresh.environment(), &pids);
    if (QTest::currentTestFailed())
        return laterstart::Stop(first);
    QElapsedTimer back;
    back.start();
    QTRY_COMPARE_WITH_TIMEOUT(fresh.ownerOf(name), first.processId(), 30000);
    qInfo("%s: the window is back on the new bus %lld ms after the later start ended",
          SilentBus::name(SilentBus::Mode(mode)), back.elapsed());
    const QByteArray givenUp = SilentBus::Mode(mode) == SilentBus::Mode::NeverAnswersCalls
        ? QByteArray("got no answer within")
        : QByteArray("the connection did not complete within");
    QVERIFY(TestEnv::readFile(MessageLog::Path()).contains(givenUp));
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(laterstart::RunningAmong(pids), QList<qint64>{first.processId()});
    laterstart::Stop(first);
}

// A bus that completes the greeting and never answers a call stands
// between a later start and the running window's bus. The later start
// gives that bus up at its first unanswered call, within the call's bound
// (Qt's own is 25 s), hands its message to the window on its display's
// channel and leaves with 0: one window.
void TestConfigToolsProgram::laterStartWhereNoCallIsAnswered()
{
    PrivateBus real(TestEnv::root() + QStringLiteral("/unanswered-real-bus"));
    QVERIFY(real.start());
    QProcess first;
    QVERIFY2(startFirstOn(first, real), "the first settings tool did not come up");
    const laterstart::Run later = laterstart::RunOnStallingBus(
        m_program, {QString::fromLatin1(quillon::kLaunchToken)}, SilentBus::RowFor(SilentBus::Mode::NeverAnswersCalls),
        real.address(), kStallingBusBoundMs);
    QVERIFY2(later.ended, "the later start waits for calls nobody answers");
    QVERIFY2(!later.crashed, later.err.constData());
    QCOMPARE(later.exitCode, 0);
    QTRY_VERIFY2_WITH_TIMEOUT(laterstart::HeardFrom(TestEnv::readFile(MessageLog::Path()), later.pid),
                              "the settings tool did not log the later start's message", 20000);
    QCOMPARE(real.ownerOf(SingleInstance::BusName(QStringLiteral("quillon-config-tools"))), first.processId());
    QCOMPARE(laterstart::RunningAmong({first.processId(), later.pid}), QList<qint64>{first.processId()});
    laterstart::Stop(first);
}

// A bus on a loaded machine answers the start's name request just inside
// the time the start waits for it. It is slow, not gone: the start takes
// the answer, owns its name and shows its window.
void TestConfigToolsProgram::slowBusShowsTheWindow()
{
    const QString name = SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
    PrivateBus real(TestEnv::root() + QStringLiteral("/slow-real-bus"));
    QVERIFY(real.start());
    SilentBus late(TestEnv::root() + QStringLiteral("/slow-fake-bus"), SilentBus::Mode::AnswersLate,
                   real.address().mid(int(qstrlen("unix:path="))), kNameRequestWaitMs - 300);
    QVERIFY(late.isListening());
    QProcessEnvironment env = real.environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), late.address());
    // What this start logs comes after what is there now.
    const int logged = TestEnv::readFile(MessageLog::Path()).size();
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)});
    QVERIFY(tool.waitForStarted(30000));
    const auto stop = qScopeGuard([&tool] { laterstart::Stop(tool); });
    // The fake bus carries the tool's connection: the real bus sees this
    // process as the owner.
    QDeadlineTimer deadline(60000);
    while (real.ownerOf(name) != qint64(::getpid()) && !deadline.hasExpired() && tool.state() == QProcess::Running)
        QTest::qWait(100);
    QVERIFY2(real.ownerOf(name) == qint64(::getpid()), TestEnv::readFile(MessageLog::Path()).mid(logged).constData());
    QVERIFY2(windowAnswersOn(real), "the window does not answer");
    QCOMPARE(tool.state(), QProcess::Running);
    const QByteArray seen = TestEnv::readFile(MessageLog::Path()).mid(logged);
    QVERIFY2(seen.contains("it is slow, not gone"), seen.constData());
    QVERIFY2(!seen.contains("counts as not working"), seen.constData());
}

void TestConfigToolsProgram::settingsFileNotAFileLeavesTheStartAlone_data()
{
    // Relative to the configuration directory; "../" is the config home.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    // Whether 应用 saves into that file (and so must say why it cannot).
    QTest::addColumn<bool>("applied");
    for (const char* kind : {"FIFO", "socket", "device"})
        QTest::addRow("config.ini: a %s", kind) << "config.ini" << QString::fromLatin1(kind) << true;
    QTest::newRow("a login's config.ini: a FIFO") << "alice/config.ini" << "FIFO" << true;
    QTest::newRow("server.ini: a FIFO") << "server.ini" << "FIFO" << false;
    QTest::newRow("the scheme list: a FIFO") << "SpFileSchemeList.ini" << "FIFO" << false;
    QTest::newRow("new_version_info.ini: a FIFO") << "new_version_info.ini" << "FIFO" << false;
    QTest::newRow("fcitx's config: a FIFO") << "../fcitx/config" << "FIFO" << false;
}

// Something that is no regular file stands in the place of a file the tool
// reads at its start (a FIFO nobody writes into, a socket, a device that
// never ends): the window comes up as with the file missing, 应用 says why
// it cannot save into it (and saves the rest), SIGTERM ends the tool the
// usual way with 128 + 15, and what stands there is left as it was.
void TestConfigToolsProgram::settingsFileNotAFileLeavesTheStartAlone()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(bool, applied);
    const notafile::InConfigDir standing(file, kind);
    QVERIFY(standing.made());
    const QString path = standing.path();

    DrivenProgram tool;
    QVERIFY(tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}));
    QVERIFY2(tool.waitUntilShown("apply_button", kStepMs), qPrintable(tool.seen()));
    if (applied) {
        // A notice is modal: the click returns once it has been read.
        QVERIFY2(!tool.command("click apply_button", "clicking").isEmpty(), qPrintable(tool.seen()));
        QString notice;
        QVERIFY2(QTest::qWaitFor([&] { return !(notice = tool.text("content_label", 5000)).isEmpty(); }, kStepMs),
                 qPrintable(tool.seen()));
        QCOMPARE(notice, QStringLiteral("设置保存失败！\n“%1”已被其他东西占用，不是普通文件").arg(path));
        QVERIFY2(!tool.command("click ok_push_button", "clicked").isEmpty(), qPrintable(tool.seen()));
    } else {
        QVERIFY2(!tool.command("click apply_button", "clicked").isEmpty(), qPrintable(tool.seen()));
        QVERIFY(TestEnv::readConfigFile(QStringLiteral("config.ini")).contains("[basic]"));
    }
    QCOMPARE(SignalProcess(tool.pid(), SIGTERM), 0);
    QVERIFY2(tool.process().waitForFinished(kStepMs), "SIGTERM does not end the tool");
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.process().exitCode(), 128 + SIGTERM);
    QCOMPARE(notafile::What(path), kind);
}

QTEST_GUILESS_MAIN(TestConfigToolsProgram)
#include "tst_configtoolsprogram.moc"
