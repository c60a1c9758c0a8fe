// The user word-library transfer and the synchronisation runs at login and
// logout against the fake product server, with the real merge tool: every
// row of the runs' decisions ends in the expected requests and library, and
// no fault (server, network, merge tool, full disk, a planted work
// directory) costs a word of either library.
#include "config.h"
#include "fakeserver.h"
#include "forkedholder.h"
#include "leftoversweep.h"
#include "librarylock.h"
#include "filesizelimit.h"
#include "networkhandler.h"
#include "serverini.h"
#include "serverrequest.h"
#include "testenv.h"
#include "userwordlibsync.h"
#include "userwordlibtransfer.h"
#include "utils.h"
#include "uwlfixture.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

const QString kUpload = QStringLiteral("/manuapi/v1/dict/customupload");
const QString kAsk = QStringLiteral("/manuapi/v1/dict/customdownload");
const QString kFile = QStringLiteral("/files/user.uwl");
// A row's result that is not compared.
const int kAnyResult = -1000;
// A size the validity test does not read a library of.
const qint64 kTooLargeToRead = (qint64(512) << 20) + 1024;

const uwlfixture::Words kLocalWords{{QStringLiteral("你好"), QStringLiteral("ni'hao")},
                                    {QStringLiteral("世界"), QStringLiteral("shi'jie")}};
const uwlfixture::Words kServerWords{{QStringLiteral("中国"), QStringLiteral("zhong'guo")},
                                     {QStringLiteral("测试"), QStringLiteral("ce'shi")}};

QJsonObject Code(const QString& code)
{
    return FakeServer::envelope(code, QJsonObject{{"md5", "0123456789abcdef0123456789abcdef"}});
}

// The words of a library, without their frequencies.
QStringList Words(const QString& path)
{
    QStringList words;
    for (const QString& line : uwlfixture::WordLines(path))
        words << line.section(QLatin1Char(' '), 0, 1);
    words.sort();
    return words;
}

QStringList Expected(const uwlfixture::Words& words)
{
    QStringList list;
    for (const auto& word : words)
        list << word.first + QLatin1Char(' ') + word.second;
    list.sort();
    return list;
}

// What the tool log holds.
QString ToolLog()
{
    return QString::fromUtf8(TestEnv::readFile(Utils::GetConfigDirPath() + QStringLiteral("config_tools.log")));
}

// A library whose header is sound (its words counted) but whose first page
// says it holds more data than a page has room for.
QByteArray DamagedPages(QByteArray library)
{
    const int dataLength = 3072 + 12;
    const char tooLong[4] = {char(0xff), char(0x7f), 0, 0};
    library.replace(dataLength, 4, tooLong, 4);
    return library;
}

// A scenario value: one reply, or a sequence of them.
QJsonValue Replies(const QList<QJsonObject>& replies)
{
    if (replies.size() == 1)
        return replies.first();
    QJsonArray array;
    for (const QJsonObject& reply : replies)
        array.append(reply);
    return array;
}

} // namespace

class TestUserWordlibSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginRun_data();
    void loginRun();
    void uploadSendsTheLibraryWithItsWordCount();
    void uploadWithoutFileOrClientIdSendsNothing();
    void logoutRun_data();
    void logoutRun();
    void logoutLogLines_data();
    void logoutLogLines();
    void downloadNaming_data();
    void downloadNaming();
    void secondReplacementKeepsTheLibraryBeforeIt();
    void libraryWrittenSinceIsKept();
    void sweepWhileTheInstallWaitsForTheLock_data();
    void sweepWhileTheInstallWaitsForTheLock();
    void loginRunWaitsForAnotherProgramWithinItsBound_data();
    void loginRunWaitsForAnotherProgramWithinItsBound();
    void faultsLoseNoWord_data();
    void faultsLoseNoWord();
    void damagedLibraryStaysWithoutRoomToKeepItAside();
    void plantedWorkDirectoryIsRefused();
    void killedBetweenStepsLosesNoWord_data();
    void killedBetweenStepsLosesNoWord();
    // Not a test of its own: the logout run in a child process that the
    // test above kills.
    void childLogoutRun();

private:
    void setScenario(const QList<QJsonObject>& uploads, const QList<QJsonObject>& asks,
                     const QJsonObject& file = QJsonObject());
    // Uploads answered by `uploads` in turn; the address question by `ask`
    // ("200": the address of the server's copy).
    void setAnswers(const QStringList& uploads, const QString& ask);
    QString fileUrl() const { return m_server.url(kFile); }
    // The library a row names: "words", "empty", "damaged" (20 KiB that are
    // no library), "damaged pages" (a sound header over a damaged page) or
    // "missing".
    QByteArray library(const QString& kind) const;

    FakeServer m_server;
    QByteArray m_local;
    QByteArray m_remote;
    QByteArray m_empty;
    QString m_fakeMerge;
};

namespace {
bool isChild()
{
    return qEnvironmentVariableIsSet("QUILLON_TEST_SYNC_CHILD");
}
} // namespace

void TestUserWordlibSync::initTestCase()
{
    TestEnv::requireIsolation();
    // The child works on the parent's files against the parent's server.
    if (isChild())
        return;
    m_local = uwlfixture::Build(QStringLiteral("用户词库"), kLocalWords);
    m_remote = uwlfixture::Build(QStringLiteral("用户词库"), kServerWords);
    m_empty = uwlfixture::Build(QStringLiteral("用户词库"));
    QVERIFY(!m_local.isEmpty() && !m_remote.isEmpty() && !m_empty.isEmpty());
    QVERIFY2(m_server.start(QJsonObject()), qPrintable(m_server.errorString()));
    m_fakeMerge = TestEnv::fakeBinDir() + QStringLiteral("/quillon-merge-wordlib");
}

void TestUserWordlibSync::init()
{
    if (isChild())
        return;
    QVERIFY(writeServerIni(m_server.port()));
    Config::SetIsLogin(0);
    Config::Instance()->LoadConfig();
    QDir(Config::wordLibDirPath(0)).removeRecursively();
    m_server.clearRequests();
    UserWordlibTransfer::SetMergeProgramForTests(QString());
}

void TestUserWordlibSync::cleanup()
{
    ServerRequest::SetWaitCapForTesting(0);
    UserWordlibTransfer::SetMergeProgramForTests(QString());
}

void TestUserWordlibSync::setScenario(const QList<QJsonObject>& uploads, const QList<QJsonObject>& asks,
                                      const QJsonObject& file)
{
    QJsonObject scenario{{kFile, file.isEmpty() ? FakeServer::bytes(m_remote) : file}};
    if (!uploads.isEmpty())
        scenario.insert(kUpload, Replies(uploads));
    if (!asks.isEmpty())
        scenario.insert(kAsk, Replies(asks));
    QVERIFY(m_server.setScenario(scenario));
}

void TestUserWordlibSync::setAnswers(const QStringList& uploads, const QString& ask)
{
    QList<QJsonObject> uploadReplies;
    for (const QString& code : uploads)
        uploadReplies << Code(code);
    setScenario(uploadReplies, {ask == QLatin1String("200") ? FakeServer::envelope("200", fileUrl()) : Code(ask)});
}

QByteArray TestUserWordlibSync::library(const QString& kind) const
{
    if (kind == QLatin1String("words"))
        return m_local;
    if (kind == QLatin1String("empty"))
        return m_empty;
    if (kind == QLatin1String("damaged"))
        return QByteArray(20480, 'z');
    if (kind == QLatin1String("damaged pages"))
        return DamagedPages(m_local);
    return QByteArray();
}

// ---------------------------------------------------------------- login

void TestUserWordlibSync::loginRun_data()
{
    QTest::addColumn<QString>("library");    // see library()
    QTest::addColumn<QStringList>("uploads");  // server codes, in turn
    QTest::addColumn<QString>("ask");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("uploadCount");
    QTest::addColumn<int>("askCount");
    QTest::addColumn<QString>("outcome");    // "local", "server", "merged", "empty", "missing", "unreadable"
    // The tool log's line for a library that was not sent (none: "").
    QTest::addColumn<QString>("said");
    // Whether the library as it was is kept aside as ".damaged".
    QTest::addColumn<bool>("aside");

    const QStringList ok{"200"};
    QTest::newRow("upload ok, ask ok: server copy installed")
        << "words" << ok << "200" << true << 1 << 1 << "server" << "" << false;
    QTest::newRow("upload ok, ask 705") << "words" << ok << "705" << false << 1 << 1 << "local" << "" << false;
    QTest::newRow("upload ok, ask fails") << "words" << ok << "600" << false << 1 << 1 << "local" << "" << false;
    QTest::newRow("upload 701, again ok")
        << "words" << QStringList{"701", "200"} << "200" << true << 2 << 0 << "local" << "" << false;
    QTest::newRow("upload 701, again 701")
        << "words" << QStringList{"701", "701"} << "200" << false << 2 << 0 << "local" << "" << false;
    QTest::newRow("upload 710: merged and sent again")
        << "words" << QStringList{"710", "200"} << "200" << true << 2 << 1 << "merged" << "" << false;
    QTest::newRow("upload 710, ask fails")
        << "words" << QStringList{"710"} << "705" << false << 1 << 1 << "local" << "" << false;
    QTest::newRow("upload fails") << "words" << QStringList{"600"} << "200" << false << 1 << 0 << "local" << "" << false;
    QTest::newRow("empty library, ask ok") << "empty" << ok << "200" << true << 0 << 1 << "server" << "" << false;
    QTest::newRow("empty library, ask 701") << "empty" << ok << "701" << false << 0 << 1 << "empty" << "" << false;
    QTest::newRow("empty library, ask 705") << "empty" << ok << "705" << false << 0 << 1 << "empty" << "" << false;
    QTest::newRow("no library, ask ok") << "missing" << ok << "200" << true << 0 << 1 << "server" << "" << false;
    QTest::newRow("no library, ask 701") << "missing" << ok << "701" << true << 0 << 1 << "missing" << "" << false;
    QTest::newRow("no library, ask fails") << "missing" << ok << "705" << false << 0 << 1 << "missing" << "" << false;
    // A library that fails the validity test is not sent, and the run says
    // so; as a library without words, it then gets the server's copy, once
    // the damaged one is kept aside.
    const QString damaged = QStringLiteral("用户词库已损坏，未上传到服务器");
    QTest::newRow("damaged library, ask ok: kept aside")
        << "damaged" << ok << "200" << false << 0 << 1 << "server" << damaged << true;
    QTest::newRow("damaged library, ask 701")
        << "damaged" << ok << "701" << false << 0 << 1 << "local" << damaged << false;
    QTest::newRow("library with a damaged page, ask ok: kept aside")
        << "damaged pages" << ok << "200" << false << 0 << 1 << "server" << damaged << true;
    // A library the test cannot judge (here: too large to read) may hold
    // words the server has not got: it is neither sent nor replaced.
    QTest::newRow("unreadable library: nothing sent, nothing installed")
        << "unreadable" << ok << "200" << false << 0 << 0 << "unreadable"
        << QStringLiteral("无法读取用户词库，未上传到服务器") << false;
}

void TestUserWordlibSync::loginRun()
{
    QFETCH(QString, library);
    QFETCH(QStringList, uploads);
    QFETCH(QString, ask);
    QFETCH(bool, succeeds);
    QFETCH(int, uploadCount);
    QFETCH(int, askCount);
    QFETCH(QString, outcome);
    QFETCH(QString, said);
    QFETCH(bool, aside);

    setAnswers(uploads, ask);

    const QString path = UserWordlibSync::LibraryPath(QStringLiteral("alice"));
    if (library == QLatin1String("unreadable")) {
        // Past the largest library the test reads; sparse, so it costs no disk.
        QVERIFY(TestEnv::writeFile(path, QByteArray()));
        QVERIFY(QFile::resize(path, kTooLargeToRead));
    } else if (library != QLatin1String("missing")) {
        QVERIFY(TestEnv::writeFile(path, this->library(library)));
    }
    const QByteArray before = library == QLatin1String("unreadable") ? QByteArray() : TestEnv::readFile(path);
    QFile::remove(Utils::GetConfigDirPath() + QStringLiteral("config_tools.log"));

    const int result = UserWordlibSync::UpdateUserWordlib(path, QStringLiteral("alice"));
    QCOMPARE(result == 0, succeeds);
    QCOMPARE(m_server.requests(kUpload).size(), uploadCount);
    QCOMPARE(m_server.requests(kAsk).size(), askCount);
    for (const RecordedRequest& request : m_server.requests(kAsk)) {
        QCOMPARE(request.query("loginid"), QStringLiteral("alice"));
        QCOMPARE(request.query("clientid"), Utils::GethostMac());
        QCOMPARE(request.query("optype"), QStringLiteral("2"));
    }

    if (outcome == QLatin1String("missing")) {
        QVERIFY(!QFile::exists(path));
        QVERIFY(QDir(QFileInfo(path).path()).exists());
    } else if (outcome == QLatin1String("unreadable")) {
        QCOMPARE(QFileInfo(path).size(), kTooLargeToRead);
        QVERIFY(!QFile::exists(path + ".bak.tools"));
    } else if (outcome == QLatin1String("server")) {
        QCOMPARE(TestEnv::readFile(path), m_remote);
        if (!before.isEmpty())
            QCOMPARE(TestEnv::readFile(path + ".bak.tools"), before);
    } else if (outcome == QLatin1String("merged")) {
        QCOMPARE(Words(path), Expected(kLocalWords + kServerWords));
        QCOMPARE(TestEnv::readFile(path + ".bak.tools"), before);
        // The merge went back to the server.
        QCOMPARE(m_server.requests(kUpload).last().partData("dict"), TestEnv::readFile(path));
    } else {
        QCOMPARE(TestEnv::readFile(path), before);
    }
    QVERIFY(!QFile::exists(path + ".tmp.tools"));
    if (aside)
        QCOMPARE(TestEnv::readFile(path + ".damaged"), before);
    else
        QVERIFY(!QFile::exists(path + ".damaged"));
    if (said.isEmpty())
        QVERIFY2(!ToolLog().contains(QStringLiteral("未上传")), qPrintable(ToolLog()));
    else
        QVERIFY2(ToolLog().contains(said + QStringLiteral("\r\n")), qPrintable(ToolLog()));
}

void TestUserWordlibSync::uploadSendsTheLibraryWithItsWordCount()
{
    setScenario({Code("200")}, {Code("705")});
    const QString path = UserWordlibSync::LibraryPath(QStringLiteral("alice"));
    QVERIFY(TestEnv::writeFile(path, m_local));
    UserWordlibSync::UpdateUserWordlib(path, QStringLiteral("alice"));

    const QList<RecordedRequest> uploads = m_server.requests(kUpload);
    QCOMPARE(uploads.size(), 1);
    const RecordedRequest upload = uploads.first();
    QCOMPARE(upload.method(), QStringLiteral("POST"));
    QCOMPARE(upload.partNames(), (QStringList{"dict", "loginid", "wordCount", "clientid", "fromos"}));
    QCOMPARE(upload.partData("dict"), m_local);
    QCOMPARE(upload.part("dict").value("filename").toString(), QStringLiteral("user.uwl"));
    QCOMPARE(upload.part("dict").value("contentType").toString(), QStringLiteral("application/octet-stream"));
    QCOMPARE(QString::fromUtf8(upload.partData("loginid")), QStringLiteral("alice"));
    QCOMPARE(QString::fromUtf8(upload.partData("wordCount")), QStringLiteral("2"));
    QCOMPARE(QString::fromUtf8(upload.partData("clientid")), Utils::GethostMac());
    QCOMPARE(upload.query("optype"), QStringLiteral("2"));
}

void TestUserWordlibSync::uploadWithoutFileOrClientIdSendsNothing()
{
    setScenario({Code("200")}, {});
    const QString path = UserWordlibSync::LibraryPath(QString());
    QVERIFY(TestEnv::writeFile(path, m_local));
    NetworkHandler handler;
    QString md5;
    QCOMPARE(handler.UploadCustomWordlib(QString(), QString(), path, md5, 2), -1);
    QCOMPARE(handler.UploadCustomWordlib(QString(), QStringLiteral("c"), path + "x", md5, 2), -1);
    QCOMPARE(m_server.requestCount(), 0);
    QCOMPARE(handler.UploadCustomWordlib(QString(), QStringLiteral("c"), path, md5, 2), 0);
    QCOMPARE(md5, QStringLiteral("0123456789abcdef0123456789abcdef"));
    QCOMPARE(QString::fromUtf8(m_server.requests(kUpload).first().partData("loginid")), QString());
}

// ---------------------------------------------------------------- logout

void TestUserWordlibSync::logoutRun_data()
{
    QTest::addColumn<QString>("library");    // see library()
    QTest::addColumn<QStringList>("uploads");
    QTest::addColumn<QString>("ask");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("uploadCount");
    QTest::addColumn<bool>("merged");
    // The tool log's line for the result (the logout writes it).
    QTest::addColumn<QString>("line");

    const QStringList ok{"200"};
    QTest::newRow("no library: nothing sent")
        << "missing" << ok << "200" << 1 << 0 << false << "用户词库不存在，退出不更新";
    QTest::newRow("upload ok") << "words" << ok << "200" << 0 << 1 << false << "退出登录，文件上传同步成功";
    QTest::newRow("upload 600") << "words" << QStringList{"600"} << "200" << 600 << 1 << false
                                << "服务器返回失败，错误码600";
    QTest::newRow("upload 710: merged and sent again")
        << "words" << QStringList{"710", "200"} << "200" << 0 << 2 << true << "退出登录，文件上传同步成功";
    QTest::newRow("upload 710, merge sent and refused")
        << "words" << QStringList{"710", "600"} << "200" << 600 << 2 << true << "服务器返回失败，错误码600";
    QTest::newRow("upload 710, ask 705")
        << "words" << QStringList{"710"} << "705" << 705 << 1 << false << "服务器返回失败，错误码705";
    // A library that fails the validity test is not sent (its own code,
    // not checked here: the line says it).
    const int refused = kAnyResult;
    QTest::newRow("damaged library: nothing sent")
        << "damaged" << ok << "200" << refused << 0 << false << "用户词库已损坏，未上传到服务器";
    QTest::newRow("library with a damaged page: nothing sent")
        << "damaged pages" << ok << "200" << refused << 0 << false << "用户词库已损坏，未上传到服务器";
    QTest::newRow("library without a word: nothing sent")
        << "empty" << ok << "200" << refused << 0 << false << "用户词库中没有词，未上传到服务器";
}

void TestUserWordlibSync::logoutRun()
{
    QFETCH(QString, library);
    QFETCH(QStringList, uploads);
    QFETCH(QString, ask);
    QFETCH(int, result);
    QFETCH(int, uploadCount);
    QFETCH(bool, merged);
    QFETCH(QString, line);

    setAnswers(uploads, ask);
    const QString path = UserWordlibSync::LibraryPath(QString());
    QCOMPARE(path, QDir::toNativeSeparators(Config::wordLibDirPath(0) + "/user.uwl"));
    const QByteArray before = this->library(library);
    if (library != QLatin1String("missing"))
        QVERIFY(TestEnv::writeFile(path, before));

    const int ran = UserWordlibSync::QuitUploadUserlib();
    if (result != kAnyResult)
        QCOMPARE(ran, result);
    QCOMPARE(UserWordlibSync::LogoutLogLine(ran), line);
    QCOMPARE(m_server.requests(kUpload).size(), uploadCount);
    if (uploadCount == 0) {
        QCOMPARE(m_server.requestCount(), 0);
        QCOMPARE(TestEnv::readFile(path), before);
        return;
    }
    for (const RecordedRequest& request : m_server.requests(kUpload))
        QCOMPARE(QString::fromUtf8(request.partData("loginid")), QString());
    QCOMPARE(Words(path), Expected(merged ? kLocalWords + kServerWords : kLocalWords));
}

void TestUserWordlibSync::logoutLogLines_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("line");
    QTest::newRow("0") << 0 << QStringLiteral("退出登录，文件上传同步成功");
    QTest::newRow("1") << 1 << QStringLiteral("用户词库不存在，退出不更新");
    QTest::newRow("666") << 666 << QStringLiteral("请求超时");
    QTest::newRow("600") << 600 << QStringLiteral("服务器返回失败，错误码600");
}

void TestUserWordlibSync::logoutLogLines()
{
    QFETCH(int, result);
    QFETCH(QString, line);
    QCOMPARE(UserWordlibSync::LogoutLogLine(result), line);
}

// ---------------------------------------------------------------- transfer

void TestUserWordlibSync::downloadNaming_data()
{
    QTest::addColumn<QString>("route");       // what the server answers at
    QTest::addColumn<QString>("address");     // relative address asked for
    QTest::addColumn<QString>("disposition");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stored");      // file name expected in the directory

    QTest::newRow("query, header name") << "/dl" << "/dl?id=1" << "attachment;filename=a.uwl" << "" << 0 << "a.uwl";
    QTest::newRow("query, quoted header name") << "/dl" << "/dl?id=1" << "attachment;filename=\"a.uwl\"" << "" << 0 << "a.uwl";
    QTest::newRow("query, caller's name") << "/dl" << "/dl?id=1" << "attachment;filename=a.uwl" << "user.uwl" << 0 << "user.uwl";
    QTest::newRow("query, two '='") << "/dl" << "/dl?id=1" << "a=b;filename=a.uwl" << "user.uwl" << -3 << "";
    QTest::newRow("query, header path reduced") << "/dl" << "/dl?id=1" << "filename=../../evil.uwl" << "" << 0 << "evil.uwl";
    QTest::newRow("no query, last segment") << "/files/b.uwl" << "/files/b.uwl" << "" << "" << 0 << "b.uwl";
    QTest::newRow("404") << "/none" << "/missing/user.uwl" << "" << "user.uwl" << -1 << "";
}

void TestUserWordlibSync::downloadNaming()
{
    QFETCH(QString, route);
    QFETCH(QString, address);
    QFETCH(QString, disposition);
    QFETCH(QString, fileName);
    QFETCH(int, code);
    QFETCH(QString, stored);

    FakeServer::Headers headers;
    if (!disposition.isEmpty())
        headers << qMakePair(QStringLiteral("Content-Disposition"), disposition);
    QVERIFY(m_server.setScenario(QJsonObject{{route, FakeServer::bytes(m_remote, headers)}}));
    const QString dir = Config::wordLibDirPath(0) + "dl";
    QVERIFY(QDir().mkpath(dir));

    NetworkHandler handler;
    QString target;
    QCOMPARE(UserWordlibTransfer::DownloadFileFromWeb(handler, m_server.url(address), dir, target, fileName), code);
    QStringList expected;
    if (!stored.isEmpty()) {
        expected << stored;
        QCOMPARE(QFileInfo(target).fileName(), stored);
    }
    QCOMPARE(QDir(dir).entryList(QDir::Files), expected);
    if (!stored.isEmpty())
        QCOMPARE(TestEnv::readFile(dir + "/" + stored), m_remote);
}

void TestUserWordlibSync::libraryWrittenSinceIsKept()
{
    const QString dir = Config::wordLibDirPath(0);
    QVERIFY(TestEnv::writeFile(dir + "user.uwl", m_local));
    const LibraryLock::Stamp readAs = LibraryLock::Stamp::Of(dir + "user.uwl");
    QVERIFY(TestEnv::writeFile(dir + "user.uwl", m_empty));   // the engine saved meanwhile
    QVERIFY(m_server.setScenario(QJsonObject{{kFile, FakeServer::bytes(m_remote)}}));
    NetworkHandler handler;
    QString target;
    // A code of its own: the download itself went well.
    const int code = UserWordlibTransfer::DownloadFileFromWeb(handler, fileUrl(), dir, target, "user.uwl", &readAs);
    QCOMPARE(code, UserWordlibTransfer::kLibraryChanged);
    QVERIFY(code != -1 && code != -2 && code != -3);
    QCOMPARE(TestEnv::readFile(dir + "user.uwl"), m_empty);
}

void TestUserWordlibSync::secondReplacementKeepsTheLibraryBeforeIt()
{
    const QString dir = Config::wordLibDirPath(0);
    QVERIFY(TestEnv::writeFile(dir + "user.uwl", m_local));
    NetworkHandler handler;
    QString target;
    QVERIFY(m_server.setScenario(QJsonObject{{kFile, FakeServer::bytes(m_empty)}}));
    QCOMPARE(UserWordlibTransfer::DownloadFileFromWeb(handler, fileUrl(), dir, target, "user.uwl"), 0);
    QVERIFY(m_server.setScenario(QJsonObject{{kFile, FakeServer::bytes(m_remote)}}));
    // The client's own name for it does the same.
    QCOMPARE(handler.DownloadFileFromWeb(fileUrl(), dir, target, "user.uwl"), 0);
    QCOMPARE(TestEnv::readFile(dir + "user.uwl"), m_remote);
    QCOMPARE(TestEnv::readFile(dir + "user.uwl.bak.tools"), m_empty);

    // A plain http address is never fetched.
    QString http = fileUrl();
    http.replace(0, 5, QStringLiteral("http"));
    m_server.clearRequests();
    QCOMPARE(UserWordlibTransfer::DownloadFileFromWeb(handler, http, dir, target, "user.uwl"), -1);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestUserWordlibSync::sweepWhileTheInstallWaitsForTheLock_data()
{
    QTest::addColumn<bool>("merge");
    QTest::newRow("installed (login)") << false;
    QTest::newRow("merged (合并)") << true;
}

// Another program has the library when the download is there; it lets go,
// and a settings tool that starts just then sweeps at once, before the
// waiting install looks at the lock again. The download is live: it stays,
// and is installed.
void TestUserWordlibSync::sweepWhileTheInstallWaitsForTheLock()
{
    QFETCH(bool, merge);
    const QString dir = Config::wordLibDirPath(0);
    const QString path = dir + "user.uwl";
    QVERIFY(TestEnv::writeFile(path, m_local));
    QVERIFY(m_server.setScenario(QJsonObject{{kFile, FakeServer::bytes(m_remote)}}));

    std::unique_ptr<LibraryLock> held;
    ForkedHolder other(
        [&] {
            held = std::make_unique<LibraryLock>(path);
            return held->Acquire(0) ? QByteArray("held") : QByteArray();
        },
        [&] {
            // Once through first, while the lock is still held (so nothing
            // can go yet): the sweep that counts then takes no time to
            // reach the lock.
            if (!LeftoverSweep::RemoveDeadLibraryDownloads(dir).isEmpty())
                return false;
            held->Release();
            return LeftoverSweep::RemoveDeadLibraryDownloads(dir).isEmpty();
        });
    QCOMPARE(other.report(), QByteArray("held"));

    QSemaphore downloaded;
    UserWordlibTransfer::SetStepHookForTests([&](const char* at) {
        if (qstrcmp(at, "downloaded") == 0)
            downloaded.release();
    });
    const auto unhook = qScopeGuard([] { UserWordlibTransfer::SetStepHookForTests({}); });
    int code = -100;
    std::unique_ptr<QThread> install(QThread::create([&] {
        NetworkHandler handler;
        QString target;
        code = merge ? UserWordlibTransfer::DownloadMergerFile(handler, fileUrl(), dir, target, "user.uwl")
                     : UserWordlibTransfer::DownloadFileFromWeb(handler, fileUrl(), dir, target, "user.uwl");
    }));
    install->start();
    const auto join = qScopeGuard([&] {
        other.kill();
        install->wait();
    });
    QVERIFY(downloaded.tryAcquire(1, 120000));
    // Right after the step the install goes for the lock; the pause only
    // makes sure it is in its wait, as a user meets it.
    QThread::msleep(100);
    const bool sweptNothing = other.finish();
    QVERIFY(install->wait(120000));

    QVERIFY2(sweptNothing, "the sweep removed the live download");
    QCOMPARE(code, 0);
    QCOMPARE(Words(path), merge ? Expected(kLocalWords + kServerWords) : Expected(kServerWords));
    QCOMPARE(TestEnv::readFile(path + ".bak.tools"), m_local);
    QCOMPARE(QDir(dir).entryList({"*.tmp.tools", ".download-*"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestUserWordlibSync::loginRunWaitsForAnotherProgramWithinItsBound_data()
{
    QTest::addColumn<QStringList>("uploads");
    QTest::addColumn<bool>("userLeaves");
    QTest::newRow("installed (upload 200)") << QStringList{"200"} << false;
    QTest::newRow("merged (upload 710)") << QStringList{"710", "200"} << false;
    QTest::newRow("installed, the user leaves during the wait") << QStringList{"200"} << true;
    QTest::newRow("merged, the user leaves during the wait") << QStringList{"710", "200"} << true;
}

// Another program keeps the library from before the login run's download
// to past the end of the run. The run waits for it no longer than a user may
// be kept waiting (30 s), and not at all once the user has left the window;
// it gives up the server's copy, starts nothing after it (no second upload)
// and leaves the library as it was.
void TestUserWordlibSync::loginRunWaitsForAnotherProgramWithinItsBound()
{
    QFETCH(QStringList, uploads);
    QFETCH(bool, userLeaves);
    const int kBoundMs = 30000;
    setAnswers(uploads, QStringLiteral("200"));
    const QString path = UserWordlibSync::LibraryPath(QStringLiteral("alice"));
    QVERIFY(TestEnv::writeFile(path, m_local));

    const std::unique_ptr<ForkedHolder> other = ForkedHolder::HoldingLibraryLock(path);
    QCOMPARE(other->report(), QByteArray("held"));

    // The user leaves as the download is there, right before the wait.
    std::atomic<bool> left{false};
    UserWordlibTransfer::SetStepHookForTests([&](const char* at) {
        if (userLeaves && qstrcmp(at, "downloaded") == 0)
            left = true;
    });
    const auto unhook = qScopeGuard([] { UserWordlibTransfer::SetStepHookForTests({}); });
    int result = -100;
    std::unique_ptr<QThread> run(QThread::create([&] {
        result = UserWordlibSync::UpdateUserWordlib(path, QStringLiteral("alice"), [&] { return !left.load(); });
    }));
    QElapsedTimer clock;
    clock.start();
    run->start();
    const auto join = qScopeGuard([&] {
        other->kill();
        run->wait();
    });
    // Past its bound it would still be waiting: the holder never lets go.
    QVERIFY2(run->wait(userLeaves ? kBoundMs : 2 * kBoundMs), "the run still waits for the other program");
    qInfo("the run ended after %lld ms", clock.elapsed());

    QCOMPARE(result == 0, uploads.first() == QLatin1String("200"));
    QCOMPARE(m_server.requests(kUpload).size(), 1);
    QCOMPARE(m_server.requests(kAsk).size(), 1);
    QCOMPARE(m_server.requests(kFile).size(), 1);
    QCOMPARE(TestEnv::readFile(path), m_local);
    QVERIFY(!QFile::exists(path + ".bak.tools"));
    QCOMPARE(QDir(QFileInfo(path).path()).entryList({"*.tmp.tools", ".download-*"}, QDir::Files | QDir::Hidden),
             QStringList());
}

// ---------------------------------------------------------------- faults

void TestUserWordlibSync::faultsLoseNoWord_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("download 500") << "500";
    QTest::newRow("download silent") << "silence";
    QTest::newRow("download truncated") << "truncated";
    QTest::newRow("download an error page with 200") << "html";
    QTest::newRow("merge tool fails without output") << "merge-fails";
    QTest::newRow("merge tool killed half-way through its output") << "merge-killed";
    QTest::newRow("merge tool missing") << "merge-missing";
    QTest::newRow("disk full") << "disk-full";
}

void TestUserWordlibSync::faultsLoseNoWord()
{
    QFETCH(QString, fault);
    QJsonObject file = FakeServer::bytes(m_remote);
    if (fault == QLatin1String("500"))
        file = FakeServer::status(500);
    else if (fault == QLatin1String("silence"))
        file = FakeServer::silence();
    else if (fault == QLatin1String("truncated"))
        file = FakeServer::bytes(m_remote.left(m_remote.size() / 2));
    else if (fault == QLatin1String("html"))
        file = FakeServer::text(QStringLiteral("<html>busy</html>"));
    // Logout with a different copy on the server: the path through download
    // and merge.
    setScenario({Code("710"), Code("200")}, {FakeServer::envelope("200", fileUrl())}, file);

    if (fault == QLatin1String("silence"))
        ServerRequest::SetWaitCapForTesting(3000);
    if (fault == QLatin1String("merge-fails"))
        QVERIFY(TestEnv::installFakeProgram("quillon-merge-wordlib", "exit 1\n"));
    if (fault == QLatin1String("merge-killed"))
        QVERIFY(TestEnv::installFakeProgram("quillon-merge-wordlib",
                                            "head -c 2000 \"$1\" > \"$3\"\nkill -9 $$\n"));
    if (fault.startsWith(QLatin1String("merge-")))
        UserWordlibTransfer::SetMergeProgramForTests(fault == QLatin1String("merge-missing")
                                                         ? TestEnv::fakeBinDir() + "/no-such-merge-tool"
                                                         : m_fakeMerge);

    const QString path = UserWordlibSync::LibraryPath(QString());
    QVERIFY(TestEnv::writeFile(path, m_local));
    int result = 0;
    if (fault == QLatin1String("disk-full")) {
        FileSizeLimit limit(1024);
        result = UserWordlibSync::QuitUploadUserlib();
    } else {
        result = UserWordlibSync::QuitUploadUserlib();
    }
    QVERIFY(result != 0);
    // Only the first upload: nothing half-done goes to the server.
    QCOMPARE(m_server.requests(kUpload).size(), 1);
    QCOMPARE(TestEnv::readFile(path), m_local);
    QCOMPARE(Words(path), Expected(kLocalWords));
    QVERIFY(!QFile::exists(path + ".tmp.tools"));
    // The private run directories are gone.
    QCOMPARE(QDir(WorkDir::defaultPath()).entryList({"usersync-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// At login a damaged library gets the server's copy only once it is kept
// aside whole: under a file-size limit (a full disk) it stays as it is, and
// the next login without the limit keeps it aside and installs the copy.
void TestUserWordlibSync::damagedLibraryStaysWithoutRoomToKeepItAside()
{
    setAnswers({"200"}, "200");
    const QString path = UserWordlibSync::LibraryPath(QStringLiteral("alice"));
    const QByteArray damaged = library(QStringLiteral("damaged"));
    QVERIFY(TestEnv::writeFile(path, damaged));
    const rlim_t limit = rlim_t(damaged.size() / 2);
    QVERIFY(m_remote.size() < qint64(limit));
    QFile::remove(Utils::GetConfigDirPath() + QStringLiteral("config_tools.log"));
    int result = 0;
    {
        FileSizeLimit limited(limit);
        result = UserWordlibSync::UpdateUserWordlib(path, QStringLiteral("alice"));
    }
    QCOMPARE(result, int(NetworkHandler::kLibraryDamaged));
    QCOMPARE(TestEnv::readFile(path), damaged);
    QVERIFY(!QFile::exists(path + ".damaged"));
    QVERIFY(!QFile::exists(path + ".tmp.tools"));
    QVERIFY2(ToolLog().contains(QStringLiteral("cannot keep the damaged user.uwl aside")), qPrintable(ToolLog()));
    QCOMPARE(m_server.requests(kUpload).size(), 0);

    QCOMPARE(UserWordlibSync::UpdateUserWordlib(path, QStringLiteral("alice")), int(NetworkHandler::kLibraryDamaged));
    QCOMPARE(TestEnv::readFile(path), m_remote);
    QCOMPARE(TestEnv::readFile(path + ".damaged"), damaged);
    QCOMPARE(m_server.requests(kUpload).size(), 0);
}

void TestUserWordlibSync::plantedWorkDirectoryIsRefused()
{
    // Another user got there first: the work directory is a symlink to a
    // directory of theirs.
    const QString work = WorkDir::defaultPath();
    const QString theirs = TestEnv::tmpDir() + "/theirs-" + QString::number(QCoreApplication::applicationPid());
    QVERIFY(QDir().mkpath(theirs));
    QVERIFY(TestEnv::writeFile(theirs + "/user.uwl", m_remote));
    QDir(work).removeRecursively();
    QVERIFY(QFile::link(theirs, QDir::cleanPath(work)));

    setScenario({Code("710"), Code("200")}, {FakeServer::envelope("200", fileUrl())});
    const QString path = UserWordlibSync::LibraryPath(QString());
    QVERIFY(TestEnv::writeFile(path, m_local));
    const int result = UserWordlibSync::QuitUploadUserlib();
    QFile::remove(QDir::cleanPath(work));

    QCOMPARE(result, 2);
    QCOMPARE(TestEnv::readFile(path), m_local);
    QCOMPARE(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"user.uwl"});
    QCOMPARE(TestEnv::readFile(theirs + "/user.uwl"), m_remote);
}

void TestUserWordlibSync::killedBetweenStepsLosesNoWord_data()
{
    QTest::addColumn<QString>("mergeScript");
    // The merge tool kills the settings tool while it merges, or right after
    // it has written the merge (before the library is replaced).
    QTest::newRow("killed during the merge") << "head -c 2000 \"$1\" > \"$3\"\nkill -9 $PPID\nsleep 5\n";
    QTest::newRow("killed after the merge") << QStringLiteral("\"%1\" \"$@\"\nkill -9 $PPID\nsleep 5\n")
                                                   .arg(TestEnv::program("quillon-merge-wordlib"));
}

void TestUserWordlibSync::killedBetweenStepsLosesNoWord()
{
    QFETCH(QString, mergeScript);
    QVERIFY(TestEnv::installFakeProgram("quillon-merge-wordlib", mergeScript));
    setScenario({Code("710"), Code("200")}, {FakeServer::envelope("200", fileUrl())});
    const QString path = UserWordlibSync::LibraryPath(QString());
    QVERIFY(TestEnv::writeFile(path, m_local));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLON_TEST_SYNC_CHILD"), m_fakeMerge);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childLogoutRun")});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(TestEnv::readFile(path), m_local);

    // The next logout finishes the job with every word of both libraries.
    QVERIFY(m_server.setScenario(QJsonObject{{kUpload, QJsonArray{Code("710"), Code("200")}},
                                             {kAsk, FakeServer::envelope("200", fileUrl())},
                                             {kFile, FakeServer::bytes(m_remote)}}));
    QCOMPARE(UserWordlibSync::QuitUploadUserlib(), 0);
    QCOMPARE(Words(path), Expected(kLocalWords + kServerWords));
}

void TestUserWordlibSync::childLogoutRun()
{
    const QString mergeProgram = qEnvironmentVariable("QUILLON_TEST_SYNC_CHILD");
    if (mergeProgram.isEmpty())
        QSKIP("runs only as the child of killedBetweenStepsLosesNoWord");
    UserWordlibTransfer::SetMergeProgramForTests(mergeProgram);
    UserWordlibSync::QuitUploadUserlib();
    QFAIL("the merge tool should have killed this process");
}

QTEST_GUILESS_MAIN(TestUserWordlibSync)
#include "tst_userwordlibsync.moc"
