// The user word-library downloader against the fake server and the real
// word-library tool: its query, its reply parser, the repair of a damaged
// library before a query, and the download. The server copy is put in place
// only where there is no local library; a local "user.uwl" is never changed
// by a download, good or bad.

#include "config.h"
#include "fakeserver.h"
#include "messagecapture.h"
#include "serverrequest.h"
#include "sysfixture.h"
#include "testenv.h"
#include "userwordlibdownloader.h"
#include "utils.h"
#include "workdir.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

using namespace SysFixture;

namespace {

// Upper bound of two minutes for `QTRY_VERIFY_WITH_TIMEOUT` while the downloader is still working.
// The macro polls and returns as soon as the condition holds, so a normal round takes far less.
const int kWaitMs = 120000;
// Bytes that are no library and differ from both test libraries, so a changed or replaced backup
// shows up in a byte comparison.
const QByteArray kOldBackup("an older backup");

// Builds the per-user library directory with a trailing slash, so callers can append a file name
// directly. An empty id gives the shared "…/wordlib/"; "alice01" gives "…/wordlib/alice01/".
QString UserDir(const QString& loginId)
{
    QString dir = TestEnv::configDir() + QStringLiteral("wordlib/");
    return loginId.isEmpty() ? dir : dir + loginId + QStringLiteral("/");
}

// Login id and login flag are always set together: an empty id means logged out, with the flag 0;
// any other id sets the flag to 1.
void SetLogin(const QString& id)
{
    Config::SetLoginId(id);
    Config::SetIsLogin(id.isEmpty() ? 0 : 1);
}

// Counts captured debug texts that start with "name: <name>, value: ". Only the prefix is matched,
// so "name: login, value: alice01" counts once for "login" whatever the value.
int Notices(const QStringList& texts, const QString& name)
{
    int n = 0;
    for (const QString& text : texts)
        n += text.startsWith(QStringLiteral("name: %1, value: ").arg(name)) ? 1 : 0;
    return n;
}

} // namespace

// Each test case gets a fresh message capture from `init()`. The fake server is started by the
// case itself and dropped in `cleanup()`, so no scenario or recorded request carries over.
class TstUserWordlibDownloader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadInstallsMissingLibrary_data();
    void downloadInstallsMissingLibrary();
    void downloadNeverReplacesLocalLibrary();
    void faultsChangeNothing_data();
    void faultsChangeNothing();
    void damagedLibraryRepairedBeforeQuery();
    void switchedOffDoesNothing();
    void loginNotice();

private:
    // Starts a new fake server with no scenario, then applies `scenario` only when it is not
    // empty; a failure to start fails the case with the fixture's reason.
    void StartServer(const QJsonObject& scenario);
    // Starts the downloader and waits until it reports it is no longer working; every check after
    // this sees the finished round.
    void Run(UserWordlibDownloader& downloader);
    // A server whose query names the server copy, which it then sends.
    void ServeServerCopy();

    // The local and server libraries hold different words, so comparing the bytes on disk shows
    // which copy a round left in place.
    QByteArray m_local;   // the user's library on this machine
    QByteArray m_server;  // the user's library on the server
    std::unique_ptr<FakeServer> m_fake;
    // Created in `init()` to capture debug-level messages and reset in `cleanup()`, so notice
    // counts cover one test case only.
    std::unique_ptr<MessageCapture> m_debug;
};

void TstUserWordlibDownloader::initTestCase()
{
    // Isolation is required before anything is written under the test config directory.
    TestEnv::requireIsolation();
    m_local = Library({{"你好", "ni'hao", 10}, {"中国", "zhong'guo", 90}});
    m_server = Library({{"长城", "chang'cheng", 30}, {"北京", "bei'jing", 80}});
}

// Every case starts logged out with an empty message capture; the data-driven case logs in itself
// when its row asks for it.
void TstUserWordlibDownloader::init()
{
    SetLogin(QString());
    m_debug = std::make_unique<MessageCapture>(QtDebugMsg);
}

// Tears down in a fixed order: the capture and server go first, the wait cap returns to 0, the
// login is cleared, the `account/userWordLib` switch is removed so `switchedOffDoesNothing` cannot
// leak into later cases, and the wordlib tree is deleted. Anything still listed by
// `WorkDirLeftovers` then fails the case by name.
void TstUserWordlibDownloader::cleanup()
{
    m_debug.reset();
    m_fake.reset();
    ServerRequest::SetWaitCapForTesting(0);
    SetLogin(QString());
    QSettings(Config::configFilePath(), QSettings::IniFormat).remove("account/userWordLib");
    QDir(TestEnv::configDir() + "wordlib").removeRecursively();
    const QStringList left = WorkDirLeftovers();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

void TstUserWordlibDownloader::StartServer(const QJsonObject& scenario)
{
    m_fake = std::make_unique<FakeServer>();
    // The fixture returns an empty string on success and a reason otherwise; the server always
    // starts with an empty scenario.
    const QString why = SysFixture::StartServer(*m_fake, QJsonObject());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // A scenario can name only addresses known once the server runs, so it is set after the start.
    if (!scenario.isEmpty())
        QVERIFY(m_fake->setScenario(scenario));
}

void TstUserWordlibDownloader::Run(UserWordlibDownloader& downloader)
{
    downloader.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!downloader.IsWorking(), kWaitMs);
}

void TstUserWordlibDownloader::ServeServerCopy()
{
    StartServer(QJsonObject());
    QVERIFY(m_fake->setScenario(QJsonObject{
        {"/taskapi/v1/dict/customdownload",
         FakeServer::json(QJsonObject{{"code", "200"}, {"result", m_fake->url("/cdn/user.uwl")}})},
        {"/cdn/user.uwl", FakeServer::bytes(m_server)}}));
}

void TstUserWordlibDownloader::downloadInstallsMissingLibrary_data()
{
    QTest::addColumn<QString>("loginId");
    QTest::newRow("logged in") << "alice01";
    QTest::newRow("not logged in") << QString();
}

void TstUserWordlibDownloader::downloadInstallsMissingLibrary()
{
    // One row is logged in and one is not; the library must land in that login's directory in
    // both.
    QFETCH(QString, loginId);
    SetLogin(loginId);
    ServeServerCopy();
    UserWordlibDownloader downloader;
    Run(downloader);

    const QString dir = UserDir(loginId);
    // With no local library, the server copy is installed byte for byte. No `.tmp` or `user.txt`
    // may remain.
    QCOMPARE(TestEnv::readFile(dir + "user.uwl"), m_server);
    QVERIFY(!QFileInfo::exists(dir + "user.uwl.tmp"));
    QVERIFY(!QFileInfo::exists(dir + "user.txt"));
    // A logged-in download must not also put a library in the shared directory.
    if (!loginId.isEmpty())
        QVERIFY(!QFileInfo::exists(UserDir(QString()) + "user.uwl"));
    // Two load-wordlib notices follow an installed library, against one when a local library is
    // kept or a download fails.
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 2);
    const RecordedRequest query = m_fake->requests("/taskapi/v1/dict/customdownload").first();
    // The parameter names are compared as an ordered list, so both their order and their number
    // are part of the checked contract.
    QCOMPARE(query.queryNames(), (QStringList{"loginid", "clientid", "fromos", "version", "optype"}));
    QCOMPARE(query.query("clientid"), Utils::GethostMac());
    // A logged-out user sends the machine's MAC as loginid, the same value as clientid. "alice01"
    // is sent as "alice01".
    QCOMPARE(query.query("loginid"), loginId.isEmpty() ? Utils::GethostMac() : loginId);
    QCOMPARE(query.query("optype"), QString("1"));
}

void TstUserWordlibDownloader::downloadNeverReplacesLocalLibrary()
{
    // The local library has words the server copy lacks.
    QVERIFY(TestEnv::writeFile(UserDir(QString()) + "user.uwl", m_local));
    QVERIFY(TestEnv::writeFile(UserDir(QString()) + "user.uwl.bak", kOldBackup));
    ServeServerCopy();
    UserWordlibDownloader downloader;
    Run(downloader);

    // The server copy is still fetched exactly once; only the install is refused because a local
    // library exists.
    QCOMPARE(m_fake->requests("/cdn/user.uwl").size(), 1);
    QCOMPARE(TestEnv::readFile(UserDir(QString()) + "user.uwl"), m_local);
    QCOMPARE(TestEnv::readFile(UserDir(QString()) + "user.uwl.bak"), kOldBackup);
    QVERIFY(!QFileInfo::exists(UserDir(QString()) + "user.uwl.tmp"));
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 1);
}

void TstUserWordlibDownloader::faultsChangeNothing_data()
{
    // Each row runs once without and once with a local library. Query faults (the first seven
    // rows) expect 0 notices, and download faults (the last four) expect 1.
    QTest::addColumn<QJsonObject>("query");     // a "result" of "url" stands for the download address
    QTest::addColumn<QByteArray>("rawQuery");   // a body sent instead of `query` when not empty
    QTest::addColumn<QJsonObject>("download");
    QTest::addColumn<bool>("local");            // a local library before the round
    QTest::addColumn<int>("notices");

    // "url" is a placeholder that `faultsChangeNothing` swaps for the fake server's download
    // address once the server runs.
    const QJsonObject good{{"code", "200"}, {"result", "url"}};
    const QJsonObject fine = FakeServer::bytes(m_server);
    for (bool local : {false, true}) {
        const char* where = local ? "local library, " : "no library, ";
        // Prefixes every row name with its library state, for example "local library, code 500",
        // so names stay unique across both passes.
        auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(QString(where) + name)); };
        row("not json") << QJsonObject() << QByteArray("{not json") << fine << local << 0;
        row("code 500") << QJsonObject{{"code", "500"}, {"result", "url"}} << QByteArray() << fine << local << 0;
        row("no code") << QJsonObject{{"result", "url"}} << QByteArray() << fine << local << 0;
        // The same reply as `good` except that the code is the number 200. The parser must reject
        // a numeric code and accept only the string "200".
        row("code as a number") << QJsonObject{{"code", 200}, {"result", "url"}} << QByteArray() << fine << local
                                << 0;
        row("empty result") << QJsonObject{{"code", "200"}, {"result", ""}} << QByteArray() << fine << local << 0;
        row("result an object") << QJsonObject{{"code", "200"}, {"result", QJsonObject{{"url", "x"}}}}
                                << QByteArray() << fine << local << 0;
        row("query 404") << QJsonObject{{"status", 404}} << QByteArray() << fine << local << 0;
        row("download 404") << good << QByteArray() << FakeServer::status(404) << local << 1;
        row("download not a library") << good << QByteArray() << FakeServer::bytes(QByteArray(4096, 'x')) << local
                                      << 1;
        // The server library cut to its first 5000 bytes, so the download fails and nothing may be
        // installed.
        row("download 5000 bytes") << good << QByteArray() << FakeServer::bytes(m_server.left(5000)) << local << 1;
        row("download without words") << good << QByteArray() << FakeServer::bytes(Library({})) << local << 1;
    }
}

void TstUserWordlibDownloader::faultsChangeNothing()
{
    QFETCH(QJsonObject, query);
    QFETCH(QByteArray, rawQuery);
    QFETCH(QJsonObject, download);
    QFETCH(bool, local);
    QFETCH(int, notices);
    const QString library = UserDir(QString()) + "user.uwl";
    if (local) {
        QVERIFY(TestEnv::writeFile(library, m_local));
        QVERIFY(TestEnv::writeFile(library + ".bak", kOldBackup));
    }
    StartServer(QJsonObject());
    // Replaces the "url" placeholder with the real download address; rows with another result,
    // such as "" or an object, keep it as written.
    if (query.value("result") == "url")
        query.insert("result", m_fake->url("/cdn/user.uwl"));
    // A row that has "status" but no "code" (the "query 404" row) is already a raw status reply
    // and is used unchanged. Every other row is wrapped as a JSON body, and a non-empty `rawQuery`
    // replaces both with unparseable bytes.
    QJsonObject queryReply = query.contains("status") && !query.contains("code") ? query : FakeServer::json(query);
    if (!rawQuery.isEmpty())
        queryReply = FakeServer::bytes(rawQuery);
    QVERIFY(m_fake->setScenario(
        QJsonObject{{"/taskapi/v1/dict/customdownload", queryReply}, {"/cdn/user.uwl", download}}));
    UserWordlibDownloader downloader;
    Run(downloader);

    // Exactly one query per round in every fault row; no row may cause a second attempt.
    QCOMPARE(m_fake->requests("/taskapi/v1/dict/customdownload").size(), 1);
    if (local) {
        QCOMPARE(TestEnv::readFile(library), m_local);
        QCOMPARE(TestEnv::readFile(library + ".bak"), kOldBackup);
    } else {
        QVERIFY(!QFileInfo::exists(library));
        QVERIFY(!QFileInfo::exists(library + ".bak"));
    }
    // No temporary download file and no `user.txt` may remain after any fault.
    QVERIFY(!QFileInfo::exists(library + ".tmp"));
    QVERIFY(!QFileInfo::exists(UserDir(QString()) + "user.txt"));
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), notices);
}

void TstUserWordlibDownloader::damagedLibraryRepairedBeforeQuery()
{
    const QString library = UserDir(QString()) + "user.uwl";
    // A 3000-byte file of 'x' stands for a damaged library, and the backup holds the sound local
    // library.
    QVERIFY(TestEnv::writeFile(library, QByteArray(3000, 'x')));
    QVERIFY(TestEnv::writeFile(library + ".bak", m_local));
    StartServer(QJsonObject{{"/taskapi/v1/dict/customdownload", FakeServer::status(404)}});
    UserWordlibDownloader downloader;
    // `Start()` is called without waiting for the round, so the check below shows that the repair
    // happens inside `Start()` itself.
    downloader.Start();
    // The repair comes first, before the query is answered.
    QCOMPARE(TestEnv::readFile(library), m_local);
    QTRY_VERIFY_WITH_TIMEOUT(!downloader.IsWorking(), kWaitMs);
    QCOMPARE(m_fake->requests("/taskapi/v1/dict/customdownload").size(), 1);
    // The 404 query must not undo the repair: the library is still the restored backup after the
    // round.
    QCOMPARE(TestEnv::readFile(library), m_local);
}

void TstUserWordlibDownloader::switchedOffDoesNothing()
{
    const QString library = UserDir(QString()) + "user.uwl";
    QVERIFY(TestEnv::writeFile(library, QByteArray(3000, 'x')));
    QVERIFY(TestEnv::writeFile(library + ".bak", m_local));
    StartServer(QJsonObject{{"/taskapi/v1/dict/customdownload", FakeServer::status(404)}});
    // Turning the `account/userWordLib` setting off must stop everything: `Start()` returns at
    // once, even the damaged library is not repaired, and no request at all reaches the server.
    QSettings(Config::configFilePath(), QSettings::IniFormat).setValue("account/userWordLib", 0);
    UserWordlibDownloader downloader;
    downloader.Start();
    QVERIFY(!downloader.IsWorking());
    QCOMPARE(TestEnv::readFile(library), QByteArray(3000, 'x'));
    QCOMPARE(m_fake->requestCount(), 0);
}

void TstUserWordlibDownloader::loginNotice()
{
    UserWordlibDownloader downloader;
    // When logged out, no login notice may be sent.
    downloader.NotifyEngineUserLogin();
    QCOMPARE(Notices(m_debug->texts(), "login"), 0);
    SetLogin("alice01");
    downloader.NotifyEngineUserLogin();
    // Exactly one login notice follows the login, and its value is the login id.
    QCOMPARE(Notices(m_debug->texts(), "login"), 1);
    QVERIFY(m_debug->texts().contains("name: login, value: alice01"));
}

QTEST_GUILESS_MAIN(TstUserWordlibDownloader)
#include "tst_userwordlibdownloader.moc"
