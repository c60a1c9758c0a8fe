// The version checker against the fake server: the request it sends, every
// kind of reply (and silence) and what it signals and logs.
#include "config.h"
#include "fakeserver.h"
#include "newversionchecker.h"
#include "testenv.h"
#include "updatelog.h"
#include "utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

class TestVersionChecker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void requestCarriesThePackageInformation();
    void replies_data();
    void replies();
    void lateReplyChangesNothing();

private:
    std::unique_ptr<FakeServer> m_server;
};

void TestVersionChecker::initTestCase()
{
    TestEnv::requireIsolation();
    m_server = std::make_unique<FakeServer>(FakeServer::devScenario());
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QVERIFY(m_server->writeServerIni());
    // The store reads the server address once.
    Config::Instance();
}

void TestVersionChecker::init()
{
    m_server->clearRequests();
    QDir(UpdateLog::DirPath()).removeRecursively();
}

void TestVersionChecker::requestCarriesThePackageInformation()
{
    QVERIFY(m_server->setScenario(FakeServer::devScenario()));
    NewVersionChecker checker;
    QSignalSpy succeeded(&checker, &NewVersionChecker::checkSucceed);
    QCOMPARE(checker.CheckTheVersion(), 0);
    QCOMPARE(succeeded.count(), 1);

    const QList<RecordedRequest> requests = m_server->requests("/manuapi/v1/update");
    QCOMPARE(requests.size(), 1);
    const RecordedRequest& request = requests.first();
    QCOMPARE(request.method(), QStringLiteral("GET"));
    QCOMPARE(request.queryNames(), (QStringList{"version", "os", "cpu", "frame", "optype", "fromos", "clientid"}));
    QSettings package(Config::GetUpdaterIniPath(), QSettings::IniFormat);
    QCOMPARE(request.query("version"), package.value("package_info/version").toString());
    QCOMPARE(request.query("os"), package.value("package_info/os_type").toString());
    QCOMPARE(request.query("cpu"), package.value("package_info/cpu_type").toString());
    // The installed file names the architecture the programs were built for.
    QVERIFY(!TestEnv::debianArchitecture().isEmpty());
    QCOMPARE(request.query("cpu"), TestEnv::debianArchitecture());
    QCOMPARE(request.query("frame"), QStringLiteral("fcitx"));
    QCOMPARE(request.query("optype"), QStringLiteral("2"));
    QCOMPARE(request.query("fromos"), QString::number(Utils::GetOSTypeIndex()));
    QCOMPARE(request.query("clientid"), Utils::GethostMac());
}

void TestVersionChecker::replies_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("signal");   // "error" or "succeed"
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("logLines");

    const QJsonObject update{{"update", "true"}, {"version", "1.1.0"},
                             {"addr", "https://127.0.0.1/d?file=quillon_1.1.0.deb"}, {"md5", "0123456789abcdef0123456789abcdef"}};
    auto without = [&](const char* key) { QJsonObject o = update; o.remove(key); return o; };
    auto with = [&](const char* key, const QJsonValue& v) { QJsonObject o = update; o.insert(key, v); return o; };
    const QStringList finished{"version check finished"};

    QTest::newRow("new version") << FakeServer::envelope("200", update) << "succeed" << 1
                                 << QStringList{"version check finished", "has new verison:1.1.0"};
    QTest::newRow("update false") << FakeServer::envelope("200", QJsonObject{{"update", "false"}}) << "succeed" << 2 << finished;
    QTest::newRow("no update key") << FakeServer::envelope("200", QJsonObject{}) << "succeed" << 2 << finished;
    QTest::newRow("update JSON false") << FakeServer::envelope("200", QJsonObject{{"update", false}}) << "succeed" << 2
                                       << finished;
    QTest::newRow("numeric code") << FakeServer::json(QJsonObject{{"code", 200}, {"result", update}}) << "error" << -3
                                  << finished;
    QTest::newRow("code 500 text") << FakeServer::envelope("500", update) << "error" << -3 << finished;
    QTest::newRow("no result") << FakeServer::envelope("200") << "error" << -3 << finished;
    QTest::newRow("not JSON") << FakeServer::text("<html>busy</html>") << "error" << -3 << finished;
    QTest::newRow("empty addr") << FakeServer::envelope("200", with("addr", "")) << "error" << -3 << finished;
    QTest::newRow("no version") << FakeServer::envelope("200", without("version")) << "error" << -3 << finished;
    QTest::newRow("no md5") << FakeServer::envelope("200", without("md5")) << "error" << -3 << finished;
    QTest::newRow("empty md5") << FakeServer::envelope("200", with("md5", "")) << "error" << -3 << finished;
    QTest::newRow("404") << FakeServer::status(404) << "error" << -4
                         << QStringList{"check new version reply status_code error"};
    QJsonObject serverError = FakeServer::envelope("200", update);
    serverError.insert("status", 500);
    QTest::newRow("500 with a valid body") << serverError << "error" << -4
                                           << QStringList{"check new version reply status_code error"};
    QTest::newRow("silence") << FakeServer::silence() << "error" << -1 << QStringList{"check new version timeout"};
}

void TestVersionChecker::replies()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, signal);
    QFETCH(int, code);
    QFETCH(QStringList, logLines);

    QJsonObject scenario = FakeServer::devScenario();
    scenario.insert("/manuapi/v1/update", reply);
    QVERIFY(m_server->setScenario(scenario));
    NewVersionChecker checker;
    QSignalSpy errors(&checker, &NewVersionChecker::checkError);
    QSignalSpy successes(&checker, &NewVersionChecker::checkSucceed);
    QCOMPARE(checker.CheckTheVersion(), 0);
    // The outcome is known when the call returns, and there is one.
    QCOMPARE(errors.count() + successes.count(), 1);
    QSignalSpy& expected = signal == QLatin1String("error") ? errors : successes;
    QCOMPARE(expected.count(), 1);
    QCOMPARE(expected.first().first().toInt(), code);
    if (code == 1) {
        QCOMPARE(checker.GetNewVersionStr(), QStringLiteral("1.1.0"));
        QCOMPARE(checker.GetDownloadUrl(), QStringLiteral("https://127.0.0.1/d?file=quillon_1.1.0.deb"));
        QCOMPARE(checker.GetPackageMd5(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    }

    QStringList logged;
    for (const QString& line : QString::fromUtf8(TestEnv::readFile(UpdateLog::FilePath())).split('\n', Qt::SkipEmptyParts))
        logged << line.section(QLatin1Char(':'), 3);
    QCOMPARE(logged, logLines);
}

void TestVersionChecker::lateReplyChangesNothing()
{
    QJsonObject scenario = FakeServer::devScenario();
    scenario.insert("/manuapi/v1/update",
                    FakeServer::delayed(FakeServer::envelope("200", QJsonObject{{"update", "false"}}), 5000));
    QVERIFY(m_server->setScenario(scenario));
    NewVersionChecker checker;
    QSignalSpy errors(&checker, &NewVersionChecker::checkError);
    QSignalSpy successes(&checker, &NewVersionChecker::checkSucceed);
    QCOMPARE(checker.CheckTheVersion(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), -1);
    QTest::qWait(1500);
    QCOMPARE(successes.count(), 0);
    QCOMPARE(errors.count(), 1);
}

QTEST_MAIN(TestVersionChecker)
#include "tst_versionchecker.moc"
