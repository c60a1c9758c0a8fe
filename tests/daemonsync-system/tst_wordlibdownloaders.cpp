// The single-file word-library downloaders against the fake server and the
// real word-library tool: the cloud downloader's query, validation and swap;
// the system downloader's increment parser, its block download and merge,
// and its complete download. A rejected download never changes the library,
// its backup, or tells the engine anything.

#include "config.h"
#include "fakeserver.h"
#include "messagecapture.h"
#include "serverrequest.h"
#include "syscloudwordlibdownloader.h"
#include "sysfixture.h"
#include "syswordlibdownloader.h"
#include "takenworkfolder.h"
#include "testenv.h"
#include "userwordlibuploader.h"
#include "utils.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

using namespace SysFixture;

namespace {

// Upper bound for every wait in this file: the helper's signal and status waits and each
// QTRY_VERIFY_WITH_TIMEOUT. The rows with a silent server set a 3000 ms wait cap, so they end long
// before this.
const int kWaitMs = 120000;
// A backup different from the starting library. After a download the test can tell whether the
// library was rotated into .bak (which then holds m_old) or left alone (which keeps this text).
const QByteArray kOldBackup("an older backup");

// The trailing slash lets callers append a file name directly, as in WordlibDir() + "sys.uwl".
QString WordlibDir()
{
    return TestEnv::configDir() + QStringLiteral("wordlib/");
}

// Gives the downloader `elements` as the server's answer to its query, has
// it download the increment and waits until it is done. What its helper's
// DownloadFinished said, or -1 when the answer was refused or it never
// finished.
int DownloadIncrement(SyswordlibDownloader& downloader, const QJsonArray& elements)
{
    // incrementReplyParsed shows that IsWorking() ends equal to the parse result. The status is
    // set first so that a refused answer is seen to clear it, as it would in a real query.
    downloader.SetStatusWorking();
    QString path;
    // The code goes in as the string "200". incrementReplyParsed shows that a numeric 200 gives
    // update type 0 and lists no blocks.
    const QByteArray answer = QJsonDocument(QJsonObject{{"code", "200"}, {"result", elements}}).toJson();
    if (!downloader.ParseQueryPathReply(answer, path))
        return -1;
    // The spy exists before DownloadIncrement() is called. A download that cannot start may emit
    // DownloadFinished before the call returns, and a later spy would miss it.
    QSignalSpy finished(downloader.UpdateHelper(), &SyswordlibUpdateHelper::DownloadFinished);
    downloader.DownloadIncrement();
    // A download that cannot start ends at once.
    if ((finished.isEmpty() && !finished.wait(kWaitMs))
        || !QTest::qWaitFor([&] { return !downloader.IsWorking(); }, kWaitMs))
        return -1;
    // The first argument of the first emission. The caller reads files only after IsWorking() has
    // also gone false, so the library, its backup and the run directory are in their final state.
    return finished.first().first().toInt();
}

} // namespace

// Each test starts from init(), which writes m_old into sys.uwl and syscloud.uwl and kOldBackup
// into their .bak files. cleanup() restores the shared static flag, the wait cap and the
// sysWordLib setting, then fails the test if the work directory holds anything.
class TstWordlibDownloaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeLibraryCheck_data();
    void wholeLibraryCheck();

    void cloudDownloadReplacesLibrary_data();
    void cloudDownloadReplacesLibrary();
    void cloudFaultsLeaveLibraryAsItWas_data();
    void cloudFaultsLeaveLibraryAsItWas();
    void cloudSwitchedOffOrBusySendsNothing();

    void incrementReplyParsed_data();
    void incrementReplyParsed();
    void incrementMergedIntoSysLibrary_data();
    void incrementMergedIntoSysLibrary();
    void incrementOversizedOrEncodedLeavesNothing_data();
    void incrementOversizedOrEncodedLeavesNothing();
    void incrementWithoutWorkFolder();
    void completeDownloadChecksServerMd5_data();
    void completeDownloadChecksServerMd5();

private:
    // Replaces any earlier server, so m_server lives until cleanup() resets it. A non-empty reason
    // from the fixture fails the test with that reason as its message.
    void StartServer(const QJsonObject& scenario);

    QByteArray m_old;       // the library before a download
    QByteArray m_new;       // a valid new library
    // Built in initTestCase from m_old and three blocks. The merge test sends block n as index n -
    // 5 and expects fullMd5.at(i) to be the digest of results.at(i), the library after that block.
    Chain m_chain;
    // Created per test by StartServer and destroyed in cleanup(). The tests read its recorded
    // requests after the downloader stops.
    std::unique_ptr<FakeServer> m_server;
    // Each test gets a fresh capture. LoadWordlibNotices counts in its texts() how often the
    // engine was told to load a library.
    std::unique_ptr<MessageCapture> m_debug;
};

void TstWordlibDownloaders::initTestCase()
{
    TestEnv::requireIsolation();
    // Two words with their pinyin and a number each. m_new holds two other words, so the contents
    // of a file show which library it is.
    m_old = Library({{"你好", "ni'hao", 10}, {"中国", "zhong'guo", 90}});
    m_new = Library({{"长城", "chang'cheng", 30}, {"北京", "bei'jing", 80}});
    // Three one-word blocks applied in turn to m_old. The tests treat them as server blocks 5, 6
    // and 7.
    m_chain = MakeChain(m_old, {Library({{"南海", "nan'hai", 5}}), Library({{"银行", "yin'hang", 7}}),
                                Library({{"西安", "xi'an", 600}})});
    // The tests index results 0 to 2 and take last() as the fully merged library, so a chain of
    // another length would break them.
    QCOMPARE(m_chain.results.size(), 3);
}

void TstWordlibDownloaders::init()
{
    // Both the cloud and the system library start equal. Each backup differs from its library, so
    // a rotation into .bak is visible in either downloader's tests.
    for (const QString& name : {"syscloud.uwl", "sys.uwl"}) {
        QVERIFY(TestEnv::writeFile(WordlibDir() + name, m_old));
        QVERIFY(TestEnv::writeFile(WordlibDir() + name + ".bak", kOldBackup));
    }
    // The previous capture is released before the new one is made, so texts() holds only messages
    // from this test.
    m_debug.reset();
    m_debug = std::make_unique<MessageCapture>(QtDebugMsg);
}

void TstWordlibDownloaders::cleanup()
{
    // Tests set this static flag to true. Left set, it would make the next test's downloader
    // answer an uploader that is not waiting.
    UserWordlibUploader::isUesrwordlibDownload = false;
    m_debug.reset();
    m_server.reset();
    // A cap of 0 undoes the 3000 ms cap that slow rows and the busy test set.
    ServerRequest::SetWaitCapForTesting(0);
    // Removes the switch that cloudSwitchedOffOrBusySendsNothing writes, so later cloud downloads
    // run with the setting absent.
    QSettings(Config::configFilePath(), QSettings::IniFormat).remove("account/sysWordLib");
    // Runs after every test, failed rows included. Each download, whether accepted or refused,
    // must leave no run directory or archive behind.
    const QStringList left = WorkDirLeftovers();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

void TstWordlibDownloaders::StartServer(const QJsonObject& scenario)
{
    m_server = std::make_unique<FakeServer>();
    const QString why = SysFixture::StartServer(*m_server, scenario);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void TstWordlibDownloaders::wholeLibraryCheck_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("whole");
    // The four leading bytes the check expects. The rows below vary only the length after them,
    // except the "wrong magic" row.
    const QByteArray magic("\x94\x19\x09\x14", 4);
    // The rows together expect a whole library to be at least 3072 bytes with a remainder after
    // those bytes that is a multiple of 1024. Here the total is 4096: a 3072-byte header plus one
    // 1024-byte page.
    QTest::newRow("header and a page") << magic + QByteArray(3072 + 1024 - 4, '\0') << true;
    QTest::newRow("header only") << magic + QByteArray(3072 - 4, '\0') << true;
    // 4072 bytes in total leaves 1000 after the header, which is not a whole page.
    QTest::newRow("a page cut short") << magic + QByteArray(3072 + 1000 - 4, '\0') << false;
    // 1024 bytes in total, shorter than the 3072-byte header.
    QTest::newRow("shorter than the header") << magic + QByteArray(1020, '\0') << false;
    // The same four bytes in reverse order, at a length of 4096 that would otherwise pass, so only
    // the leading bytes fail.
    QTest::newRow("wrong magic") << QByteArray("\x14\x09\x19\x94", 4) + QByteArray(4092, '\0') << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TstWordlibDownloaders::wholeLibraryCheck()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, whole);
    const QString path = TestEnv::tmpDir() + QStringLiteral("/check.uwl");
    QVERIFY(TestEnv::writeFile(path, data));
    QCOMPARE(Utils::IsWholeWordLibFile(path), whole);
    // A directory and a missing path are both reported as not whole, whatever the row's data.
    QVERIFY(!Utils::IsWholeWordLibFile(TestEnv::tmpDir()));
    QVERIFY(!Utils::IsWholeWordLibFile(TestEnv::tmpDir() + QStringLiteral("/missing.uwl")));
}

void TstWordlibDownloaders::cloudDownloadReplacesLibrary_data()
{
    // Whether the user library uploader waits for a download.
    QTest::addColumn<bool>("uploaderWaits");
    QTest::newRow("nobody waits") << false;
    QTest::newRow("uploader waits") << true;
}

void TstWordlibDownloaders::cloudDownloadReplacesLibrary()
{
    QFETCH(bool, uploaderWaits);
    UserWordlibUploader::isUesrwordlibDownload = uploaderWaits;
    // The download address comes from m_server->url(), which exists only once the server has
    // started. So the scenario is set afterwards.
    StartServer(QJsonObject());
    QVERIFY(m_server->setScenario(QJsonObject{
        {"/taskapi/v1/dict/update", FakeServer::json(QJsonObject{{"code", "200"}, {"message", "ok"},
                                                                 {"addrtype", "cdn"},
                                                                 {"result", m_server->url("/cdn/syscloud.uwl")}})},
        {"/cdn/syscloud.uwl", FakeServer::bytes(m_new)}}));
    SyscloudWordlibDownloader downloader;
    QSignalSpy answered(&downloader, &WordlibDownloader::UserWordLibDownloadDone);
    downloader.Start();
    // Start() returns while the query is still running; the work finishes asynchronously.
    QVERIFY(downloader.IsWorking());
    QTRY_VERIFY_WITH_TIMEOUT(!downloader.IsWorking(), kWaitMs);

    // The waiting uploader is answered once, and only then.
    QCOMPARE(answered.count(), uploaderWaits ? 1 : 0);
    // Cleared in both rows, so the flag does not stay set once a download has been made.
    QVERIFY(!UserWordlibUploader::isUesrwordlibDownload);
    QCOMPARE(TestEnv::readFile(WordlibDir() + "syscloud.uwl"), m_new);
    // The replaced library becomes the backup, and the older backup is dropped.
    QCOMPARE(TestEnv::readFile(WordlibDir() + "syscloud.uwl.bak"), m_old);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 1);
    QVERIFY(!QFileInfo::exists(WordlibDir() + "syscloud.uwl.tmp"));
    QVERIFY(!QFileInfo::exists(WordlibDir() + "syscloud.txt"));
    const RecordedRequest query = m_server->requests("/taskapi/v1/dict/update").first();
    // The query's parameter names in their exact order. Its md5 is the digest of the local library
    // before the download.
    QCOMPARE(query.queryNames(), (QStringList{"name", "md5", "fromos", "version", "clientid", "optype"}));
    QCOMPARE(query.query("name"), QString("syscloud"));
    QCOMPARE(query.query("md5"), Md5(m_old));
}

void TstWordlibDownloaders::cloudFaultsLeaveLibraryAsItWas_data()
{
    QTest::addColumn<QJsonObject>("query");      // the query's reply; "url" stands for the download address
    QTest::addColumn<QJsonObject>("download");
    QTest::addColumn<QByteArray>("tool");        // a fake word-library tool, empty: the real one
    QTest::addColumn<bool>("slow");

    // "url" is a placeholder that the test replaces with the fake server's download address once
    // the server has started.
    const QJsonObject good{{"code", "200"}, {"message", "ok"}, {"result", "url"}};
    const QJsonObject fine = FakeServer::bytes(m_new);
    // Each variant below changes one field of the good reply, so each row fails for one reason
    // only.
    QJsonObject fail = good;
    fail.insert("message", "fail");
    QJsonObject noMessage = good;
    noMessage.remove("message");
    QJsonObject otherCode = good;
    otherCode.insert("code", "500");
    QJsonObject plainHttp = good;
    plainHttp.insert("result", "http-url");
    QTest::newRow("message fail") << fail << fine << QByteArray() << false;
    QTest::newRow("no message") << noMessage << fine << QByteArray() << false;
    QTest::newRow("code 500") << otherCode << fine << QByteArray() << false;
    QTest::newRow("query 404") << QJsonObject{{"status", 404}} << fine << QByteArray() << false;
    QTest::newRow("query silent") << FakeServer::silence() << fine << QByteArray() << true;
    QTest::newRow("download 404") << good << FakeServer::status(404) << QByteArray() << false;
    QTest::newRow("download silent") << good << FakeServer::silence() << QByteArray() << true;
    // The same address with http: in place of https:. The row expects the download to be refused.
    QTest::newRow("download over http") << plainHttp << fine << QByteArray() << false;
    // The first 5000 bytes of a valid library, so the file is cut short.
    QTest::newRow("download 5000 bytes") << good << FakeServer::bytes(m_new.left(5000)) << QByteArray() << false;
    QTest::newRow("download without words") << good << FakeServer::bytes(Library({})) << QByteArray() << false;
    QTest::newRow("download empty") << good << FakeServer::bytes(QByteArray()) << QByteArray() << false;
    // Encoded although the request asked for none: 10 MB that would
    // inflate to 10 GiB.
    QTest::newRow("download gzip") << good << FakeServer::gzipZeros(qint64(10) << 30) << QByteArray() << false;
    // A fake tool that writes four lines into the file named by its third argument. The row
    // expects that export to be refused.
    QTest::newRow("tool exports 4 lines") << good << fine << QByteArray("printf 'a\\nb\\nc\\nd\\n' > \"$3\"\n")
                                          << false;
    // The sentinel "missing" points the downloader at a path with no program.
    QTest::newRow("tool cannot run") << good << fine << QByteArray("missing") << false;
}

void TstWordlibDownloaders::cloudFaultsLeaveLibraryAsItWas()
{
    QFETCH(QJsonObject, query);
    QFETCH(QJsonObject, download);
    QFETCH(QByteArray, tool);
    QFETCH(bool, slow);
    StartServer(QJsonObject());
    if (slow)
        ServerRequest::SetWaitCapForTesting(3000);
    if (query.value("result") == "url")
        query.insert("result", m_server->url("/cdn/syscloud.uwl"));
    if (query.value("result") == "http-url")
        query.insert("result", m_server->url("/cdn/syscloud.uwl").replace("https:", "http:"));
    // Replies that carry a code become JSON bodies. The status and silence objects are already
    // server responses and go in unchanged.
    const QJsonObject queryReply = query.contains("code") ? FakeServer::json(query) : query;
    QVERIFY(m_server->setScenario(
        QJsonObject{{"/taskapi/v1/dict/update", queryReply}, {"/cdn/syscloud.uwl", download}}));

    SyscloudWordlibDownloader downloader;
    if (tool == "missing") {
        downloader.SetWordlibToolPath(TestEnv::tmpDir() + "/bin/no-such-tool");
    } else if (!tool.isEmpty()) {
        downloader.SetWordlibToolPath(WriteScript("fake-wl-tool", tool));
    }
    // A waiting uploader goes on waiting: nothing was downloaded.
    UserWordlibUploader::isUesrwordlibDownload = true;
    QSignalSpy answered(&downloader, &WordlibDownloader::UserWordLibDownloadDone);
    downloader.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!downloader.IsWorking(), kWaitMs);
    // Snapshot taken before the flag is reset, so the check below reads what the downloader left.
    const bool stillWaiting = UserWordlibUploader::isUesrwordlibDownload;
    UserWordlibUploader::isUesrwordlibDownload = false;
    QCOMPARE(answered.count(), 0);
    QVERIFY(stillWaiting);

    QCOMPARE(TestEnv::readFile(WordlibDir() + "syscloud.uwl"), m_old);
    QCOMPARE(TestEnv::readFile(WordlibDir() + "syscloud.uwl.bak"), kOldBackup);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 0);
    QVERIFY(!QFileInfo::exists(WordlibDir() + "syscloud.uwl.tmp"));
    QVERIFY(!QFileInfo::exists(WordlibDir() + "syscloud.txt"));
}

void TstWordlibDownloaders::cloudSwitchedOffOrBusySendsNothing()
{
    StartServer(QJsonObject{{"/taskapi/v1/dict/update", FakeServer::silence()}});
    // A value of 0 switches the cloud download off. Start() must then return without becoming
    // busy.
    QSettings(Config::configFilePath(), QSettings::IniFormat).setValue("account/sysWordLib", 0);
    SyscloudWordlibDownloader off;
    off.Start();
    QVERIFY(!off.IsWorking());

    QSettings(Config::configFilePath(), QSettings::IniFormat).setValue("account/sysWordLib", 1);
    // Lets the silent query end after 3000 ms, so the busy downloader does stop.
    ServerRequest::SetWaitCapForTesting(3000);
    SyscloudWordlibDownloader busy;
    busy.Start();
    // Called again while the first query is still waiting on the silent server.
    busy.Start();
    QVERIFY(m_server->waitForRequests(1));
    QTRY_VERIFY_WITH_TIMEOUT(!busy.IsWorking(), kWaitMs);
    // One request in total shows that neither the switched-off downloader nor the second Start()
    // sent a query.
    QCOMPARE(m_server->requestCount(), 1);
}

void TstWordlibDownloaders::incrementReplyParsed_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("blocks");
    auto element = [](int n, const char* md5 = "m") {
        return QJsonObject{{"block", n}, {"fileName", QStringLiteral("b%1.uwl").arg(n)}, {"fulldictmd5", md5}};
    };
    auto reply = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    // BlockList() keeps the server's order "3,1,2", while Blocks() returns its keys in ascending
    // order.
    QTest::newRow("blocks 3,1,2") << reply({{"code", "200"}, {"result", QJsonArray{element(3), element(1), element(2)}}})
                                  << true << 1 << "3,1,2" << QList<int>{1, 2, 3};
    QTest::newRow("a number twice") << reply({{"code", "200"}, {"result", QJsonArray{element(4), element(4, "later")}}})
                                    << true << 1 << "4,4" << QList<int>{4};
    QJsonObject incomplete = element(2);
    incomplete.remove("fulldictmd5");
    // The whole reply is refused, yet the list still holds "1," from the element parsed before the
    // incomplete one. Blocks() ends empty.
    QTest::newRow("second element incomplete")
        << reply({{"code", "200"}, {"result", QJsonArray{element(1), incomplete}}}) << false << 1 << "1," << QList<int>{};
    QTest::newRow("empty result") << reply({{"code", "200"}, {"result", QJsonArray{}}}) << false << 1 << ""
                                  << QList<int>{};
    // Code 1101 is accepted with update type 0 and no blocks.
    QTest::newRow("1101") << reply({{"code", "1101"}}) << true << 0 << "" << QList<int>{};
    // A numeric code is accepted but gives type 0 and no blocks, unlike the string "200".
    QTest::newRow("code as a number") << reply({{"code", 200}, {"result", QJsonArray{element(1)}}}) << true << 0 << ""
                                      << QList<int>{};
    QTest::newRow("no code") << reply({{"result", QJsonArray{element(1)}}}) << false << 0 << "" << QList<int>{};
    QTest::newRow("not json") << QByteArray("{") << false << 0 << "" << QList<int>{};
}

void TstWordlibDownloaders::incrementReplyParsed()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, parsed);
    QFETCH(int, type);
    QFETCH(QString, list);
    QFETCH(QList<int>, blocks);
    SyswordlibDownloader downloader;
    downloader.SetStatusWorking();
    // Preset to a non-empty value to show that the parser empties the path in every row.
    QString path = "x";
    QCOMPARE(downloader.ParseQueryPathReply(reply, path), parsed);
    QVERIFY(path.isEmpty());
    QCOMPARE(int(downloader.GetUpdateType()), type);
    QCOMPARE(downloader.BlockList(), list);
    QCOMPARE(downloader.Blocks().keys(), blocks);
    QCOMPARE(downloader.IsWorking(), parsed);
    if (list == "4,4")
        QCOMPARE(downloader.Blocks().value(4).fulldictmd5, QString("later"));
}

void TstWordlibDownloaders::incrementMergedIntoSysLibrary_data()
{
    QTest::addColumn<int>("badMd5");      // block whose fulldictmd5 is wrong, -1 none
    QTest::addColumn<QString>("archive"); // "served", "404", or "uncreatable": tmp.zip cannot be made
    QTest::newRow("merged") << -1 << "served";
    QTest::newRow("second block differs") << 1 << "served";
    QTest::newRow("archive 404") << -1 << "404";
    QTest::newRow("tmp.zip cannot be created") << -1 << "uncreatable";
}

void TstWordlibDownloaders::incrementMergedIntoSysLibrary()
{
    QFETCH(int, badMd5);
    QFETCH(QString, archive);
    const bool served = archive == "served";
    QJsonArray elements;
    for (int n : {7, 5, 6}) {
        // Block n maps to chain index n - 5. With badMd5 = 1, block 6 claims the digest of "other"
        // instead of its real result.
        const QString md5 = n - 5 == badMd5 ? Md5("other") : m_chain.fullMd5.at(n - 5);
        elements.append(QJsonObject{{"block", n}, {"fileName", QStringLiteral("b%1.uwl").arg(n)}, {"fulldictmd5", md5}});
    }
    const QByteArray zip = Zip({{"b5.uwl", m_chain.blocks.at(0)}, {"b6.uwl", m_chain.blocks.at(1)},
                                {"b7.uwl", m_chain.blocks.at(2)}});
    StartServer(QJsonObject{{"/taskapi/v1/dict/downloadmainincrement",
                             served ? FakeServer::bytes(zip) : FakeServer::status(404)}});

    // A folder already stands where the archive's file would be made in
    // the download's fresh run directory.
    QString archivePath;
    if (archive == "uncreatable") {
        // Runs for each work directory that is checked. The first whose name starts with "sysdl-"
        // gets a folder created at its tmp.zip path, and archivePath records that path once.
        WorkDir::SetCheckedHookForTesting([&archivePath](const QString& path) {
            if (QFileInfo(QDir::cleanPath(path)).fileName().startsWith("sysdl-") && archivePath.isEmpty()) {
                archivePath = path + "tmp.zip";
                QDir().mkpath(archivePath);
            }
        });
    }
    const auto unhook = qScopeGuard([] { WorkDir::SetCheckedHookForTesting({}); });
    SyswordlibDownloader downloader;
    const int finished = DownloadIncrement(downloader, elements);
    WorkDir::SetCheckedHookForTesting({});

    // Only a good set of digests together with a served archive merges. The 404 row and the
    // uncreatable row both report 0 and leave the library alone.
    const bool merged = badMd5 < 0 && served;
    QCOMPARE(finished, merged ? 1 : 0);
    QCOMPARE(TestEnv::readFile(WordlibDir() + "sys.uwl"), merged ? m_chain.results.last() : m_old);
    QCOMPARE(TestEnv::readFile(WordlibDir() + "sys.uwl.bak"), merged ? m_old : kOldBackup);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), merged ? 1 : 0);
    // A block giving another library names the tool's exit code and both digests.
    const QStringList mismatch = m_debug->texts().filter("合并出错: exit_code:");
    if (badMd5 < 0) {
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch.join('\n')));
    } else {
        QCOMPARE(mismatch.size(), 1);
        // The exit code may be negative. The local digest is the chain result at the block that
        // differs, and the remote digest is the one the server claimed.
        const QRegularExpression expected(QStringLiteral("^合并出错: exit_code:-?[0-9]+ local_md5 is:%1 remote_md5 is: %2")
                                              .arg(Md5(m_chain.results.at(badMd5)), Md5("other")));
        QVERIFY2(expected.match(mismatch.first()).hasMatch(), qPrintable(mismatch.first()));
    }
    // Without a file to take it, the archive is not asked for at all.
    const QStringList notCreated = m_debug->texts().filter("Create File [");
    const QList<RecordedRequest> requests = m_server->requests("/taskapi/v1/dict/downloadmainincrement");
    if (archive == "uncreatable") {
        QVERIFY(!archivePath.isEmpty());
        // Exactly one failure line, naming the folder that blocks the archive, and no request
        // reaches the server.
        QCOMPARE(notCreated, QStringList{QStringLiteral("Create File [ \"%1\" ] Faild!").arg(archivePath)});
        QCOMPARE(requests.size(), 0);
    } else {
        QVERIFY2(notCreated.isEmpty(), qPrintable(notCreated.join('\n')));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().query("blockList"), QString("7,5,6"));
    }
}

void TstWordlibDownloaders::incrementOversizedOrEncodedLeavesNothing_data()
{
    QTest::addColumn<QJsonObject>("archive");
    // The download limit. The row names put it at 128 MiB.
    const qint64 limit = ServerRequest::kLibraryBytes;
    // The whole body streams to disk and is then found to be no archive.
    QTest::newRow("128 MiB, no archive") << FakeServer::repeated("", "z", limit, "");
    // Cut off at the limit, announced or not.
    QTest::newRow("128 MiB and a byte") << FakeServer::repeated("", "z", limit + 1, "");
    QTest::newRow("128 MiB and a byte, no length") << FakeServer::repeated("", "z", limit + 1, "", false);
    // Encoded although the request asked for none: 10 MB that would
    // inflate to 10 GiB.
    QTest::newRow("gzip, 10 GiB inflated") << FakeServer::gzipZeros(qint64(10) << 30);
}

void TstWordlibDownloaders::incrementOversizedOrEncodedLeavesNothing()
{
    QFETCH(QJsonObject, archive);
    // Every row serves one block's archive; only the body differs.
    StartServer(QJsonObject{{"/taskapi/v1/dict/downloadmainincrement", archive}});
    QJsonArray elements;
    elements.append(QJsonObject{{"block", 5}, {"fileName", "b5.uwl"}, {"fulldictmd5", m_chain.fullMd5.at(0)}});
    SyswordlibDownloader downloader;
    const int finished = DownloadIncrement(downloader, elements);

    // Every row ends with DownloadFinished(0), and the library, its backup and the notice count
    // stay as they were.
    QCOMPARE(finished, 0);
    QCOMPARE(TestEnv::readFile(WordlibDir() + "sys.uwl"), m_old);
    QCOMPARE(TestEnv::readFile(WordlibDir() + "sys.uwl.bak"), kOldBackup);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 0);
    // No run directory is still named after the refused download.
    QVERIFY(downloader.UpdateHelper()->RunDir().isEmpty());
    const QList<RecordedRequest> requests = m_server->requests("/taskapi/v1/dict/downloadmainincrement");
    QCOMPARE(requests.size(), 1);
    // The request asks for no encoding, yet the gzip row receives an encoded body anyway.
    QCOMPARE(requests.first().header("accept-encoding"), QString("identity"));
    // The archive and its run directory are gone (cleanup() checks the
    // work directory as a whole).
}

// The shared work folder and this user's fallback are both taken: the
// increment is not fetched, the log says why, the library stays.
void TstWordlibDownloaders::incrementWithoutWorkFolder()
{
    if (!TakenWorkFolder::possible())
        QSKIP("needs root to give the work folders to another user");
    // The fallback is a symbolic link, which the log line at 469 names as the reason.
    TakenWorkFolder taken(TakenWorkFolder::Fallback::Link);
    QVERIFY2(taken.error().isEmpty(), qPrintable(taken.error()));
    StartServer(QJsonObject{{"/taskapi/v1/dict/downloadmainincrement", FakeServer::bytes("never asked for")}});
    // Removed so that the log read at 468 holds only this run's lines.
    QFile::remove(TestEnv::configDir() + "config_tools.log");
    QJsonArray elements;
    elements.append(QJsonObject{{"block", 5}, {"fileName", "b5.uwl"}, {"fulldictmd5", m_chain.fullMd5.at(0)}});
    SyswordlibDownloader downloader;
    // The download cannot start, so the helper's signal reports 0 without a request being made.
    QCOMPARE(DownloadIncrement(downloader, elements), 0);

    QCOMPARE(TestEnv::readFile(WordlibDir() + "sys.uwl"), m_old);
    QCOMPARE(TestEnv::readFile(WordlibDir() + "sys.uwl.bak"), kOldBackup);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 0);
    QCOMPARE(m_server->requests("/taskapi/v1/dict/downloadmainincrement").size(), 0);
    const QString log = QString::fromUtf8(TestEnv::readConfigFile("config_tools.log"));
    const QString line = QStringLiteral("increment not downloaded, work directory unusable:refusing work directory "
                                        "%1: it is a symbolic link")
                             .arg(QDir::cleanPath(TakenWorkFolder::fallback()));
    QVERIFY2(log.contains(line), qPrintable(log));
    // Nothing was left in the shared work folder.
    QCOMPARE(TakenWorkFolder::sharedEntries(), QStringList());
}

void TstWordlibDownloaders::completeDownloadChecksServerMd5_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<QString>("update");
    QTest::newRow("named library") << Md5(m_new) << "true";
    QTest::newRow("other md5") << Md5("other") << "true";
    QTest::newRow("no update") << Md5(m_new) << "false";
}

void TstWordlibDownloaders::completeDownloadChecksServerMd5()
{
    QFETCH(QString, md5);
    QFETCH(QString, update);
    // The query answers with a digest, an update flag and a dictionary id. The download endpoint
    // always serves m_new.
    StartServer(QJsonObject{
        {"/taskapi/v1/dict/main",
         FakeServer::envelope("200", QJsonObject{{"md5", md5}, {"update", update}, {"id", "42"}})},
        {"/taskapi/v1/dict/downloadmain", FakeServer::bytes(m_new)}});
    SyswordlibDownloader downloader;
    // The status is set as the query path expects. IsWorking() going false marks the end of both
    // requests.
    downloader.SetStatusWorking();
    downloader.QueryCompletedownloadPath();
    QTRY_VERIFY_WITH_TIMEOUT(!downloader.IsWorking(), kWaitMs);

    // Replaced only when the server's digest matches the served bytes and update is "true".
    const bool replaced = md5 == Md5(m_new) && update == "true";
    QCOMPARE(TestEnv::readFile(WordlibDir() + "sys.uwl"), replaced ? m_new : m_old);
    QCOMPARE(TestEnv::readFile(WordlibDir() + "sys.uwl.bak"), replaced ? m_old : kOldBackup);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), replaced ? 1 : 0);
    // The download is made in both "true" rows, the mismatched one included, so the digest is
    // compared only after the bytes arrive. The id "42" travels as dictid.
    if (update == "true")
        QCOMPARE(m_server->requests("/taskapi/v1/dict/downloadmain").first().query("dictid"), QString("42"));
}

QTEST_GUILESS_MAIN(TstWordlibDownloaders)
#include "tst_wordlibdownloaders.moc"
