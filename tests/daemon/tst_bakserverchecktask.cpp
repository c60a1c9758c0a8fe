/*
 * Tests the backup-server check task against a local fake HTTPS server. Each test writes an
 * address list, points a task at it, and then reads back what the task probed, what it stored in
 * server.ini, what it logged and whether the engine was told to reload. One FakeServer runs for
 * the whole case, and only its scenario changes per test. init puts server.ini back on an
 * unreachable address, reloads Config and clears recorded requests, and cleanup deletes the config
 * directory. Results are checked through fresh QSettings objects, the task's log file and the bus,
 * not through the task's own state.
 */
#include "bakserverchecktask.h"
#include "config.h"
#include "serverfixture.h"
#include "serverini.h"
#include "tasklog.h"
#include "testenv.h"
#include "utils.h"

#include <QDBusConnection>
#include <QDate>
#include <QDir>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

namespace {

// The only path any scenario gives a reply for, so every probe the task sends lands here or gets
// no answer.
const QString kProbe = QStringLiteral("/taskapi/v1/stat/notifyinputcount");

QString ListPath()
{
    return TestEnv::root() + QStringLiteral("/addr_list.json");
}

// Builds one entry in the shape parser_addr_list reads. The host is stored as base64 of its UTF-8
// bytes, and the port is a QJsonValue so a row can pass text instead of a number.
QJsonObject Entry(const QString& name, const QString& host, const QJsonValue& port,
                  const QString& scheme = QStringLiteral("https"))
{
    return QJsonObject{{"addrname", name}, {"scheme", scheme}, {"port", port},
                       {"addr", QString::fromLatin1(host.toUtf8().toBase64())}};
}

bool WriteList(const QJsonObject& list)
{
    return TestEnv::writeFile(ListPath(), QJsonDocument(list).toJson());
}

QVariant ServerIni(const QString& key)
{
    // A new QSettings on each call reads the file as the task left it, independent of any settings
    // object the task holds.
    return QSettings(TestEnv::configDir() + QStringLiteral("server.ini"), QSettings::IniFormat).value(key);
}

QString Log()
{
    return QString::fromUtf8(TestEnv::readFile(TaskLog::FilePath(QString::fromLatin1(TaskLog::kBakCheckTask))));
}

QString Today()
{
    // Month and day without leading zeros, the form the tests expect in lastchecktime and at the
    // head of the probe's date query.
    return QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
}

// Counts the engine's "loadWordlib" signals seen on the session bus.
class EngineListener : public QObject
{
    Q_OBJECT
public:
    // Listens for the signal from any sender at path "/", so the test need not know the engine's
    // bus name.
    EngineListener()
    {
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/"), QStringLiteral("com.corvane.quillon.setting"),
                                              QStringLiteral("loadWordlib"), this, SLOT(onLoad(QString)));
    }
    // Raised from the event loop, so tests read it through QTRY_ or after qWait.
    int count = 0;
public slots:
    void onLoad(const QString&) { ++count; }
};

} // namespace

class TestBakServerCheckTask : public QObject
{
    Q_OBJECT

private:
    FakeServer m_server;

private slots:
    void initTestCase()
    {
        TestEnv::requireIsolation();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // Its port goes into the address lists, so each test only swaps the scenario.
        QVERIFY(m_server.start({{kProbe, FakeServer::status(200)}}, FakeServer::Options{FakeServer::Cert::Dev, false, 600}));
    }

    void init()
    {
        // The store starts on an address where nothing listens.
        QVERIFY(writeServerIniUnreachable());
        // Reloaded so Config's server URL matches the unreachable file before the task runs.
        Config::Instance()->LoadConfig();
        m_server.clearRequests();
        QVERIFY(m_server.setScenario({{kProbe, FakeServer::status(200)}}));
    }

    void cleanup() { QDir(TestEnv::configDir()).removeRecursively(); }

    void parsesTheList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("urls");   // scheme://host:port of each entry read
        // Keys appear as "1" then "0", yet h1 comes first: entries are read by key number, not by
        // position in the text.
        QTest::newRow("in number order") << QJsonDocument(QJsonObject{{"1", Entry("b", "h2", 2)}, {"0", Entry("a", "h1", 1)}}).toJson()
                                         << QStringList{"https://h1:1", "https://h2:2"};
        // With "1" absent, "2" is never read, so reading ends at the first missing number.
        QTest::newRow("0 and 2 of two") << QJsonDocument(QJsonObject{{"0", Entry("a", "h1", 1)}, {"2", Entry("c", "h3", 3)}}).toJson()
                                        << QStringList{"https://h1:1"};
        // A port given as text "443" reads as 0, so only a JSON number sets the port.
        QTest::newRow("port as text") << QJsonDocument(QJsonObject{{"0", Entry("a", "h1", "443")}}).toJson()
                                      << QStringList{"https://h1:0"};
        QTest::newRow("name not a number") << QJsonDocument(QJsonObject{{"x", Entry("a", "h1", 1)}}).toJson() << QStringList();
        QTest::newRow("not JSON") << QByteArray("{\"0\": ") << QStringList();
        // The encoded host is "host", a zero byte, then "junk"; the row expects the host to end at
        // the zero byte.
        QByteArray withNul = "{\"0\": {\"addrname\": \"a\", \"scheme\": \"https\", \"port\": 5, \"addr\": \""
            + QByteArray("host\0junk", 9).toBase64() + "\"}}";
        QTest::newRow("host up to a zero byte") << withNul << QStringList{"https://host:5"};
    }

    void parsesTheList()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, urls);
        QVERIFY(TestEnv::writeFile(ListPath(), json));
        BakServerCheckTask task;
        QStringList read;
        for (const ADDR_INFO& info : task.parser_addr_list(ListPath()))
            read << QStringLiteral("%1://%2:%3").arg(info.scheme, info.addr).arg(info.port);
        QCOMPARE(read, urls);
        // A missing file gives an empty list rather than an error.
        QVERIFY(task.parser_addr_list(ListPath() + ".missing").isEmpty());
    }

    void adoptsTheFirstThatAnswers()
    {
        // Entry 0 points at port 1, where nothing listens. A single request in total and typename
        // "backup" show that the search stops at the first entry that answers, so entry 2 is never
        // probed.
        QVERIFY(WriteList(QJsonObject{{"0", Entry("dead", "127.0.0.1", 1)},
                                      {"1", Entry("backup", "127.0.0.1", m_server.port())},
                                      {"2", Entry("later", "127.0.0.1", m_server.port())}}));
        EngineListener engine;
        BakServerCheckTask task;
        task.SetAddrListPath(ListPath());
        task.check_to_get_valid_addr();

        QCOMPARE(m_server.requestCount(), 1);
        const RecordedRequest probe = m_server.requests().first();
        // Names and their order are both compared.
        QCOMPARE(probe.queryNames(), (QStringList{"clientid", "version", "inputcount", "date", "fromos", "loginid"}));
        QCOMPARE(probe.query("clientid"), QString::fromLatin1(BakServerCheckTask::kProbeClientId));
        // The probe sends a fixed client id, never this machine's MAC.
        QVERIFY(probe.query("clientid") != Utils::GethostMac());
        QCOMPARE(probe.query("inputcount"), QStringLiteral("0"));
        QCOMPARE(probe.query("loginid"), QString());
        // The date query is today's date followed by a space and whatever the task appends.
        QVERIFY(probe.query("date").startsWith(Today() + QLatin1Char(' ')));

        QCOMPARE(ServerIni("server/scheme").toString(), QStringLiteral("https"));
        QCOMPARE(ServerIni("server/addr").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(ServerIni("server/port").toInt(), int(m_server.port()));
        QCOMPARE(ServerIni("client/typename").toString(), QStringLiteral("backup"));
        QCOMPARE(Config::Instance()->GetServerUrl(), m_server.baseUrl());
        // The reload signal can arrive after the check returns, hence the wait of up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(engine.count, 1, 10000);
        QVERIFY(Log().contains(QStringLiteral("domain:%1 request succeed").arg(m_server.baseUrl())));
    }

    // A server file a hand edited (a "#" line, a stray line, an unclosed
    // group, keys QSettings reads under one name and writes under another):
    // the round still stores the server it found and the day it looked,
    // and keeps what the hand set.
    void handEditedServerFileTakesTheRound()
    {
        QByteArray server = TestEnv::readConfigFile("server.ini");
        // The appended group repeats [check] with an old lastchecktime, which the round must still
        // replace with today.
        server = "# the product server, set by hand\n" + server
            + "\n[]\nloose=1\n\n[check]\nlastchecktime=2020-1-1\nstray words\nx/=1\n\n[a/]\nk=1\n\n"
              "[mine\nnote=kept\n";
        QVERIFY(TestEnv::writeConfigFile("server.ini", server));
        QVERIFY(WriteList(QJsonObject{{"0", Entry("backup", "127.0.0.1", m_server.port())}}));
        BakServerCheckTask task;
        task.SetAddrListPath(ListPath());
        // The hand edits must not stop the round from being allowed.
        QVERIFY(task.is_able_to_check());
        task.RunRound();
        QCOMPARE(ServerIni("server/port").toInt(), int(m_server.port()));
        QCOMPARE(ServerIni("client/typename").toString(), QStringLiteral("backup"));
        QCOMPARE(ServerIni("check/lastchecktime").toString(), Today());
        // The key under the unclosed group must survive the task's rewrite of the file.
        QCOMPARE(ServerIni("mine/note").toString(), QStringLiteral("kept"));
        QCOMPARE(Config::Instance()->GetServerUrl(), m_server.baseUrl());
        // The task logs "left as it was" when it could not store the server, so its absence shows
        // the write went through.
        QVERIFY2(!Log().contains(QStringLiteral("left as it was")), qPrintable(Log()));
    }

    void currentServerAnsweringChangesNothing()
    {
        // server.ini already names the fake server, so the probe succeeds on the current address.
        QVERIFY(m_server.writeServerIni());
        Config::Instance()->LoadConfig();
        const QByteArray before = TestEnv::readConfigFile("server.ini");
        QVERIFY(WriteList(QJsonObject{{"0", Entry("same", "127.0.0.1", m_server.port())}}));
        EngineListener engine;
        BakServerCheckTask task;
        task.SetAddrListPath(ListPath());
        task.check_to_get_valid_addr();
        QCOMPARE(m_server.requestCount(), 1);
        // Byte-for-byte equal: a successful probe of the current server rewrites nothing.
        QCOMPARE(TestEnv::readConfigFile("server.ini"), before);
        // Gives a stray reload signal time to arrive before the count is read.
        QTest::qWait(300);
        QCOMPARE(engine.count, 0);
    }

    void noAnswerKeepsTheServer_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("404") << FakeServer::status(404);
        // A dropped connection and a 404 both count as no answer.
        QTest::newRow("dropped") << ServerFixture::Dropped();
    }

    void noAnswerKeepsTheServer()
    {
        QFETCH(QJsonObject, reply);
        QVERIFY(m_server.setScenario({{kProbe, reply}}));
        QVERIFY(WriteList(QJsonObject{{"0", Entry("dead", "127.0.0.1", 1)},
                                      {"1", Entry("sick", "127.0.0.1", m_server.port())}}));
        const QByteArray before = TestEnv::readConfigFile("server.ini");
        BakServerCheckTask task;
        task.SetAddrListPath(ListPath());
        task.check_to_get_valid_addr();
        QVERIFY(Log().contains(QStringLiteral("doesn't have valid server addr")));
        QCOMPARE(TestEnv::readConfigFile("server.ini"), before);
    }

    void foreignCertificateIsNoAnswer()
    {
        // Its certificate differs from the Dev one, so the TLS handshake fails before any request
        // is recorded.
        FakeServer other(QJsonObject{{kProbe, FakeServer::status(200)}}, FakeServer::Cert::Other);
        QVERIFY(other.isRunning());
        QVERIFY(WriteList(QJsonObject{{"0", Entry("other", "127.0.0.1", other.port())}}));
        BakServerCheckTask task;
        task.SetAddrListPath(ListPath());
        task.check_to_get_valid_addr();
        QCOMPARE(other.requestCount(), 0);
        QVERIFY(Log().contains(QStringLiteral("doesn't have valid server addr")));
        // The typename key never gets written when no server is adopted.
        QVERIFY(!ServerIni("client/typename").isValid());
    }

    void oneProbeADay()
    {
        QVERIFY(WriteList(QJsonObject{{"0", Entry("dead", "127.0.0.1", 1)}}));
        BakServerCheckTask task;
        task.SetAddrListPath(ListPath());
        {
            QSettings server(TestEnv::configDir() + "server.ini", QSettings::IniFormat);
            // Set to yesterday in its own scope, so the file is synced before the task reads it.
            server.setValue("check/lastchecktime", QDate::currentDate().addDays(-1).toString("yyyy-M-d"));
        }
        QVERIFY(task.is_able_to_check());
        task.RunRound();
        // Today is stamped even though no server answered.
        QCOMPARE(ServerIni("check/lastchecktime").toString(), Today());
        QVERIFY(Log().contains(QStringLiteral("doesn't have valid server addr")));
        QVERIFY(!task.is_able_to_check());
        task.RunRound();
        QVERIFY(Log().contains(QStringLiteral("today has checked the valid server addr")));

        // The same day written with leading zeros is another text.
        QSettings server(TestEnv::configDir() + "server.ini", QSettings::IniFormat);
        server.setValue("check/lastchecktime", QDate::currentDate().toString("yyyy-MM-dd"));
        // Written through before is_able_to_check reads the file.
        server.sync();
        // The check compares the stored text with Today(). A padded date therefore allows a round
        // whenever month or day is below 10, and counts as today otherwise.
        QCOMPARE(task.is_able_to_check(), QDate::currentDate().toString("yyyy-MM-dd") != Today());
    }

    void missingOrEmptyList()
    {
        BakServerCheckTask task;
        // Without SetAddrListPath the task uses Config's list path.
        QCOMPARE(task.AddrListPath(), Config::GetServerAddrListFilePath());
        task.SetAddrListPath(ListPath() + ".missing");
        task.RunRound();
        QVERIFY(Log().contains(QStringLiteral("%1 file doesn't exist").arg(ListPath() + ".missing")));
        // A missing list still stamps today, so the day's round is used up.
        QCOMPARE(ServerIni("check/lastchecktime").toString(), Today());

        QVERIFY(WriteList(QJsonObject{}));
        task.SetAddrListPath(ListPath());
        task.check_to_get_valid_addr();
        // An empty JSON object logs that the list has no address.
        QVERIFY(Log().contains(QStringLiteral("addr_list.json don't have addr")));
    }

    void intervalIsReadBeforeEverySleep()
    {
        QVERIFY(TestEnv::writeConfigFile("config.ini", "[timer]\ntime_interval=5\n"));
        BakServerCheckTask task;
        QCOMPARE(task.IntervalMinutes(), 5);
        // The sleep reads and logs the interval; a pending wake ends it at once.
        task.Wake();
        task.task_sleep();
        QVERIFY(Log().contains(QStringLiteral("time interval is 5 min")));
        // A rewrite of another size: Qt's settings cache can miss a same-size
        // rewrite within its time resolution.
        QVERIFY(TestEnv::writeConfigFile("config.ini", "[timer]\ntime_interval=-1\n"));
        // An interval of -1 falls back to 360 minutes.
        QCOMPARE(task.IntervalMinutes(), 360);
        task.Wake();
        task.task_sleep();
        QVERIFY(Log().contains(QStringLiteral("time interval is 360 min")));
    }
};

QTEST_GUILESS_MAIN(TestBakServerCheckTask)
#include "tst_bakserverchecktask.moc"
