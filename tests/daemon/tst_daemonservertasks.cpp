/*
 * Runs the staged daemon against a fake server and checks what its first task rounds do, judged by
 * the requests the server records and the files the daemon leaves under the test's config
 * directory. Each test builds a scenario and writes server.ini so the daemon finds the server. It
 * then starts the daemon with QProcess and polls until the expected request, log line or directory
 * appears, and ends it with Stop. For the autopublish test, RunOneRound gives one full start per
 * call, and Selection reads config.ini back through a fresh copy each time.
 */
#include "fakeserver.h"
#include "forkedholder.h"
#include "signalprocess.h"
#include "testenv.h"
#include "uwlfixture.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDBusConnection>
#include <QProcess>
#include <QJsonArray>
#include <QSettings>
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
        // The first of the 25 '#'-joined fields is the count the server must receive: the check
        // below expects inputcount=42 for today's key.
        QStringList fields{QStringLiteral("42")};
        while (fields.size() < 25)
            fields << QStringLiteral("0");
        QVERIFY(TestEnv::writeFile(TestEnv::configHome() + QStringLiteral("/quillon/quillon-stats-default"),
                                   "[InputInfo]\n" + today.toUtf8() + '=' + fields.join('#').toUtf8() + '\n'));

        QProcess daemon;
        // Forwarded channels let the daemon's output show in the test log without the test having
        // to read it.
        daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        daemon.start(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList());
        QVERIFY(daemon.waitForStarted(10000));

        // Each QTRY macro keeps the event loop running while it polls, so the fake server can
        // answer the daemon during the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests(QStringLiteral("/taskapi/v1/update")).isEmpty(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests(QStringLiteral("/taskapi/v1/stat/notifyinputcount")).isEmpty(), 60000);
        // Only the first report is compared; later rounds may send more.
        QCOMPARE(server.requests(QStringLiteral("/taskapi/v1/stat/notifyinputcount")).first().query("inputcount"),
                 QStringLiteral("42"));
        // The probe walked the installed list and wrote the day down.
        QTRY_VERIFY_WITH_TIMEOUT(TestEnv::readConfigFile(QStringLiteral("server.ini")).contains("lastchecktime="), 60000);
        for (const char* log : {"quillon-statstask-log", "quillon-updatetask-log", "quillon-bakchecktask-log"})
            QVERIFY2(QFileInfo::exists(TestEnv::configDir() + QStringLiteral("logs/") + QLatin1String(log)), log);

        // Stop ends the daemon so the next test starts its own instance on the same bus and
        // config.
        Stop(daemon);
    }

    void killedRoundIsSweptAtNextStart()
    {
        // A professional library whose download never answers keeps the
        // task's round and the download, each with its run directory, open
        // until the kill.
        FakeServer server(FakeServer::devScenario());
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        // The server is started first because the dictlist entry must name its own URL; the
        // scenario is swapped in afterwards with setScenario.
        QJsonObject scenario = FakeServer::devScenario();
        scenario.insert(QStringLiteral("/taskapi/v1/dict/dictlist"),
                        FakeServer::json(QJsonArray{QJsonObject{{"fileName", "medical.uwl"},
                                                                {"viewName", "medical"},
                                                                {"downloadUrl", server.url("/files/medical.uwl")},
                                                                {"type", "profess"},
                                                                {"md5", "0123456789abcdef0123456789abcdef"},
                                                                {"autopublish", "true"}}}));
        // The file is never answered, so the daemon's download and its round stay open until the
        // kill.
        scenario.insert(QStringLiteral("/files/medical.uwl"), FakeServer::silence());
        QVERIFY(server.setScenario(scenario));
        QVERIFY(server.writeServerIni());
        // A live round and download of the same kinds, in this process.
        WorkDir work;
        // The test creates its own live run directory for each prefix. These must survive the
        // sweep, which proves the sweep tells live directories from dead ones.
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
        // Once the file is requested, the daemon has its own run directories beside the test's.
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests(QStringLiteral("/files/medical.uwl")).isEmpty(), 60000);
        QStringList killedRuns;
        for (int i = 0; i < prefixes.size(); ++i) {
            // Takes the first directory with this prefix that is not the test's own; an empty
            // result means the daemon made none.
            killedRuns << OtherRunDir(work, prefixes.at(i), live.at(i));
            QVERIFY2(!killedRuns.last().isEmpty(), qPrintable(prefixes.at(i)));
        }
        // SIGKILL gives the daemon no chance to remove its run directories, so both are still
        // there after it ends.
        QCOMPARE(SignalProcess(daemon.processId(), SIGKILL), 0);
        QVERIFY(daemon.waitForFinished(10000));
        for (const QString& killedRun : qAsConst(killedRuns))
            QVERIFY2(QFileInfo(killedRun).isDir(), qPrintable(killedRun));

        // With the plain scenario there is no silent download on the second start, so the sweep is
        // not hidden behind a new open round.
        QVERIFY(server.setScenario(FakeServer::devScenario()));
        daemon.start(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList());
        QVERIFY(daemon.waitForStarted(10000));
        for (const QString& killedRun : qAsConst(killedRuns))
            QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(killedRun), qPrintable(killedRun), 30000);
        Stop(daemon);
        // The test's directories, still held by this process, must outlast the sweep; the test
        // removes them itself afterwards.
        for (const QString& own : qAsConst(live)) {
            QVERIFY2(QFileInfo(own).isDir(), qPrintable(own));
            QVERIFY(work.removeRunDir(own));
        }
    }

    // An "autopublish" library the user unticked stays unticked at every
    // start of the daemon. One whose selection the daemon could not save
    // (another program kept config.ini's lock) is selected at the next
    // start, and is then the user's to untick like any other.
    void autopublishSelectionAcrossStarts()
    {
        FakeServer server(FakeServer::devScenario());
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        // Both served files carry these same bytes. Only "autopub" is listed with their real MD5,
        // so "later" is always fetched and then rejected.
        const QByteArray library = uwlfixture::Build(QStringLiteral("autopub"), {{QStringLiteral("心脏"), "xin'zang"}});
        QVERIFY(!library.isEmpty());
        const auto entry = [&server](const QString& name, const QByteArray& md5) {
            return QJsonObject{{"fileName", name},
                               {"viewName", name},
                               {"downloadUrl", server.url("/files/" + name + ".uwl")},
                               {"type", "profess"},
                               {"md5", QString::fromLatin1(md5)},
                               {"autopublish", "true"}};
        };
        // After the decision on "autopub", each round fetches "later" and
        // logs that its MD5 differs: the mark of a round whose decisions are
        // all made.
        QJsonObject scenario = FakeServer::devScenario();
        scenario.insert(QStringLiteral("/taskapi/v1/dict/dictlist"),
                        FakeServer::json(QJsonArray{entry("autopub", QCryptographicHash::hash(library,
                                                                                             QCryptographicHash::Md5)
                                                                         .toHex()),
                                                    entry("later", "0123456789abcdef0123456789abcdef")}));
        for (const char* name : {"autopub.uwl", "later.uwl"})
            scenario.insert(QStringLiteral("/files/") + QLatin1String(name),
                            FakeServer::bytes(library, {{"Content-Disposition",
                                                         QStringLiteral("attachment; filename=") + QLatin1String(name)}}));
        QVERIFY(server.setScenario(scenario));
        QVERIFY(server.writeServerIni());
        // Removing the log makes the counts at the end cover just the four rounds of this test.
        QFile::remove(TestEnv::configDir() + QStringLiteral("logs/quillon-professupdatetask-log"));
        const QString config = TestEnv::configDir() + QStringLiteral("config.ini");
        const QString record = TestEnv::configDir() + QStringLiteral("profess-unsaved-selection.ini");
        SetSelection(config, QStringLiteral(",a.uwl,b.uwl"));

        {
            // While the forked holder keeps config.ini's lock, the round cannot save the new
            // selection and must note it in the record file instead.
            auto holder = ForkedHolder::HoldingSettingsLock(config);
            QCOMPARE(holder->report(), QByteArray("held"));
            RunOneRound();
            QVERIFY(holder->finish());
        }
        QVERIFY2(ProfessLog().contains(QStringLiteral("autopublish wordlib:autopub.uwl not enabled")),
                 qPrintable(ProfessLog()));
        // The selection is unchanged because the lock was held during the round.
        QCOMPARE(Selection(config), QStringLiteral(",a.uwl,b.uwl"));
        QVERIFY2(TestEnv::readFile(record).contains("autopub.uwl"), TestEnv::readFile(record).constData());

        // Second start, lock free: the noted selection is applied and removed from the record.
        RunOneRound();
        QVERIFY2(ProfessLog().contains(QStringLiteral("make autopublish wordlib:autopub.uwl work")),
                 qPrintable(ProfessLog()));
        // The library is appended after the user's own entries.
        QCOMPARE(Selection(config), QStringLiteral(",a.uwl,b.uwl,autopub.uwl"));
        QVERIFY2(!TestEnv::readFile(record).contains("autopub.uwl"), TestEnv::readFile(record).constData());

        // The user unticks it; two more starts must leave it unticked.
        SetSelection(config, QStringLiteral(",a.uwl,b.uwl"));
        for (int start = 0; start < 2; ++start) {
            RunOneRound();
            QCOMPARE(Selection(config), QStringLiteral(",a.uwl,b.uwl"));
        }
        // Worked counts: round one downloads autopub, rounds two to four find it local (3 lines),
        // and only round two enables it (1), all from one download.
        QCOMPARE(ProfessLog().count(QStringLiteral("autopub.uwl local alreay has cloud wordlib")), 3);
        QCOMPARE(ProfessLog().count(QStringLiteral("make autopublish wordlib:autopub.uwl work")), 1);
        QCOMPARE(server.requests(QStringLiteral("/files/autopub.uwl")).size(), 1);
    }

private:
    static QString ProfessLog()
    {
        return QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("logs/quillon-professupdatetask-log")));
    }

    // Starts the daemon and ends it once its professional round has made
    // its decisions.
    static void RunOneRound()
    {
        // "later" is fetched after the decision on "autopub", so a new count of this line marks
        // the end of the decisions.
        const QString mark = QStringLiteral("download later.uwl md5 differs from the list, not used");
        const int before = ProfessLog().count(mark);
        QProcess daemon;
        daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        daemon.start(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList());
        QVERIFY(daemon.waitForStarted(10000));
        // The guard stops the daemon even when the wait below fails and returns early.
        const auto stop = qScopeGuard([&daemon] { Stop(daemon); });
        // Comparing against the count taken before start keeps lines from earlier rounds from
        // ending the wait at once.
        QTRY_VERIFY2_WITH_TIMEOUT(ProfessLog().count(mark) > before, qPrintable(ProfessLog()), 60000);
    }

    static void SetSelection(const QString& config, const QString& selection)
    {
        QSettings settings(config, QSettings::IniFormat);
        settings.setValue(QStringLiteral("wordlib/selected_wordlibs"), selection);
    }

    // Read under a name of its own each time: QSettings keeps what it read
    // of a file by its name.
    static QString Selection(const QString& config)
    {
        // The counter grows over the whole run, so no two reads share a copy name.
        static int reads = 0;
        const QString copy = TestEnv::tmpDir() + QStringLiteral("/selection-%1.ini").arg(++reads);
        QFile::remove(copy);
        // A failed copy yields a text no selection can equal, so the caller's comparison fails and
        // shows it.
        if (!QFile::copy(config, copy))
            return QStringLiteral("(unreadable)");
        return QSettings(copy, QSettings::IniFormat).value(QStringLiteral("wordlib/selected_wordlibs")).toString();
    }

    static void Stop(QProcess& daemon)
    {
        // SIGTERM first, so the daemon can end through its own way out; kill only after 10 seconds
        // without an exit.
        daemon.terminate();
        if (!daemon.waitForFinished(10000))
            daemon.kill();
        daemon.waitForFinished(10000);
    }

    // A run directory of the work directory made with `prefix`, other than `own`.
    static QString OtherRunDir(const WorkDir& work, const QString& prefix, const QString& own)
    {
        // Lists only directories whose names start with the prefix.
        const QStringList names = QDir(work.path()).entryList({prefix + QLatin1Char('*')}, QDir::Dirs);
        for (const QString& name : names) {
            // The slash is added because the path createRunDir returned is compared with a
            // trailing slash.
            if (work.filePath(name) + QLatin1Char('/') != own)
                return work.filePath(name);
        }
        // Empty when the only match is the test's own directory or nothing matches.
        return QString();
    }
};

// Runs the slots in order on a QCoreApplication, with no GUI needed for the daemon tests.
QTEST_GUILESS_MAIN(TestDaemonServerTasks)
#include "tst_daemonservertasks.moc"
