// Without a session bus no setting change could reach the input engine, so
// the settings tool refuses to run, after saying why in its message log.
#include "launchtoken.h"
#include "messagelog.h"
#include "programrun.h"
#include "serverini.h"
#include "testenv.h"

#include <QtTest>

class TestConfigToolsNoBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnv::requireIsolation();
        QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        QVERIFY(writeServerIniUnreachable());
    }

    void endsWithoutABus()
    {
        const QString program = TestEnv::program(QStringLiteral("quillon-config-tools"));
        const ProgramRun run = runProgram(program, {QString::fromLatin1(quillon::kLaunchToken)}, 30000);
        QVERIFY2(run.finishedNormally(), qPrintable(run.errorString));
        QCOMPARE(run.exitCode, 255);

        // The test build keeps the log in this test's own temporary directory.
        const QString log = QString::fromUtf8(TestEnv::readFile(MessageLog::Path()));
        QVERIFY2(log.contains(QLatin1String("Warning: File:")) &&
                     log.contains(QLatin1String("Cannot connect to the D-Bus session bus")),
                 qPrintable(log.right(2000)));
    }
};

QTEST_GUILESS_MAIN(TestConfigToolsNoBus)
#include "tst_configtoolsnobus.moc"
