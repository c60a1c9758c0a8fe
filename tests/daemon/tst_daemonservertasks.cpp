#include "fakeserver.h"
#include "signalprocess.h"
#include "testenv.h"
#include "workdir.h"

#include <QDate>
#include <QDBusConnection>
#include <QProcess>
#include <QJsonArray>
#include <QtTest>

#include <csignal>

// The staged daemon, pointed at the fake server, runs the first rounds of its
// server tasks as soon as it has started; what a killed round left is gone
// after the next start.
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

        Stop(daemon);
    }

    void killedRoundIsSweptAtNextStart()
    {
        // A professional library whose download never answers keeps the
        // task's round and the download, each with its run directory, open
        // until the kill.
        FakeServer server(FakeServer::devScenario());
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QJsonObject scenario = FakeServer::devScenario();
        scenario.insert(QStringLiteral("/taskapi/v1/dict/dictlist"),
                        FakeServer::json(QJsonArray{QJsonObject{{"fileName", "medical.uwl"},
                                                                {"viewName", "medical"},
                                                                {"downloadUrl", server.url("/files/medical.uwl")},
                                                                {"type", "profess"},
                                                                {"md5", "0123456789abcdef0123456789abcdef"},
                                                                {"autopublish", "true"}}}));
        scenario.insert(QStringLiteral("/files/medical.uwl"), FakeServer::silence());
        QVERIFY(server.setScenario(scenario));
        QVERIFY(server.writeServerIni());
        // A live round and download of the same kinds, in this process.
        WorkDir work;
        const QStringList prefixes{QStringLiteral("profess-"), QStringLiteral("profdl-")};
        QStringList live;
        for (const QString& prefix : prefixes) {
            live << work.createRunDir(prefix);
            QVERIFY2(!live.last().isEmpty(), qPrintable(work.errorString()));
        }

        QProcess daemon;
        daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        daemon.start(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList());
        QVERIFY(daemon.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests(QStringLiteral("/files/medical.uwl")).isEmpty(), 60000);
        QStringList killedRuns;
        for (int i = 0; i < prefixes.size(); ++i) {
            killedRuns << OtherRunDir(work, prefixes.at(i), live.at(i));
            QVERIFY2(!killedRuns.last().isEmpty(), qPrintable(prefixes.at(i)));
        }
        QCOMPARE(SignalProcess(daemon.processId(), SIGKILL), 0);
        QVERIFY(daemon.waitForFinished(10000));
        for (const QString& killedRun : qAsConst(killedRuns))
            QVERIFY2(QFileInfo(killedRun).isDir(), qPrintable(killedRun));

        QVERIFY(server.setScenario(FakeServer::devScenario()));
        daemon.start(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList());
        QVERIFY(daemon.waitForStarted(10000));
        for (const QString& killedRun : qAsConst(killedRuns))
            QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(killedRun), qPrintable(killedRun), 30000);
        Stop(daemon);
        for (const QString& own : qAsConst(live)) {
            QVERIFY2(QFileInfo(own).isDir(), qPrintable(own));
            QVERIFY(work.removeRunDir(own));
        }
    }

private:
    static void Stop(QProcess& daemon)
    {
        daemon.terminate();
        if (!daemon.waitForFinished(10000))
            daemon.kill();
        daemon.waitForFinished(10000);
    }

    // A run directory of the work directory made with `prefix`, other than `own`.
    static QString OtherRunDir(const WorkDir& work, const QString& prefix, const QString& own)
    {
        const QStringList names = QDir(work.path()).entryList({prefix + QLatin1Char('*')}, QDir::Dirs);
        for (const QString& name : names) {
            if (work.filePath(name) + QLatin1Char('/') != own)
                return work.filePath(name);
        }
        return QString();
    }
};

QTEST_GUILESS_MAIN(TestDaemonServerTasks)
#include "tst_daemonservertasks.moc"
