#include "fakeserver.h"
#include "testenv.h"

#include <QDate>
#include <QDBusConnection>
#include <QProcess>
#include <QtTest>

// The staged daemon, pointed at the fake server, runs the first rounds of its
// server tasks as soon as it has started.
class TestDaemonServerTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnv::requireIsolation();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void firstRoundsReachTheServer()
    {
        QJsonObject scenario = FakeServer::devScenario();
        FakeServer server(scenario);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QVERIFY(server.writeServerIni());
        // Something typed today, so the statistics task has a count to report.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
        QStringList fields{QStringLiteral("42")};
        while (fields.size() < 25)
            fields << QStringLiteral("0");
        QVERIFY(TestEnv::writeFile(TestEnv::configHome() + QStringLiteral("/quillon/quillon-stats-default"),
                                   "[InputInfo]\n" + today.toUtf8() + '=' + fields.join('#').toUtf8() + '\n'));

        QProcess daemon;
        daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        daemon.start(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList());
        QVERIFY(daemon.waitForStarted(10000));

        QTRY_VERIFY_WITH_TIMEOUT(!server.requests(QStringLiteral("/taskapi/v1/update")).isEmpty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests(QStringLiteral("/taskapi/v1/stat/notifyinputcount")).isEmpty(), 60000);
        QCOMPARE(server.requests(QStringLiteral("/taskapi/v1/stat/notifyinputcount")).first().query("inputcount"),
                 QStringLiteral("42"));
        // The probe walked the installed list and wrote the day down.
        QTRY_VERIFY_WITH_TIMEOUT(TestEnv::readConfigFile(QStringLiteral("server.ini")).contains("lastchecktime="), 60000);
        for (const char* log : {"quillon-statstask-log", "quillon-updatetask-log", "quillon-bakchecktask-log"})
            QVERIFY2(QFileInfo::exists(TestEnv::configDir() + QStringLiteral("logs/") + QLatin1String(log)), log);

        daemon.terminate();
        if (!daemon.waitForFinished(10000))
            daemon.kill();
        daemon.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(TestDaemonServerTasks)
#include "tst_daemonservertasks.moc"
