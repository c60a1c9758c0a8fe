/*
 * Tests NetworkHandler against FakeServer instances over HTTPS. RunOp maps each Op to one handler
 * call with fixed arguments, RouteOf and GoodReply give the route and the reply that makes that
 * call succeed, and ServerFixture::Serve installs routes on the shared m_server before each test.
 * The checks cover the exact request on the wire, the return code for each kind of answer, refusal
 * of a foreign certificate, envelope parsing, word-library replacement with backups, and size and
 * time limits under hostile answers. cleanup resets both test caps and removes the config and
 * download directories, so no test sees another's files or limits.
 */
#include "config.h"
#include "messagecapture.h"
#include "networkhandler.h"
#include "replyreceiver.h"
#include "serverfixture.h"
#include "serverrequest.h"
#include "testenv.h"
#include "utils.h"
#include "uwlfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

using Items = QList<QPair<QString, QString>>;
using Headers = FakeServer::Headers;
// Registers the ordered list of query items so it can serve as a QTest data column and be compared
// with what the server recorded.
Q_DECLARE_METATYPE(Items)

namespace {

// Gives lower-case hex. The full-download row that passes the same digest in upper case expects
// failure, so the handler's comparison is case-sensitive.
QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// The system library path in word-library directory 0, the file that full downloads replace and
// that hostile answers must leave untouched.
QString SysUwl()
{
    return Config::wordLibDirPath(0) + QStringLiteral("sys.uwl");
}

// The upload envelope tests look for their expected line anywhere in this file's text.
QString ReadLog()
{
    // The general log of the server client.
    return QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("config_tools.log")));
}

// Every operation of the client, run against the server the store points at.
enum class Op { Probe, SysUpdate, FullDownload, Blocks, List, ProfessDownload, UserQuery, UserDownload, Upload };

// code holds the handler call's return value. out holds the operation's output string, or stays
// empty where the operation has none.
struct Run {
    int code = 0;
    QString out;    // an operation's main out value
};

// Passes the full download's checks, yet is rejected as an upload ("damaged library" row), so it
// tests downloads but cannot stand in for a user library.
const QByteArray kLibrary = ServerFixture::Library(2, 'x');

// A user library as the upload sends it: one that passes the validity test.
QByteArray UserLibrary()
{
    // A single-word user library. The "library without a word" row shows that an empty library
    // fails the validity test.
    return uwlfixture::Build(QStringLiteral("用户词库"), {{QStringLiteral("你好"), QStringLiteral("ni'hao")}});
}

// Removed in cleanup, so each test starts without a downloads directory and must create it itself.
QString DownloadDir()
{
    return TestEnv::root() + QStringLiteral("/downloads/");
}

// A new handler per call keeps state from leaking between rows. Only the download operations take
// an address from server; the others find m_server through the address Serve stores.
Run RunOp(Op op, const FakeServer& server)
{
    NetworkHandler handler;
    Run run;
    switch (op) {
    case Op::Probe:
        // The client id, version, count argument and date pass through verbatim: exactRequest
        // expects them as query values, with fromos "2" taken from the argument.
        run.code = handler.test_network_connection(server.baseUrl(), QStringLiteral("1.0.0"), 2,
                                                   QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                   QStringLiteral("2024-3-5 10:00:00"));
        break;
    case Op::SysUpdate: {
        QString md5;
        // md5 "abc" goes out as the current library's digest. The download address lands in
        // run.out, and the digest output is not checked here.
        run.code = handler.check_system_wordlib_update(QStringLiteral("abc"), run.out, md5);
        break;
    }
    case Op::FullDownload:
        run.code = handler.download_full_sys_wordlib(server.url(QStringLiteral("/files/sys.uwl")), Md5(kLibrary));
        break;
    case Op::Blocks: {
        WORDLIB_BLOCK_INFO block;
        block.block = 4;
        run.code = handler.DownloadSysWordlibBlockFromServer(QStringLiteral("cid"), QStringLiteral("user"), {block});
        // The archive is read back and base64-encoded into out, so hostileAnswer can require an
        // empty string when no archive remains for the merge.
        run.out = QString::fromLatin1(TestEnv::readFile(handler.BlockArchivePath()).toBase64());
        break;
    }
    case Op::List: {
        QVector<WordlibListInfo> list;
        run.code = handler.get_profess_wordlib_list(list);
        // out is the number of entries appended, as text.
        run.out = QString::number(list.size());
        break;
    }
    case Op::ProfessDownload:
        QDir().mkpath(DownloadDir());
        // Directory form: the file name is taken from the answer's Content-Disposition, since no
        // name is given here.
        run.code = handler.DownloadFileFromWeb(server.url(QStringLiteral("/files/p.uwl")), DownloadDir(), QString(),
                                               QString());
        break;
    case Op::UserQuery: {
        QString addr, cid;
        run.code = handler.GetCurrentUserUserwordlibMD5(QStringLiteral("user"), QStringLiteral("cid"), run.out, addr, cid);
        break;
    }
    case Op::UserDownload:
        QDir().mkpath(DownloadDir());
        // File form: the second argument is the full target path, and no Content-Disposition is
        // needed when the address has no query.
        run.code = handler.DownloadFileFromWeb(server.url(QStringLiteral("/files/user.uwl")),
                                               DownloadDir() + QStringLiteral("user.uwl.download"));
        break;
    case Op::Upload: {
        const QString file = TestEnv::root() + QStringLiteral("/upload/user.uwl");
        // The library is written afresh before each upload, so the file exists even after cleanup
        // has run.
        TestEnv::writeFile(file, UserLibrary());
        run.code = handler.UploadCustomWordlib(QStringLiteral("user"), QStringLiteral("cid"), file, run.out);
        break;
    }
    }
    return run;
}

// The route an operation's request takes, and the answer that makes it succeed.
QString RouteOf(Op op)
{
    // Each Op has its own route, so a Serve with a single route answers only the operation under
    // test.
    switch (op) {
    case Op::Probe: return QStringLiteral("/taskapi/v1/stat/notifyinputcount");
    case Op::SysUpdate: return QStringLiteral("/taskapi/v1/dict/main");
    case Op::FullDownload: return QStringLiteral("/files/sys.uwl");
    case Op::Blocks: return QStringLiteral("/taskapi/v1/dict/downloadmainincrement");
    case Op::List: return QStringLiteral("/taskapi/v1/dict/dictlist");
    case Op::ProfessDownload: return QStringLiteral("/files/p.uwl");
    case Op::UserQuery: return QStringLiteral("/taskapi/v1/dict/customdownload");
    case Op::UserDownload: return QStringLiteral("/files/user.uwl");
    case Op::Upload: return QStringLiteral("/taskapi/v1/dict/customupload");
    }
    // Reached only for a value outside the enum.
    return QString();
}

// Each reply is the smallest answer with which the operation returns 0, which outcome and
// exactRequest rely on.
QJsonObject GoodReply(Op op)
{
    switch (op) {
    case Op::Probe: return FakeServer::text(QStringLiteral("ok"));
    // update "false" is a success that yields no download address.
    case Op::SysUpdate: return FakeServer::envelope(QStringLiteral("200"), QJsonObject{{"update", "false"}});
    case Op::FullDownload: return FakeServer::bytes(kLibrary);
    case Op::Blocks: return FakeServer::bytes("PK-archive");
    case Op::List:
        return FakeServer::json(QJsonArray{QJsonObject{{"fileName", "sifa"}, {"viewName", "司法"}}});
    case Op::ProfessDownload:
        // The directory-form download has no name of its own, so the header must supply p.uwl.
        return FakeServer::bytes(kLibrary, {{"Content-Disposition", "attachment; filename=p.uwl"}});
    case Op::UserQuery:
        return FakeServer::json(QJsonObject{{"code", "200"}, {"message", "ok"},
                                            {"newinfo", QJsonObject{{"md5", "m"}, {"addr", "a"}, {"clientid", "c"}}}});
    case Op::UserDownload: return FakeServer::bytes(kLibrary);
    case Op::Upload: return FakeServer::envelope(QStringLiteral("200"), QJsonObject{{"md5", "up"}});
    }
    return {};
}

// The array is indexed by the enum value, so its order must follow the declaration of Op exactly.
const char* NameOf(Op op)
{
    static const char* names[] = {"probe", "sys update", "full download", "blocks", "list",
                                  "profess download", "user query", "user download", "upload"};
    return names[int(op)];
}

} // namespace

// Lets Op be a QTest column. It must come after the enum is defined.
Q_DECLARE_METATYPE(Op)

class TestNetworkHandler : public QObject
{
    Q_OBJECT

private:
    // One server for the whole run; each test gives it its replies.
    FakeServer m_server;
    // Its certificate comes from a CA the programs do not know.
    FakeServer m_foreign;


private slots:
    void initTestCase() { TestEnv::requireIsolation(); }
    // The two test caps go back to 0 after every test, since several tests lower them and later
    // tests expect the normal limits.
    void cleanup()
    {
        ServerRequest::SetWaitCapForTesting(0);
        ReplyReceiver::SetSizeCapForTesting(0);
        QDir(TestEnv::configDir()).removeRecursively();
        QDir(DownloadDir()).removeRecursively();
    }

    // ---- what goes over the wire ----

    void exactRequest_data()
    {
        // Query items are compared as an ordered list, so both parameter order and values are
        // fixed.
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("method");
        QTest::addColumn<Items>("query");
        const QString cid = ServerFixture::ClientId();
        const QString version = Utils::GetVersion();
        const QString fromos = QString::number(Utils::GetOSTypeIndex());
        QTest::newRow("probe") << Op::Probe << "GET"
                               << Items{{"clientid", "0123456789abcdef0123456789abcdef"}, {"version", "1.0.0"},
                                        {"inputcount", "0"}, {"date", "2024-3-5 10:00:00"}, {"fromos", "2"},
                                        {"loginid", ""}};
        QTest::newRow("sys update") << Op::SysUpdate << "GET"
                                    << Items{{"md5", "abc"}, {"optype", "1"}, {"reqver", "2"}, {"version", version},
                                             {"fromos", fromos}, {"clientid", cid}};
        // Blocks sends the block numbers as blockList, followed by the caller's client and login
        // ids.
        QTest::newRow("blocks") << Op::Blocks << "GET"
                                << Items{{"blockList", "4"}, {"clientid", "cid"}, {"loginid", "user"},
                                         {"version", version}, {"fromos", fromos}, {"reqver", "2"}, {"optype", "1"}};
        QTest::newRow("list") << Op::List << "GET" << Items(ServerFixture::CommonParams());
        QTest::newRow("user query") << Op::UserQuery << "GET"
                                    << Items{{"loginid", "user"}, {"clientid", "cid"}, {"fromos", fromos},
                                             {"version", version}, {"optype", "1"}};
        QTest::newRow("upload") << Op::Upload << "POST" << Items(ServerFixture::CommonParams());
        // The full download asks for the given address as it stands and adds no query.
        QTest::newRow("full download") << Op::FullDownload << "GET" << Items();
    }

    // Exactly one request per operation: a successful call never retries or sends a second
    // request.
    void exactRequest()
    {
        QFETCH(Op, op);
        QFETCH(QString, method);
        QFETCH(Items, query);
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(op), GoodReply(op)}}));
        QCOMPARE(RunOp(op, m_server).code, 0);
        const QList<RecordedRequest> requests = m_server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method(), method);
        QCOMPARE(requests.first().path(), RouteOf(op));
        QCOMPARE(requests.first().queryItems(), query);
    }

    // Reserved characters in values are escaped: "a&b=c#d" goes out as a%26b%3Dc%23d and a space
    // as %20, not "+". loginid and clientid lead the query in that order.
    void queryValuesArePercentEncoded()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::UserQuery), GoodReply(Op::UserQuery)}}));
        NetworkHandler handler;
        QString md5, addr, cid;
        QCOMPARE(handler.GetCurrentUserUserwordlibMD5(QStringLiteral("a&b=c#d"), QStringLiteral("x y"), md5, addr, cid), 0);
        const RecordedRequest r = m_server.requests().first();
        QCOMPARE(r.query("loginid"), QStringLiteral("a&b=c#d"));
        QCOMPARE(r.query("clientid"), QStringLiteral("x y"));
        QVERIFY(r.rawQuery().startsWith(QStringLiteral("loginid=a%26b%3Dc%23d&clientid=x%20y&")));
    }

    // The parts go in the order dict, loginid, clientid, fromos. The dict part carries a single
    // header whose value has no space before filename.
    void uploadSendsFourPartsInOrder()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::Upload), GoodReply(Op::Upload)}}));
        const Run run = RunOp(Op::Upload, m_server);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("up"));
        const RecordedRequest r = m_server.requests().first();
        QCOMPARE(r.partNames(), (QStringList{"dict", "loginid", "clientid", "fromos"}));
        QCOMPARE(r.part("dict").value("filename").toString(), QStringLiteral("user.uwl"));
        QCOMPARE(r.partData("dict"), UserLibrary());
        QCOMPARE(r.partData("loginid"), QByteArray("user"));
        QCOMPARE(r.partData("clientid"), QByteArray("cid"));
        QCOMPARE(r.partData("fromos"), QByteArray::number(Utils::GetOSTypeIndex()));
        const QJsonArray dictHeaders = r.part("dict").value("headers").toArray();
        QCOMPARE(dictHeaders.size(), 1);
        QCOMPARE(dictHeaders.first().toArray().at(1).toString(),
                 QStringLiteral("form-data; name=\"dict\";filename=\"user.uwl\""));
    }

    // Nothing is sent without a file or a client id, nor a library that
    // fails the validity test.
    void uploadSendsNothing_data()
    {
        // An empty library means no file is written. A missing file and an empty client id both
        // return 9 before anything else is checked.
        QTest::addColumn<QByteArray>("library");  // empty: no file
        QTest::addColumn<QString>("clientid");
        QTest::addColumn<int>("expected");
        QTest::newRow("no file") << QByteArray() << "cid" << 9;
        QTest::newRow("empty client id") << UserLibrary() << "" << 9;
        QTest::newRow("damaged library") << kLibrary << "cid" << int(RequestOutcome::LibraryNotSound);
        QTest::newRow("library without a word")
            << ServerFixture::Library(1) << "cid" << int(RequestOutcome::LibraryNotSound);
    }

    // Every row must leave the md5 output at "old" and send no request at all.
    void uploadSendsNothing()
    {
        QFETCH(QByteArray, library);
        QFETCH(QString, clientid);
        QFETCH(int, expected);
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::Upload), GoodReply(Op::Upload)}}));
        const QString file = TestEnv::root() + QStringLiteral("/upload/none.uwl");
        QFile::remove(file);
        if (!library.isEmpty())
            QVERIFY(TestEnv::writeFile(file, library));
        NetworkHandler handler;
        QString md5 = QStringLiteral("old");
        QCOMPARE(handler.UploadCustomWordlib(QStringLiteral("user"), clientid, file, md5), expected);
        QCOMPARE(md5, QStringLiteral("old"));
        QCOMPARE(m_server.requestCount(), 0);
    }

    // ---- outcomes: every operation against every kind of answer ----

    void outcome_data()
    {
        // capWait is set only for silence rows, where the real wait would be far too long for a
        // test.
        QTest::addColumn<Op>("op");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("capWait");

        struct Row {
            Op op;
            int ok, notFound, serverError, malformed, silence, dropped;
        };
        // The list operation returns the network error itself, so its codes come from
        // QNetworkReply.
        const int nf = int(QNetworkReply::ContentNotFoundError);
        const int ise = int(QNetworkReply::InternalServerError);
        const int closed = int(QNetworkReply::RemoteHostClosedError);
        // Per operation, the expected code for a good answer, 404, 500, a malformed body, silence
        // and a dropped connection. The codes differ between operations and are compared exactly
        // as written.
        const Row rows[] = {
            {Op::Probe, 0, 3, 3, 0, 1, 2},
            {Op::SysUpdate, 0, 2, 2, 3, 1, 2},
            {Op::FullDownload, 0, 2, 2, 10, 1, 2},
            {Op::Blocks, 0, 2, 2, 0, 1, 2},
            {Op::List, 0, nf, ise, -1, 666, closed},
            {Op::ProfessDownload, 0, -1, -1, -3, -1, -1},
            {Op::UserQuery, 0, 2, 2, 3, 1, 2},
            {Op::UserDownload, 0, 2, 2, 0, 2, 2},
            {Op::Upload, 0, 2, 2, -1, 1, 2},
        };
        for (const Row& row : rows) {
            const QByteArray name(NameOf(row.op));
            QTest::newRow(name + ": good answer") << row.op << GoodReply(row.op) << row.ok << false;
            QTest::newRow(name + ": 404") << row.op << FakeServer::status(404) << row.notFound << false;
            QTest::newRow(name + ": 500") << row.op << FakeServer::status(500) << row.serverError << false;
            QTest::newRow(name + ": malformed body") << row.op << ServerFixture::Malformed() << row.malformed << false;
            QTest::newRow(name + ": silence") << row.op << FakeServer::silence() << row.silence << true;
            QTest::newRow(name + ": dropped connection") << row.op << ServerFixture::Dropped() << row.dropped << false;
        }
    }

    // Each row serves one answer on the operation's own route and compares only the return code.
    void outcome()
    {
        QFETCH(Op, op);
        QFETCH(QJsonObject, reply);
        QFETCH(int, expected);
        QFETCH(bool, capWait);
        // Waits of ten minutes become 1.5 s; a silent server stays silent.
        if (capWait)
            ServerRequest::SetWaitCapForTesting(1500);
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(op), reply}}));
        QCOMPARE(RunOp(op, m_server).code, expected);
        // Qt sends a request once more when its connection closed before
        // any answer, so a dropped connection may be seen more than once.
        QVERIFY(m_server.requestCount() >= 1);
    }

    // ---- a limit of the request's own outlasts the stall limit ----

    void probeWaitsOutSilence_data()
    {
        // Two kinds of silence: a full TLS session that never sends an HTTP answer, and a bare TCP
        // listener that never answers the TLS handshake.
        QTest::addColumn<bool>("bareSocket");
        QTest::newRow("TLS set up, no HTTP answer") << false;
        QTest::newRow("connection accepted, no TLS answer") << true;
    }

    // With the cap at the stall limit plus 2 s, both kinds must still return 1, the probe's
    // time-out result, and not the network-error result a stall would give.
    void probeWaitsOutSilence()
    {
        QFETCH(bool, bareSocket);
        // The probe's ten minutes become just over the stall limit, which
        // stays as it is: a wait the stall limit would end as a network
        // error must last until the probe's own time-out.
        ServerRequest::SetWaitCapForTesting(ServerRequest::kStallTimeoutMs + 2000);
        QTcpServer silent;
        QString base;
        if (bareSocket) {
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            // A QTcpServer accepts the connection but never speaks TLS, so the handshake stalls.
            base = QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort());
        } else {
            QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::Probe), FakeServer::silence()}}));
            base = m_server.baseUrl();
        }
        NetworkHandler handler;
        QCOMPARE(handler.test_network_connection(base, QStringLiteral("1.0.0"), 2,
                                                 QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                 QStringLiteral("2024-3-5 10:00:00")),
                 1);
        // In the TLS case the probe sends its request once and does not resend it while waiting.
        if (!bareSocket)
            QCOMPARE(m_server.requestCount(), 1);
    }

    // Every operation must refuse a certificate from an unknown CA. List reports the handshake
    // error itself and the directory-form download reports -1.
    void foreignCertificateIsRefused_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("expected");
        const int handshake = int(QNetworkReply::SslHandshakeFailedError);
        const QList<QPair<Op, int>> rows = {
            {Op::Probe, 2}, {Op::SysUpdate, 2}, {Op::FullDownload, 2}, {Op::Blocks, 2}, {Op::List, handshake},
            {Op::ProfessDownload, -1}, {Op::UserQuery, 2}, {Op::UserDownload, 2}, {Op::Upload, 2}};
        for (const auto& row : rows)
            QTest::newRow(NameOf(row.first)) << row.first << row.second;
    }

    // The refusal happens during the handshake, so no request is recorded, and neither sys.uwl nor
    // any download file exists afterwards.
    void foreignCertificateIsRefused()
    {
        QFETCH(Op, op);
        QFETCH(int, expected);
        QVERIFY(ServerFixture::Serve(m_foreign, {{RouteOf(op), GoodReply(op)}}, FakeServer::Cert::Other));
        const Run run = RunOp(op, m_foreign);
        QCOMPARE(run.code, expected);
        // Nothing reached the server's handler, nothing was written.
        QCOMPARE(m_foreign.requestCount(), 0);
        QVERIFY(!QFileInfo::exists(SysUwl()));
        QVERIFY(QDir(DownloadDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // ---- envelope ----

    void uploadEnvelope_data()
    {
        // The envelope's code must be a decimal string. A numeric 200 returns -2 and logs an empty
        // code, and a 200 without a message also returns -2.
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("md5");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("200") << QJsonObject{{"code", "200"}, {"message", "ok"}, {"result", QJsonObject{{"md5", "m"}}}}
                             << 0 << "m" << "";
        QTest::newRow("710") << QJsonObject{{"code", "710"}, {"message", "full"}} << 710 << "old"
                             << "上传用户词库返回值为code:710";
        QTest::newRow("701") << QJsonObject{{"code", "701"}, {"message", "x"}} << 701 << "old"
                             << "上传用户词库返回值为code:701";
        QTest::newRow("no message") << QJsonObject{{"code", "200"}} << -2 << "old"
                                    << "上传用户词库返回的json数据不包含code和message";
        // Not a decimal text: cannot be told from success, so not one.
        QTest::newRow("code abc") << QJsonObject{{"code", "abc"}, {"message", "x"}} << -2 << "old"
                                  << "上传用户词库返回值为code:abc";
        QTest::newRow("numeric 200") << QJsonObject{{"code", 200}, {"message", "x"}} << -2 << "old"
                                     << "上传用户词库返回值为code:";
    }

    // The md5 output changes only on success. The empty login id is still sent as an empty loginid
    // part.
    void uploadEnvelope()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, expected);
        QFETCH(QString, md5);
        QFETCH(QString, logLine);
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::Upload), FakeServer::json(body)}}));
        const QString file = TestEnv::root() + QStringLiteral("/upload/user.uwl");
        QVERIFY(TestEnv::writeFile(file, UserLibrary()));
        NetworkHandler handler;
        QString out = QStringLiteral("old");
        QCOMPARE(handler.UploadCustomWordlib(QString(), QStringLiteral("cid"), file, out), expected);
        QCOMPARE(out, md5);
        if (!logLine.isEmpty())
            QVERIFY2(ReadLog().contains(logLine), qPrintable(ReadLog()));
        // An empty login id goes out as an empty part.
        QCOMPARE(m_server.requests().first().partData("loginid"), QByteArray());
    }

    // Only code "200" with a newinfo object returns 0 and fills all three outputs. Any other case
    // leaves them at "o": 5 for a missing newinfo or a non-200 code, 4 for a missing code.
    void userQuery_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("out");
        const QJsonObject info{{"md5", "m"}, {"addr", "https://x/u"}, {"clientid", "c"}};
        QTest::newRow("200 with newinfo") << QJsonObject{{"code", "200"}, {"message", "ok"}, {"newinfo", info}} << 0
                                          << QStringList{"m", "https://x/u", "c"};
        QTest::newRow("200 without newinfo") << QJsonObject{{"code", "200"}, {"message", "ok"}} << 5
                                             << QStringList{"o", "o", "o"};
        QTest::newRow("605") << QJsonObject{{"code", "605"}, {"message", "no"}, {"newinfo", info}} << 5
                             << QStringList{"o", "o", "o"};
        QTest::newRow("no code") << QJsonObject{{"message", "ok"}, {"newinfo", info}} << 4
                                 << QStringList{"o", "o", "o"};
    }

    // Each output starts as "o", so any output the handler touches on failure shows up in the
    // comparison.
    void userQuery()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, expected);
        QFETCH(QStringList, out);
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::UserQuery), FakeServer::json(body)}}));
        NetworkHandler handler;
        QString md5 = "o", addr = "o", cid = "o";
        QCOMPARE(handler.GetCurrentUserUserwordlibMD5("u", "c", md5, addr, cid), expected);
        QCOMPARE((QStringList{md5, addr, cid}), out);
    }

    // ---- system word library ----

    void sysUpdateAnswer_data()
    {
        // update must be the string "true" or "false". A boolean true counts like a missing field
        // (99). With update "false", both outputs stay empty.
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("url");     // "{S}" stands for the server address
        QTest::addColumn<QString>("md5");
        const QString cid = ServerFixture::ClientId();
        const QString v = Utils::GetVersion();
        const QString os = QString::number(Utils::GetOSTypeIndex());
        QTest::newRow("false") << QJsonObject{{"update", "false"}} << 0 << "" << "";
        QTest::newRow("missing") << QJsonObject{} << 99 << "" << "";
        QTest::newRow("boolean true") << QJsonObject{{"update", true}} << 99 << "" << "";
        // addrtype server builds a downloadmain address on the store's server, with dictid from id
        // and an empty loginid.
        QTest::newRow("server")
            << QJsonObject{{"update", "true"}, {"id", "7"}, {"addrtype", "server"}, {"md5", "m"}} << 0
            << QStringLiteral("{S}/taskapi/v1/dict/downloadmain?dictid=7&clientid=%1&loginid=&version=%2&optype=1&reqver=2&fromos=%3")
                   .arg(cid, v, os)
            << "m";
        // A CDN address without a query gets "?version=...". One that already has a version keeps
        // it and gets only fromos, clientid and optype, appended with "&".
        QTest::newRow("cdn without query")
            << QJsonObject{{"update", "true"}, {"addrtype", "cdn"}, {"addr", "https://cdn.test/sys.uwl"}, {"md5", "m"}}
            << 0
            << QStringLiteral("https://cdn.test/sys.uwl?version=%1&fromos=%2&clientid=%3&optype=1").arg(v, os, cid)
            << "m";
        QTest::newRow("cdn with a version")
            << QJsonObject{{"update", "true"}, {"addrtype", "cdn"}, {"addr", "https://cdn.test/s?version=9"}, {"md5", "m"}}
            << 0 << QStringLiteral("https://cdn.test/s?version=9&fromos=%1&clientid=%2&optype=1").arg(os, cid) << "m";
    }

    // The envelope has no code at all, yet the "false" row still returns 0, so only result is
    // read.
    void sysUpdateAnswer()
    {
        QFETCH(QJsonObject, result);
        QFETCH(int, expected);
        QFETCH(QString, url);
        QFETCH(QString, md5);
        // The envelope's code is not looked at.
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::SysUpdate), FakeServer::json(QJsonObject{{"result", result}})}}));
        NetworkHandler handler;
        QString outUrl, outMd5;
        QCOMPARE(handler.check_system_wordlib_update(QStringLiteral("abc"), outUrl, outMd5), expected);
        QCOMPARE(outUrl, url.replace(QStringLiteral("{S}"), m_server.baseUrl()));
        QCOMPARE(outMd5, md5);
    }

    // The digest is compared case-sensitively, a right digest alone is not enough ("hello" still
    // gives 10), and an empty body returns 99.
    void fullDownloadReplacesOnlyAVerifiedLibrary_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("md5");      // "" : the body's own
        QTest::addColumn<int>("expected");
        QTest::newRow("verified") << kLibrary << "" << 0;
        QTest::newRow("wrong md5") << kLibrary << "0123" << 10;
        QTest::newRow("upper-case md5") << kLibrary << Md5(kLibrary).toUpper() << 10;
        QTest::newRow("right md5, not a library") << QByteArray("hello") << "" << 10;
        QTest::newRow("empty body") << QByteArray() << "" << 99;
    }

    // On success the new body replaces sys.uwl and the old one becomes sys.uwl.bak beside a lock
    // file. On any failure sys.uwl keeps its old bytes and nothing else is left.
    void fullDownloadReplacesOnlyAVerifiedLibrary()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, md5);
        QFETCH(int, expected);
        QVERIFY(ServerFixture::Serve(m_server, {{"/files/sys.uwl", FakeServer::bytes(body)}}));
        const QByteArray old = ServerFixture::Library(1, 'o');
        QVERIFY(TestEnv::writeFile(SysUwl(), old));
        NetworkHandler handler;
        QCOMPARE(handler.download_full_sys_wordlib(m_server.url("/files/sys.uwl"), md5.isEmpty() ? Md5(body) : md5),
                 expected);
        const QStringList left = QDir(Config::wordLibDirPath(0)).entryList(QDir::Files | QDir::Hidden);
        if (expected == 0) {
            QCOMPARE(TestEnv::readFile(SysUwl()), body);
            QCOMPARE(TestEnv::readFile(SysUwl() + ".bak"), old);
            // With the lock file the replacement took, for the next writer.
            QCOMPARE(left, (QStringList{".sys.uwl.lock", "sys.uwl", "sys.uwl.bak"}));
        } else {
            QCOMPARE(TestEnv::readFile(SysUwl()), old);
            QCOMPARE(left, QStringList{"sys.uwl"});
        }
    }

    // Only blocks not marked "cdn" are requested. Blocks 3 to 6 typed cdn, server, "", server give
    // blockList "4,5,6", so an empty type counts like server.
    void blockListTakesServerBlocksOnly()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::Blocks), GoodReply(Op::Blocks)}}));
        QVector<WORDLIB_BLOCK_INFO> blocks(4);
        const char* types[] = {"cdn", "server", "", "server"};
        for (int i = 0; i < 4; ++i) {
            blocks[i].block = 3 + i;
            blocks[i].addrtype = QString::fromLatin1(types[i]);
        }
        QString archive;
        {
            NetworkHandler handler;
            // The archive lands in a directory of the handler's own under the temporary directory,
            // and leaving the scope deletes that directory.
            QCOMPARE(handler.DownloadSysWordlibBlockFromServer("c", "l", blocks), 0);
            archive = handler.BlockArchivePath();
            QCOMPARE(TestEnv::readFile(archive), QByteArray("PK-archive"));
            QVERIFY(archive.startsWith(Utils::GetTmpDir()));
        }
        // The handler's own run directory goes with it.
        QVERIFY(!QFileInfo::exists(archive));
        QCOMPARE(m_server.requests().first().query("blockList"), QStringLiteral("4,5,6"));

        // Two handlers never share an archive.
        NetworkHandler a, b;
        // Each handler picks a separate archive path, so concurrent handlers cannot overwrite each
        // other's download.
        QVERIFY(a.BlockArchivePath() != b.BlockArchivePath());
        // A caller's own directory.
        const QString own = TestEnv::root() + QStringLiteral("/own");
        QVERIFY(QDir().mkpath(own));
        // The directory is made accessible to the owner only before it is handed to the handler.
        QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        a.SetBlockArchiveDir(own);
        QCOMPARE(a.DownloadSysWordlibBlockFromServer("c", "l", blocks), 0);
        // In a directory the caller sets, the archive is named tmp.zip.
        QCOMPARE(TestEnv::readFile(own + "/tmp.zip"), QByteArray("PK-archive"));
    }

    // ---- professional word libraries ----

    void professList()
    {
        // The second entry has no viewName and is skipped. The third has a boolean autopublish,
        // which counts as false. Kept names get ".uwl" appended.
        const QJsonArray entries{
            QJsonObject{{"fileName", "sifa"}, {"viewName", "司法"}, {"downloadUrl", "https://x/sifa"}, {"type", "t"},
                        {"md5", "m"}, {"autopublish", "true"}},
            QJsonObject{{"fileName", "noview"}},
            QJsonObject{{"fileName", "yixue"}, {"viewName", "医学"}, {"autopublish", true}},
        };
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::List), FakeServer::json(entries)}}));
        NetworkHandler handler;
        // The list starts with one entry, so a size of 3 shows two entries were appended after it.
        QVector<WordlibListInfo> list(1);
        QCOMPARE(handler.get_profess_wordlib_list(list), 0);
        QCOMPARE(list.size(), 3);   // appended to, not replaced
        QCOMPARE(list[1].fileName, QStringLiteral("sifa.uwl"));
        QCOMPARE(list[1].viewName, QStringLiteral("司法"));
        QCOMPARE(list[1].downloadUrl, QStringLiteral("https://x/sifa"));
        QCOMPARE(list[1].md5, QStringLiteral("m"));
        QVERIFY(list[1].autopublish);
        QCOMPARE(list[2].fileName, QStringLiteral("yixue.uwl"));
        QVERIFY(!list[2].autopublish);

        // An object instead of an array lists nothing.
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(Op::List), FakeServer::json(QJsonObject{{"fileName", "a"}, {"viewName", "b"}})}}));
        QVector<WordlibListInfo> none;
        // A JSON object where an array is expected still returns 0 but adds nothing.
        QCOMPARE(handler.get_profess_wordlib_list(none), 0);
        QVERIFY(none.isEmpty());
    }

    void professDownloadNames_data()
    {
        QTest::addColumn<QString>("disposition");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("stored");
        // The stored name comes from the header unless the caller gives one. Quotes are kept and
        // directories are stripped. A name that cannot be made safe, or a header without exactly
        // one "=", returns -3 even when the caller gives a name.
        QTest::newRow("header name") << "attachment; filename=a.uwl" << "" << 0 << "a.uwl";
        QTest::newRow("quoted name keeps its marks") << "attachment; filename=\"a.uwl\"" << "" << 0 << "\"a.uwl\"";
        QTest::newRow("caller's name wins") << "attachment; filename=a.uwl" << "b.uwl" << 0 << "b.uwl";
        QTest::newRow("directories dropped") << "attachment; filename=../x.uwl" << "" << 0 << "x.uwl";
        QTest::newRow("two equals signs") << "attachment; filename=a=b.uwl" << "b.uwl" << -3 << "";
        QTest::newRow("no header") << "" << "b.uwl" << -3 << "";
        QTest::newRow("dot dot") << "attachment; filename=.." << "" << -3 << "";
        QTest::newRow("ends in a slash") << "attachment; filename=x/" << "" << -3 << "";
    }

    // The library directory must hold only the expected file, and its parent must stay empty of
    // files, so a name like ../x.uwl cannot escape.
    void professDownloadNames()
    {
        QFETCH(QString, disposition);
        QFETCH(QString, fileName);
        QFETCH(int, expected);
        QFETCH(QString, stored);
        FakeServer::Headers headers;
        if (!disposition.isEmpty())
            headers << qMakePair(QStringLiteral("Content-Disposition"), disposition);
        QVERIFY(ServerFixture::Serve(m_server, {{"/files/p.uwl", FakeServer::bytes(kLibrary, headers)}}));
        const QString dir = DownloadDir() + QStringLiteral("lib/");
        QVERIFY(QDir().mkpath(dir));
        NetworkHandler handler;
        QCOMPARE(handler.DownloadFileFromWeb(m_server.url("/files/p.uwl"), dir, QStringLiteral("ignored"), fileName),
                 expected);
        const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files, stored.isEmpty() ? QStringList() : QStringList{stored});
        if (!stored.isEmpty())
            QCOMPARE(TestEnv::readFile(dir + stored), kLibrary);
        // Nothing landed beside the directory.
        QCOMPARE(QDir(DownloadDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A body that is not a library returns -2 and leaves p.uwl as it was. A valid one replaces it,
    // and the old file is kept as p.uwl.bak.tools.
    void professDownloadKeepsOldLibraryUntilNewIsWhole()
    {
        const QString dir = DownloadDir();
        QVERIFY(QDir().mkpath(dir));
        const QByteArray old = ServerFixture::Library(1, 'o');
        QVERIFY(TestEnv::writeFile(dir + "p.uwl", old));
        QVERIFY(ServerFixture::Serve(m_server, {{"/files/p.uwl", FakeServer::bytes("not a library",
                                                                                 {{"Content-Disposition", "a; filename=p.uwl"}})}}));
        NetworkHandler handler;
        QCOMPARE(handler.DownloadFileFromWeb(m_server.url("/files/p.uwl"), dir, QString(), QString()), -2);
        QCOMPARE(TestEnv::readFile(dir + "p.uwl"), old);

        QVERIFY(ServerFixture::Serve(m_server, {{"/files/p.uwl", FakeServer::bytes(kLibrary, {{"Content-Disposition", "a; filename=p.uwl"}})}}));
        QCOMPARE(handler.DownloadFileFromWeb(m_server.url("/files/p.uwl"), dir, QString(), QString()), 0);
        QCOMPARE(TestEnv::readFile(dir + "p.uwl"), kLibrary);
        QCOMPARE(TestEnv::readFile(dir + "p.uwl.bak.tools"), old);
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"p.uwl", "p.uwl.bak.tools"}));
    }

    // The server stops after 100 bytes of a good answer. The two download forms fail with their
    // own codes, and neither leaves a partial file.
    void downloadsStallAfterSixtySecondsOfSilence_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("expected");
        QTest::newRow("profess") << Op::ProfessDownload << -1;
        QTest::newRow("user") << Op::UserDownload << 2;
    }

    void downloadsStallAfterSixtySecondsOfSilence()
    {
        QFETCH(Op, op);
        QFETCH(int, expected);
        ServerRequest::SetWaitCapForTesting(1500);
        QJsonObject reply = GoodReply(op);
        reply.insert(QStringLiteral("stallAfterBytes"), 100);
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(op), reply}}));
        QCOMPARE(RunOp(op, m_server).code, expected);
        QCOMPARE(QDir(DownloadDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // ---- user word library download ----

    void userDownload_data()
    {
        // The header is read only when the address has a query. Without one, even a malformed
        // header such as "a=b=c" is ignored and the download succeeds.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("disposition");
        QTest::addColumn<int>("expected");
        QTest::newRow("no query: header not read") << "/files/user.uwl" << "a=b=c" << 0;
        QTest::newRow("query, name=value") << "/files/user.uwl?id=1" << "attachment; filename=u.uwl" << 0;
        QTest::newRow("query, two equals signs") << "/files/user.uwl?id=1" << "a=b=c" << 3;
        QTest::newRow("query, no header") << "/files/user.uwl?id=1" << "" << 3;
    }

    // On failure the existing target keeps "old", and no temporary file is left beside it.
    void userDownload()
    {
        QFETCH(QString, path);
        QFETCH(QString, disposition);
        QFETCH(int, expected);
        FakeServer::Headers headers;
        if (!disposition.isEmpty())
            headers << qMakePair(QStringLiteral("Content-Disposition"), disposition);
        QVERIFY(ServerFixture::Serve(m_server, {{"/files/user.uwl", FakeServer::bytes(kLibrary, headers)}}));
        const QString target = DownloadDir() + QStringLiteral("user.tmp");
        QVERIFY(TestEnv::writeFile(target, "old"));
        NetworkHandler handler;
        QCOMPARE(handler.DownloadFileFromWeb(m_server.url(path), target), expected);
        QCOMPARE(TestEnv::readFile(target), expected == 0 ? kLibrary : QByteArray("old"));
        QCOMPARE(QDir(DownloadDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"user.tmp"});
    }

    // ---- hostile answers: bounded in size and time, old files kept ----

    void hostileAnswer_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("expected");

        // The list operation reports an oversized answer as a cancelled request, while the other
        // queries return 2.
        const int cancelled = int(QNetworkReply::OperationCanceledError);
        // An envelope whose message alone is past the limit of an answer.
        const QJsonObject hugeJson = FakeServer::repeated(QStringLiteral("{\"code\":\"401\",\"message\":\""),
                                                          QStringLiteral("x"), ServerRequest::kEnvelopeBytes + 1,
                                                          QStringLiteral("\"}"), false);
        // Queries that read a JSON answer. The answer's message alone exceeds
        // ServerRequest::kEnvelopeBytes by one byte.
        const struct { Op op; int code; } queries[] = {
            {Op::Probe, 2}, {Op::SysUpdate, 2}, {Op::List, cancelled}, {Op::UserQuery, 2}, {Op::Upload, 2}};
        for (const auto& q : queries)
            QTest::newRow(QByteArray(NameOf(q.op)) + ": oversized JSON") << q.op << hugeJson << q.code;

        // Downloads, with the size limit lowered to 1 MiB by the test.
        const Headers named{{"Content-Disposition", "a; filename=p.uwl"}};
        // 2 << 20 is 2,097,152 bytes, twice the 1 MiB cap set in hostileAnswer. The first variant
        // announces its size; the second passes false to repeated instead.
        const QJsonObject announced =
            FakeServer::withHeaders(FakeServer::repeated(QString(), QStringLiteral("L"), 2 << 20, QString()), named);
        const QJsonObject unannounced = FakeServer::withHeaders(
            FakeServer::repeated(QString(), QStringLiteral("L"), 2 << 20, QString(), false), named);
        // 1 MiB sent a byte at a time: it stays under the size cap but cannot finish within the
        // 1.5 s total wait.
        const QJsonObject drip = FakeServer::dripped(
            FakeServer::withHeaders(FakeServer::repeated(QString(), QStringLiteral("L"), 1 << 20, QString()), named),
            200);
        // Encoded although the request asked for none: 128 KiB that would
        // inflate to 128 MiB.
        const QJsonObject gzip = FakeServer::withHeaders(FakeServer::gzipZeros(128 << 20), named);
        // Per download, the code for an answer that is too large and for one that drips. The gzip
        // rows expect the too-large code, since 128 << 20 bytes of zeros inflated are far past 1
        // MiB.
        const struct { Op op; int tooLarge, dripped; } downloads[] = {
            {Op::FullDownload, 2, 1}, {Op::Blocks, 2, 1}, {Op::ProfessDownload, -1, -1}, {Op::UserDownload, 2, 2}};
        for (const auto& d : downloads) {
            const QByteArray name(NameOf(d.op));
            QTest::newRow(name + ": announced past the limit") << d.op << announced << d.tooLarge;
            QTest::newRow(name + ": unannounced past the limit") << d.op << unannounced << d.tooLarge;
            QTest::newRow(name + ": drip below the stall limit") << d.op << drip << d.dripped;
            QTest::newRow(name + ": gzip far past the limit inflated") << d.op << gzip << d.tooLarge;
        }
    }

    // Old files are written first. Whatever the failure, the same files must remain with their old
    // bytes, nothing new may appear in either directory, and every recorded request must have
    // asked for identity encoding.
    void hostileAnswer()
    {
        QFETCH(Op, op);
        QFETCH(QJsonObject, reply);
        QFETCH(int, expected);
        // Total and stall limits become 1.5 s; the drip sends a byte every 0.2 s.
        ServerRequest::SetWaitCapForTesting(1500);
        ReplyReceiver::SetSizeCapForTesting(1 << 20);
        const QByteArray oldSys = ServerFixture::Library(1, 's');
        const QByteArray oldProfess = ServerFixture::Library(1, 'p');
        const QByteArray oldUser = ServerFixture::Library(1, 'u');
        QVERIFY(TestEnv::writeFile(SysUwl(), oldSys));
        QVERIFY(TestEnv::writeFile(DownloadDir() + "p.uwl", oldProfess));
        QVERIFY(TestEnv::writeFile(DownloadDir() + "user.uwl.download", oldUser));
        QVERIFY(ServerFixture::Serve(m_server, {{RouteOf(op), reply}}));

        const Run run = RunOp(op, m_server);
        QCOMPARE(run.code, expected);
        if (op == Op::Blocks)
            QCOMPARE(run.out, QString());   // no archive left for the merge
        QCOMPARE(TestEnv::readFile(SysUwl()), oldSys);
        QCOMPARE(TestEnv::readFile(DownloadDir() + "p.uwl"), oldProfess);
        QCOMPARE(TestEnv::readFile(DownloadDir() + "user.uwl.download"), oldUser);
        QCOMPARE(QDir(DownloadDir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"p.uwl", "user.uwl.download"}));
        QCOMPARE(QDir(Config::wordLibDirPath(0)).entryList(QDir::Files | QDir::Hidden), QStringList{"sys.uwl"});
        for (const RecordedRequest& request : m_server.requests())
            QCOMPARE(request.header("accept-encoding"), QString("identity"));
    }

    void downloadsRefuseAddressesOtherThanHttps()
    {
        // The true option makes this server answer over plain HTTP. All three download forms
        // refuse its address before any request is made, and sys.uwl keeps "old".
        FakeServer plain(QJsonObject{{"default", FakeServer::bytes(kLibrary)}},
                         FakeServer::Options{FakeServer::Cert::Dev, true});
        QVERIFY(plain.isRunning());
        QVERIFY(TestEnv::writeFile(SysUwl(), "old"));
        NetworkHandler handler;
        QCOMPARE(handler.download_full_sys_wordlib(plain.url("/sys.uwl"), Md5(kLibrary)), 2);
        QCOMPARE(handler.DownloadFileFromWeb(plain.url("/u.uwl"), DownloadDir() + "u.uwl"), 2);
        QCOMPARE(handler.DownloadFileFromWeb(plain.url("/p.uwl"), DownloadDir(), QString(), "p.uwl"), -1);
        QCOMPARE(plain.requestCount(), 0);
        QCOMPARE(TestEnv::readFile(SysUwl()), QByteArray("old"));
    }

    // ---- helpers of the core ----

    void safeFileName_data()
    {
        // Only the last path component survives. A result of "." or "..", an empty name, or a
        // trailing slash gives an empty string.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "a.uwl" << "a.uwl";
        QTest::newRow("dirs") << "../../etc/x.uwl" << "x.uwl";
        QTest::newRow("absolute") << "/x.deb" << "x.deb";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("dot dot") << "a/.." << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("trailing slash") << "a/" << "";
    }

    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(ServerRequest::SafeFileName(name), safe);
    }

    // Instance() returns the same non-null handler on every call.
    void instanceIsShared()
    {
        QVERIFY(NetworkHandler::Instance());
        QCOMPARE(NetworkHandler::Instance(), NetworkHandler::Instance());
    }
};

// Guiless main: the network requests need an event loop, but no widgets.
QTEST_GUILESS_MAIN(TestNetworkHandler)
#include "tst_networkhandler.moc"
