// The staged program quillon-config-tools as its starters see it: the launch
// token, one running instance per user, and its message log.
#include "launchtoken.h"
#include "laterstart.h"
#include "privatebus.h"
#include "programrun.h"
#include "serverini.h"
#include "silentbus.h"
#include "singleinstance.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QtTest>

#include <memory>

#include <signal.h>

namespace {

const char kLogPath[] = "/tmp/qiullon-log.txt";

// The start's own 5 s look at the bus and a start under load; a bus that
// holds the start holds it 25 s or for good.
constexpr int kStallingBusBoundMs = 20000;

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
    void busRestartKeepsOneWindow();
    void stallingBusCountsAsNoBus_data();
    void stallingBusCountsAsNoBus();

private:
    // A first settings tool, once it owns its instance name; null otherwise.
    std::unique_ptr<QProcess> startFirst();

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
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        first = startFirst();
        QVERIFY2(first, "no settings tool ran after the first was killed");
    }
    const QProcessEnvironment env = laterstart::EnvironmentFor(row);
    if (state == laterstart::FirstInstance::Stopped)
        ::kill(pid_t(first->processId()), SIGSTOP);
    // One that keeps running is a second settings tool.
    const laterstart::Run later = laterstart::RunToEnd(m_program, {token, QStringLiteral("update_page")}, env, 60000);
    if (state == laterstart::FirstInstance::Stopped)
        ::kill(pid_t(first->processId()), SIGCONT);
    QVERIFY2(later.ended, "the later start kept running: a second settings tool");
    QVERIFY2(!later.crashed, later.err.constData());
    QCOMPARE(later.exitCode, 0);
    QVERIFY2(later.err.isEmpty(), later.err.constData());

    QCOMPARE(laterstart::RunningInstances(m_program), QList<qint64>{first->processId()});
    QTRY_VERIFY2_WITH_TIMEOUT(laterstart::HeardFrom(TestEnv::readFile(QString::fromLatin1(kLogPath)), later.pid),
                              "the running settings tool did not log the later start's message", 20000);
    QCOMPARE(first->state(), QProcess::Running);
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
    first.setProcessEnvironment(bus.environment());
    first.start(m_program, {token});
    QVERIFY(first.waitForStarted(30000));
    QTRY_COMPARE_WITH_TIMEOUT(bus.ownerOf(name), first.processId(), 60000);

    ::kill(pid_t(first.processId()), SIGSTOP);
    bus.kill();
    QVERIFY(bus.start());
    QList<qint64> pids{first.processId()};
    for (const bool early : {true, false}) {
        if (!early)
            QTRY_COMPARE_WITH_TIMEOUT(bus.ownerOf(name), first.processId(), 30000);
        const laterstart::Run later = laterstart::RunToEnd(m_program, {token}, bus.environment(), 60000);
        if (early)
            ::kill(pid_t(first.processId()), SIGCONT);
        pids << later.pid;
        QVERIFY2(later.ended, "the start on the bus that came back kept running: a second settings tool");
        QVERIFY2(!later.crashed, later.err.constData());
        QCOMPARE(later.exitCode, 0);
        QTRY_VERIFY2_WITH_TIMEOUT(laterstart::HeardFrom(TestEnv::readFile(QString::fromLatin1(kLogPath)), later.pid),
                                  "the settings tool did not log the later start's message", 20000);
    }
    QCOMPARE(bus.ownerOf(name), first.processId());
    QCOMPARE(laterstart::RunningAmong(pids), QList<qint64>{first.processId()});
    const QByteArray lost = QStringLiteral("single instance: the session bus is gone (pid %1)")
                                .arg(first.processId())
                                .toUtf8();
    QVERIFY(TestEnv::readFile(QString::fromLatin1(kLogPath)).contains(lost));
    laterstart::Stop(first);
}

void TestConfigToolsProgram::stallingBusCountsAsNoBus_data()
{
    SilentBus::AddModeRows();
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

QTEST_GUILESS_MAIN(TestConfigToolsProgram)
#include "tst_configtoolsprogram.moc"
