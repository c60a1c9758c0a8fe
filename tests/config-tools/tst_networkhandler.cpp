// The settings tool's server client against the fake product server: the
// request it builds, the reply envelope, the result codes of network, HTTP
// and TLS failures, the time limit, and the new-version check.
#include "config.h"
#include "fakeserver.h"
#include "forkedholder.h"
#include "leftoversweep.h"
#include "networkhandler.h"
#include "replyreceiver.h"
#include "serverrequest.h"
#include "serverini.h"
#include "testenv.h"
#include "utils.h"

#include <QDir>
#include <QHostInfo>
#include <QNetworkReply>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Runs NetworkHandler against one FakeServer that starts with no routes; each test sets the routes
// it needs and then builds its own handler. init points the client at that server through the ini
// and Config and clears the request log, so request counts are per test. Tests that need another
// certificate start a second FakeServer and point the client at it. Results are read as integer
// codes: 0 for success, the envelope's own code, -1 or -2 for bodies that are not JSON or not an
// envelope, QNetworkReply errors for HTTP and TLS failures, and 666 for a time-out.
const QString kProbePath = QStringLiteral("/manuapi/v1/probe");
// The product CA as a Qt resource; the fake server's default certificate passes verification with
// it.
const QString kProductCa = QStringLiteral(":/lumora_server.cer");

// A value no reply carries. Outputs are set to it first, so a test can tell an output that was
// left alone from one that was cleared.
QJsonObject sentinelObject()
{
    return QJsonObject{{QStringLiteral("sentinel"), 1}};
}

// Points the store (and so the client) at `port` on this machine.
void pointAt(int port)
{
    QVERIFY(writeServerIni(port));
    Config::Instance()->LoadConfig();
}

struct PackageInfo {
    QString version;
    QString os;
    QString cpu;
};

PackageInfo installedPackage()
{
    // Reads the version, os and cpu that the updater ini records, which the version check sends.
    QSettings ini(Config::GetUpdaterIniPath(), QSettings::IniFormat);
    return {ini.value(QStringLiteral("package_info/version")).toString(),
            ini.value(QStringLiteral("package_info/os_type")).toString(),
            ini.value(QStringLiteral("package_info/cpu_type")).toString()};
}

} // namespace

class TestNetworkHandler : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void generateRequestAppendsOnlyMissingParameters_data();
    void generateRequestAppendsOnlyMissingParameters();
    void queryIsSentAsBuilt();

    void envelopeAndResultCodes_data();
    void envelopeAndResultCodes();
    void certificateOfAnotherCaIsRefused();
    void missingCertificateFileSendsNothing();
    void emptyCertificatePathStillTrustsTheProductCa();
    void silentServerEndsWithTheTimeOut();
    void oversizedEnvelopeIsANetworkError();
    void hostileLibraryDownloads_data();
    void hostileLibraryDownloads();
    void startSweepKeepsALiveLibraryDownload();

    void versionCheckSendsTheExpectedRequest();
    void versionCheckReadsTheAnswer_data();
    void versionCheckReadsTheAnswer();
    void versionCheckWithoutServer();
    void versionCheckAgainstAnotherCa();
    void versionCheckTimesOut();

    void instanceIsOneObject();
    void lookupReportsReachability();

private:
    void versionCheckFails(int expected);

    FakeServer m_server;
};

void TestNetworkHandler::initTestCase()
{
    TestEnv::requireIsolation();
    // Starts with an empty scenario; each test sets the routes it needs.
    QVERIFY2(m_server.start(QJsonObject()), qPrintable(m_server.errorString()));
    pointAt(m_server.port());
}

void TestNetworkHandler::init()
{
    // Points the client back at this server for every test, because some tests point it at another
    // server or at an unreachable one.
    pointAt(m_server.port());
    m_server.clearRequests();
}

// ---------------------------------------------------------------- requests

void TestNetworkHandler::generateRequestAppendsOnlyMissingParameters_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("appended");
    // These are the values GenerateRequest fills in for parameters the path lacks.
    const QString version = Utils::GetVersion();
    const QString os = QString::number(Utils::GetOSTypeIndex());
    const QString client = Utils::GethostMac();
    // A bare path gets all four values after a ?, in the order version, fromos, clientid, optype.
    QTest::newRow("bare path") << "/manuapi/v1/x"
                               << "?version=" + version + "&fromos=" + os + "&clientid=" + client + "&optype=2";
    // loginid, clientid and fromos are kept as given, even though c0ffee is not the host's id;
    // only version and optype follow, after an &.
    QTest::newRow("client and os given")
        << "/manuapi/v1/dict/customdownload?loginid=u1&clientid=c0ffee&fromos=2"
        << "&version=" + version + "&optype=2";
    // When nothing is missing, nothing is appended.
    QTest::newRow("all given") << "/manuapi/v1/x?version=7&fromos=1&clientid=c&optype=2" << "";
}

void TestNetworkHandler::generateRequestAppendsOnlyMissingParameters()
{
    QFETCH(QString, path);
    QFETCH(QString, appended);
    NetworkHandler handler;
    // An old URL and header that the call must replace rather than extend.
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:1/old")));
    request.setRawHeader("X-Old", "1");
    QVERIFY(handler.GenerateRequest(path, request));
    // The expected URL is the server's base URL followed by the path and the appended values.
    QCOMPARE(request.url(), QUrl(m_server.baseUrl() + path + appended, QUrl::TolerantMode));
    // The request is a new one: nothing of the old survives.
    QVERIFY(!request.hasRawHeader("X-Old"));
}

void TestNetworkHandler::queryIsSentAsBuilt()
{
    m_server.setScenario({{kProbePath, FakeServer::envelope(QStringLiteral("200"))}});
    NetworkHandler handler;
    QJsonObject result;
    // The given clientid stays first, and the missing parameters follow it.
    QCOMPARE(handler.GetEnvelope(kProbePath + QStringLiteral("?clientid=abc"), kProductCa,
                                 QStringLiteral("probe"), result),
             0);
    QCOMPARE(m_server.requestCount(), 1);
    const RecordedRequest sent = m_server.requests().first();
    QCOMPARE(sent.method(), QStringLiteral("GET"));
    QCOMPARE(sent.path(), kProbePath);
    QCOMPARE(sent.queryNames(), (QStringList{"clientid", "version", "fromos", "optype"}));
    QCOMPARE(sent.query(QStringLiteral("optype")), QStringLiteral("2"));
}

// ---------------------------------------------------------------- envelope

void TestNetworkHandler::envelopeAndResultCodes_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonObject>("object");   // what the object form hands back
    QTest::addColumn<QJsonValue>("value");     // what the value form hands back

    const QJsonObject md5{{"md5", "0123abcd"}};
    // untouched is the sentinel, used in rows where the value form must not write.
    const QJsonValue untouched = QJsonValue(sentinelObject());
    QTest::newRow("success with an object")
        << FakeServer::envelope("200", md5) << 0 << md5 << QJsonValue(md5);
    // A text result fills only the value form; the object form hands back an empty object.
    QTest::newRow("success with a text")
        << FakeServer::envelope("200", QStringLiteral("https://127.0.0.1/f.uwl")) << 0 << QJsonObject()
        << QJsonValue(QStringLiteral("https://127.0.0.1/f.uwl"));
    // A success without a result still returns 0 and leaves both outputs alone.
    QTest::newRow("success without result")
        << FakeServer::envelope("200") << 0 << sentinelObject() << untouched;
    // A server code other than 200 comes back as the result code, and the output stays untouched
    // even though the reply carries a result.
    QTest::newRow("server code 701")
        << FakeServer::envelope("701", md5) << 701 << sentinelObject() << untouched;
    QTest::newRow("server code 710")
        << FakeServer::envelope("710") << 710 << sentinelObject() << untouched;
    // An envelope needs a message and a decimal code held in a string. A missing field, a numeric
    // code or a non-decimal code all give -2.
    QTest::newRow("no message")
        << FakeServer::json(QJsonObject{{"code", "200"}, {"result", md5}}) << -2 << sentinelObject() << untouched;
    QTest::newRow("no code")
        << FakeServer::json(QJsonObject{{"message", "ok"}}) << -2 << sentinelObject() << untouched;
    QTest::newRow("top level is an array")
        << FakeServer::json(QJsonArray{1, 2}) << -2 << sentinelObject() << untouched;
    QTest::newRow("code as a number")
        << FakeServer::json(QJsonObject{{"code", 200}, {"message", "ok"}, {"result", md5}}) << -2
        << sentinelObject() << untouched;
    QTest::newRow("code not decimal")
        << FakeServer::json(QJsonObject{{"code", "ok"}, {"message", "ok"}}) << -2 << sentinelObject() << untouched;
    // A body that is not JSON at all gives -1.
    QTest::newRow("not json") << FakeServer::text(QStringLiteral("<html>busy</html>")) << -1 << sentinelObject()
                              << untouched;
    // Under an HTTP error status the server's own refusal counts; a body
    // that is no envelope, or a success the status denies, ends in the
    // reply's network error.
    QTest::newRow("HTTP 404") << FakeServer::json(FakeServer::envelope("200", md5).value("json"), 404)
                              << int(QNetworkReply::ContentNotFoundError) << sentinelObject() << untouched;
    // A refusal envelope under 401 counts, so 701 comes back instead of the HTTP error.
    QTest::newRow("HTTP 401 with a refusal")
        << FakeServer::json(FakeServer::envelope("701", md5).value("json"), 401) << 701 << sentinelObject()
        << untouched;
    QTest::newRow("HTTP 403 with a refusal")
        << FakeServer::json(FakeServer::envelope("710").value("json"), 403) << 710 << sentinelObject() << untouched;
    QTest::newRow("HTTP 403 without an envelope")
        << FakeServer::text(QStringLiteral("forbidden"), 403) << int(QNetworkReply::ContentAccessDenied)
        << sentinelObject() << untouched;
    QTest::newRow("HTTP 500") << FakeServer::status(500) << int(QNetworkReply::InternalServerError)
                              << sentinelObject() << untouched;
}

void TestNetworkHandler::envelopeAndResultCodes()
{
    QFETCH(QJsonObject, reply);
    QFETCH(int, code);
    QFETCH(QJsonObject, object);
    QFETCH(QJsonValue, value);
    QVERIFY(m_server.setScenario({{kProbePath, reply}}));
    NetworkHandler handler;

    // Both forms run against the same route and must agree on the code.
    QJsonObject objectResult = sentinelObject();
    QCOMPARE(handler.GetEnvelope(kProbePath, kProductCa, QStringLiteral("probe"), objectResult), code);
    QCOMPARE(objectResult, object);

    QJsonValue valueResult = QJsonValue(sentinelObject());
    QCOMPARE(handler.GetEnvelopeValue(kProbePath, kProductCa, QStringLiteral("probe"), valueResult), code);
    QCOMPARE(valueResult, value);
}

void TestNetworkHandler::certificateOfAnotherCaIsRefused()
{
    // A second server whose certificate comes from another CA; it exists only for this test.
    FakeServer other({{kProbePath, FakeServer::envelope("200")}}, FakeServer::Cert::Other);
    QVERIFY2(other.isRunning(), qPrintable(other.errorString()));
    pointAt(other.port());
    NetworkHandler handler;
    QJsonObject result;
    // Both the product CA and an empty path refuse this certificate, so an empty path does not
    // turn verification off.
    for (const QString& certPath : {kProductCa, QString()})
        QCOMPARE(handler.GetEnvelope(kProbePath, certPath, QStringLiteral("probe"), result),
                 int(QNetworkReply::SslHandshakeFailedError));
}

void TestNetworkHandler::missingCertificateFileSendsNothing()
{
    m_server.setScenario({{kProbePath, FakeServer::envelope("200")}});
    NetworkHandler handler;
    QJsonObject result;
    const QString missing = TestEnv::tmpDir() + QStringLiteral("/no-such-ca.cer");
    // Gives -2, as a malformed envelope does, and SetSSlConfigToRequest also reports the missing
    // file.
    QCOMPARE(handler.GetEnvelope(kProbePath, missing, QStringLiteral("probe"), result), -2);
    QNetworkRequest request;
    QVERIFY(!handler.SetSSlConfigToRequest(request, missing));
    // No request reached the server: the certificate check ends the call before anything is sent.
    QCOMPARE(m_server.requestCount(), 0);
}

void TestNetworkHandler::emptyCertificatePathStillTrustsTheProductCa()
{
    m_server.setScenario({{kProbePath, FakeServer::envelope("200", QJsonObject{{"k", "v"}})}});
    NetworkHandler handler;
    QNetworkRequest request;
    // An empty path still succeeds, with TLS 1.2 or later and peer verification on.
    QVERIFY(handler.SetSSlConfigToRequest(request, QString()));
    const QSslConfiguration tls = request.sslConfiguration();
    QCOMPARE(tls.protocol(), QSsl::TlsV1_2OrLater);
    QCOMPARE(tls.peerVerifyMode(), QSslSocket::VerifyPeer);

    QJsonObject result;
    // The fake server's certificate passes with an empty path, just as it does with kProductCa.
    QCOMPARE(handler.GetEnvelope(kProbePath, QString(), QStringLiteral("probe"), result), 0);
    QCOMPARE(result.value("k").toString(), QStringLiteral("v"));
}

void TestNetworkHandler::silentServerEndsWithTheTimeOut()
{
    m_server.setScenario({{kProbePath, FakeServer::silence()}});
    NetworkHandler handler;
    QJsonObject result = sentinelObject();
    // 666 is the handler's time-out code; the output keeps the sentinel.
    QCOMPARE(handler.GetEnvelope(kProbePath, kProductCa, QStringLiteral("probe"), result), 666);
    QCOMPARE(result, sentinelObject());
}

void TestNetworkHandler::oversizedEnvelopeIsANetworkError()
{
    // A refusal whose message alone is past the limit of an answer, sent
    // without a length: the client stops reading at the limit.
    m_server.setScenario({{kProbePath, FakeServer::repeated(QStringLiteral("{\"code\":\"401\",\"message\":\""),
                                                            QStringLiteral("x"), ServerRequest::kEnvelopeBytes + 1,
                                                            QStringLiteral("\"}"), false)}});
    NetworkHandler handler;
    QJsonObject result = sentinelObject();
    // Reading stops at ServerRequest::kEnvelopeBytes, so the result is OperationCanceledError
    // rather than the 401 refusal the body holds.
    QCOMPARE(handler.GetEnvelope(kProbePath, kProductCa, QStringLiteral("probe"), result),
             int(QNetworkReply::OperationCanceledError));
    QCOMPARE(result, sentinelObject());
}

void TestNetworkHandler::hostileLibraryDownloads_data()
{
    QTest::addColumn<QJsonObject>("reply");
    // Every row names the file cloud.uwl through Content-Disposition.
    const FakeServer::Headers named{{"Content-Disposition", "a; filename=cloud.uwl"}};
    // 2 << 20 is 2 MiB of L, twice the 1 MiB cap set in the test; this row announces its length,
    // and the next row does not.
    QTest::newRow("announced past the limit")
        << FakeServer::withHeaders(FakeServer::repeated(QString(), "L", 2 << 20, QString()), named);
    QTest::newRow("unannounced past the limit")
        << FakeServer::withHeaders(FakeServer::repeated(QString(), "L", 2 << 20, QString(), false), named);
    // 1 << 20 fills exactly the 1 MiB cap, and each piece arrives within the stall limit, so only
    // the overall 1.5 s cap can end this download.
    QTest::newRow("drip below the stall limit") << FakeServer::dripped(
        FakeServer::withHeaders(FakeServer::repeated(QString(), "L", 1 << 20, QString()), named), 200);
    // Encoded although the request asked for none: 128 KiB that would
    // inflate to 128 MiB.
    QTest::newRow("gzip far past the limit inflated")
        << FakeServer::withHeaders(FakeServer::gzipZeros(128 << 20), named);
}

void TestNetworkHandler::hostileLibraryDownloads()
{
    QFETCH(QJsonObject, reply);
    // Limits of 1 MiB and 1.5 s stand for the real ones.
    ReplyReceiver::SetSizeCapForTesting(1 << 20);
    ServerRequest::SetWaitCapForTesting(1500);
    // Sets both caps back to 0 however the test ends, so no later test runs under the small
    // limits.
    const auto lift = qScopeGuard([] {
        ReplyReceiver::SetSizeCapForTesting(0);
        ServerRequest::SetWaitCapForTesting(0);
    });
    m_server.setScenario({{"/files/cloud.uwl", reply}});
    const QString dir = TestEnv::root() + QStringLiteral("/cloud");
    QVERIFY(QDir().mkpath(dir));
    // An existing library that the failed download must leave untouched.
    QVERIFY(TestEnv::writeFile(dir + "/cloud.uwl", "old library"));

    NetworkHandler handler;
    QString target, tmp;
    // Every row must fail with -1.
    QCOMPARE(handler.getTmpFile(m_server.url("/files/cloud.uwl?id=1"), QString(), dir, target, tmp), -1);
    QCOMPARE(TestEnv::readFile(dir + "/cloud.uwl"), QByteArray("old library"));
    // Only the old file remains; the failed download leaves no temporary or hidden file behind.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"cloud.uwl"});
    // The request asks for no encoding, and the gzip row ignores that.
    QCOMPARE(m_server.requests("/files/cloud.uwl").last().header("accept-encoding"), QString("identity"));
}

// A settings tool that starts while this one downloads (too busy to answer
// its start) sweeps beside the libraries: the live download's file stays
// and is installed whole; the file a killed download left goes.
void TestNetworkHandler::startSweepKeepsALiveLibraryDownload()
{
    // "library words " is 14 bytes, so the body is 14 × 64 = 896 bytes.
    const QByteArray body = QByteArray("library words ").repeated(64);
    // Sent slowly, so the download is still running when the sweep fires.
    m_server.setScenario({{"/files/cloud.uwl", FakeServer::dripped(FakeServer::bytes(body), 20, 64)}});
    const QString dir = TestEnv::root() + QStringLiteral("/sweep-live");
    QVERIFY(QDir().mkpath(dir));
    // A leftover named like a download file, with no live download behind it.
    const QString dead = dir + QStringLiteral("/.download-Dead01");
    QVERIFY(TestEnv::writeFile(dead, "half a library"));

    QStringList partial;
    QByteArray swept = "<no sweep>";
    // Runs once the download has started: its file is made before the
    // request goes out.
    QTimer sweepSoon;
    sweepSoon.setSingleShot(true);
    // Lists the download files, then runs the sweep in another process through ForkedHolder. The
    // report is the list of removed paths joined with commas.
    connect(&sweepSoon, &QTimer::timeout, this, [&] {
        partial = QDir(dir).entryList({QStringLiteral(".download-*")}, QDir::Files | QDir::Hidden);
        ForkedHolder otherStart([&] { return LeftoverSweep::RemoveDeadLibraryDownloads(dir).join(',').toUtf8(); });
        swept = otherStart.report();
        otherStart.finish();
    });
    // A zero-delay timer fires only when the event loop runs, which happens inside getTmpFile
    // while it waits for the download.
    sweepSoon.start(0);
    NetworkHandler handler;
    QString target, tmp;
    QCOMPARE(handler.getTmpFile(m_server.url("/files/cloud.uwl"), QStringLiteral("cloud.uwl"), dir, target, tmp),
             int(NetworkHandler::kSuccess));
    // There are two download files when the sweep runs: the dead one and the live one.
    QCOMPARE(partial.size(), 2);
    // Only the dead file was swept.
    QCOMPARE(QString::fromUtf8(swept), dead);
    QCOMPARE(TestEnv::readFile(tmp), body);
    // Afterwards only the whole download remains, as cloud.uwl.tmp.tools; the live download's
    // temporary file is gone as well as the dead one.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cloud.uwl.tmp.tools")});
}

// ---------------------------------------------------------------- version check

void TestNetworkHandler::versionCheckSendsTheExpectedRequest()
{
    m_server.setScenario({{"/manuapi/v1/update", FakeServer::envelope("200", QJsonObject{{"update", "false"}})}});
    const PackageInfo package = installedPackage();
    // The query order is version, os, cpu, frame, optype, fromos, clientid, where fromos is the
    // index of the package's os.
    const QString expected = m_server.baseUrl() + "/manuapi/v1/update?version=" + package.version
        + "&os=" + package.os + "&cpu=" + package.cpu + "&frame=fcitx&optype=2&fromos="
        + QString::number(Utils::OSTypeIndexOf(package.os)) + "&clientid=" + Utils::GethostMac();
    // GetVersionCheckUrl is static and builds the URL without sending anything.
    QCOMPARE(NetworkHandler::GetVersionCheckUrl(), expected);

    NetworkHandler handler;
    bool update = false;
    QString version;
    QCOMPARE(handler.CheckNewVersion(update, version), 0);
    QCOMPARE(m_server.requestCount(), 1);
    const RecordedRequest sent = m_server.requests().first();
    QCOMPARE(sent.method(), QStringLiteral("GET"));
    QCOMPARE(sent.path(), QStringLiteral("/manuapi/v1/update"));
    // The target sent is the expected URL minus the base URL, so the query goes out exactly as
    // built.
    QCOMPARE(sent.target(), expected.mid(m_server.baseUrl().size()));
}

void TestNetworkHandler::versionCheckReadsTheAnswer_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("version");

    // In rows using this value, the version must stay as the caller passed it.
    const QString before = QStringLiteral("as passed");
    QTest::newRow("newer version")
        << FakeServer::envelope("200", QJsonObject{{"update", "true"}, {"version", "9.9.9"}}) << 0 << true
        << "9.9.9";
    QTest::newRow("no newer version")
        << FakeServer::envelope("200", QJsonObject{{"update", "false"}, {"version", "1.0.0"}}) << 0 << false
        << "1.0.0";
    // Only the string "true" counts, so a JSON true reads as no update; with no version in the
    // reply, the text is left alone.
    QTest::newRow("update as a JSON boolean")
        << FakeServer::envelope("200", QJsonObject{{"update", true}}) << 0 << false << before;
    // The envelope's code is ignored: code 500 with update "true" still returns 0 and reports a
    // newer version.
    QTest::newRow("code is not looked at")
        << FakeServer::envelope("500", QJsonObject{{"update", "true"}}) << 0 << true << before;
    // These codes differ from GetEnvelope's: 4 when there is no result, 3 when the body is not
    // JSON, and 2 for an HTTP error.
    QTest::newRow("no result") << FakeServer::envelope("200") << 4 << false << before;
    QTest::newRow("not json") << FakeServer::text(QStringLiteral("maintenance")) << 3 << false << before;
    QTest::newRow("HTTP 404") << FakeServer::status(404) << 2 << false << before;
}

void TestNetworkHandler::versionCheckReadsTheAnswer()
{
    QFETCH(QJsonObject, reply);
    QFETCH(int, code);
    QFETCH(bool, update);
    QFETCH(QString, version);
    QVERIFY(m_server.setScenario({{"/manuapi/v1/update", reply}}));
    NetworkHandler handler;
    bool newer = false;
    // Starts as the text the rows expect when the reply gives no version.
    QString text = QStringLiteral("as passed");
    QCOMPARE(handler.CheckNewVersion(newer, text), code);
    QCOMPARE(newer, update);
    QCOMPARE(text, version);
}

// A check against a server that gives no answer: `expected`, and no newer version.
void TestNetworkHandler::versionCheckFails(int expected)
{
    NetworkHandler handler;
    bool newer = false;
    QString text;
    // Every failure must also leave newer false.
    QCOMPARE(handler.CheckNewVersion(newer, text), expected);
    QVERIFY(!newer);
}

void TestNetworkHandler::versionCheckWithoutServer()
{
    QVERIFY(writeServerIniUnreachable());
    Config::Instance()->LoadConfig();
    // An unreachable server gives 2, the same code as an HTTP error.
    versionCheckFails(2);
}

void TestNetworkHandler::versionCheckAgainstAnotherCa()
{
    FakeServer other({{"/manuapi/v1/update", FakeServer::envelope("200", QJsonObject{{"update", "true"}})}},
                     FakeServer::Cert::Other);
    QVERIFY2(other.isRunning(), qPrintable(other.errorString()));
    pointAt(other.port());
    // A refused certificate also gives 2, with no newer version reported even though the server
    // answers update "true".
    versionCheckFails(2);
}

void TestNetworkHandler::versionCheckTimesOut()
{
    m_server.setScenario({{"/manuapi/v1/update", FakeServer::silence()}});
    // A silent server gives 1, the version check's time-out code.
    versionCheckFails(1);
}

// ---------------------------------------------------------------- the rest

void TestNetworkHandler::instanceIsOneObject()
{
    QVERIFY(NetworkHandler::Instance() != nullptr);
    // Instance returns the same object on every call.
    QCOMPARE(NetworkHandler::Instance(), NetworkHandler::Instance());
}

void TestNetworkHandler::lookupReportsReachability()
{
    NetworkHandler handler;
    QSignalSpy spy(&handler, &NetworkHandler::networkStatusResult);
    // The host infos are built by hand, so onLookupHost is tested without any DNS lookup.
    QHostInfo found;
    found.setError(QHostInfo::NoError);
    handler.onLookupHost(found);
    QHostInfo missing;
    missing.setError(QHostInfo::HostNotFound);
    handler.onLookupHost(missing);
    // One networkStatusResult per lookup: true for NoError and false for HostNotFound.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

QTEST_GUILESS_MAIN(TestNetworkHandler)
#include "tst_networkhandler.moc"
