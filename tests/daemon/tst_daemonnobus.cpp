/*
 * Runs the daemon with DBUS_SESSION_BUS_ADDRESS on a socket nobody listens on and DISPLAY removed.
 * It checks that the daemon exits on its own with 255, prints the bus error, has already logged
 * its start line, and leaves no logs directory.
 */
#include "programrun.h"
#include "serverini.h"
#include "testenv.h"

#include <QProcessEnvironment>
#include <QtTest>

class TestDaemonNoBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::requireIsolation(); }

    void exitsWithoutSessionBus()
    {
        QVERIFY(writeServerIniUnreachable());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A bus address where nothing listens: no fallback can find a bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=%1/no-bus-here").arg(TestEnv::tmpDir()));
        env.remove(QStringLiteral("DISPLAY"));

        const ProgramRun run =
            runProgram(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList(), env, 30000);
        // Checked first, so the exit code compared next is one the program itself returned.
        QVERIFY2(run.finishedNormally(), qPrintable(run.errorString + QString::fromUtf8(run.err)));
        QCOMPARE(run.exitCode, 255);
        QVERIFY2(run.err.contains("Cannot connect to the D-Bus session bus."), run.err.constData());

        const QString log = QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("config_tools.log")));
        // The start line is written before the bus is tried, ending in CRLF.
        QVERIFY2(log.contains(QStringLiteral(" quillon-daemon-fcitx-start\r\n")), qPrintable(log));
        // Nothing of the daemon was built: no task log exists.
        QVERIFY(!QFileInfo::exists(TestEnv::configDir() + QStringLiteral("logs")));
    }
};

QTEST_GUILESS_MAIN(TestDaemonNoBus)
#include "tst_daemonnobus.moc"
