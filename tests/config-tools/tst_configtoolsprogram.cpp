// The staged program quillon-config-tools as its starters see it: the launch
// token, one running instance per user, and its message log.
#include "launchtoken.h"
#include "programrun.h"
#include "serverini.h"
#include "singleinstance.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

#include <signal.h>

namespace {

const char kLogPath[] = "/tmp/qiullon-log.txt";

QByteArray tokenWithOneCharacterChanged()
{
    QByteArray token(quillon::kLaunchToken);
    token[token.size() - 1] = token.at(token.size() - 1) == '1' ? '2' : '1';
    return token;
}

qint64 logSize()
{
    return QFileInfo(QString::fromLatin1(kLogPath)).size();
}

} // namespace

class TestConfigToolsProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refusesWithoutTheToken_data();
    void refusesWithoutTheToken();
    void secondInstanceEndsWhileTheFirstRuns();
    void secondInstanceEndsWhenTheFirstDoesNotAnswer();

private:
    bool waitUntilListening(int timeoutMs);

    QString m_program;
    QProcess m_first;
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
    if (m_first.state() != QProcess::NotRunning) {
        m_first.kill();
        m_first.waitForFinished(10000);
    }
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

bool TestConfigToolsProgram::waitUntilListening(int timeoutMs)
{
    // The same place the program uses; only looked at, never taken.
    const QString socketPath = SingleInstance(QStringLiteral("quillon-config-tools")).socketPath();
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_first.state() == QProcess::Running) {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(100);
    }
    return false;
}

void TestConfigToolsProgram::secondInstanceEndsWhileTheFirstRuns()
{
    const QString token = QString::fromLatin1(quillon::kLaunchToken);
    m_first.setProcessChannelMode(QProcess::ForwardedChannels);
    m_first.start(m_program, {token});
    QVERIFY(m_first.waitForStarted(10000));
    QVERIFY2(waitUntilListening(20000), "the first instance never listened");

    const qint64 logBefore = logSize();
    const ProgramRun second = runProgram(m_program, {token, QStringLiteral("update_page")}, 20000);
    QVERIFY2(second.finishedNormally(), qPrintable(second.errorString));
    QCOMPARE(second.exitCode, 0);
    QVERIFY(second.err.isEmpty());
    QVERIFY(logSize() >= logBefore);

    // The first one is unaffected and still answers.
    QTest::qWait(300);
    QCOMPARE(m_first.state(), QProcess::Running);
    QVERIFY(waitUntilListening(5000));
    const ProgramRun third = runProgram(m_program, {token}, 20000);
    QCOMPARE(third.exitCode, 0);
    QCOMPARE(m_first.state(), QProcess::Running);
}

// A first instance that does not answer in time (stopped here; busy in
// life) still holds the lock: the newcomer leaves as it does for one that
// answered, instead of opening a second window.
void TestConfigToolsProgram::secondInstanceEndsWhenTheFirstDoesNotAnswer()
{
    QCOMPARE(m_first.state(), QProcess::Running);
    const QString token = QString::fromLatin1(quillon::kLaunchToken);
    ::kill(pid_t(m_first.processId()), SIGSTOP);
    const ProgramRun second = runProgram(m_program, {token}, 60000);
    ::kill(pid_t(m_first.processId()), SIGCONT);
    QVERIFY2(second.finishedNormally(), qPrintable(second.errorString));
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.err.isEmpty(), second.err.constData());
    QCOMPARE(m_first.state(), QProcess::Running);
    QVERIFY(waitUntilListening(5000));
}

QTEST_GUILESS_MAIN(TestConfigToolsProgram)
#include "tst_configtoolsprogram.moc"
