// Without a session bus no setting change could reach the input engine, so
// the settings tool refuses to run, after saying why in its message log.
#include "launchtoken.h"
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
        QFile log(QStringLiteral("/tmp/qiullon-log.txt"));
        const qint64 before = log.size();

        const ProgramRun run = runProgram(program, {QString::fromLatin1(quillon::kLaunchToken)}, 30000);
        QVERIFY2(run.finishedNormally(), qPrintable(run.errorString));
        QCOMPARE(run.exitCode, 255);

        // Other programs may write the same log meanwhile; the warning is
        // somewhere after where it ended before.
        if (!log.open(QIODevice::ReadOnly))
            QSKIP("the message log belongs to somebody else on this machine");
        QVERIFY(log.seek(qMin(before, log.size())));
        const QString tail = QString::fromUtf8(log.readAll());
        QVERIFY2(tail.contains(QLatin1String("Warning: File:")) &&
                     tail.contains(QLatin1String("Cannot connect to the D-Bus session bus")),
                 qPrintable(tail.right(2000)));
    }
};

QTEST_GUILESS_MAIN(TestConfigToolsNoBus)
#include "tst_configtoolsnobus.moc"
