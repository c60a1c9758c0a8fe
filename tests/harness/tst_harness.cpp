// Self-tests of the test harness: the fake server, the per-test environment
// and its guard, the fake programs and runProgram.

#include "fakeserver.h"
#include "messagecapture.h"
#include "programrun.h"
#include "serverini.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

struct Reply {
    // Fields copied out of the QNetworkReply so they remain readable after send() deletes it.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray& name) const
    {
        // Matches names case-insensitively and returns the first match. An absent header gives an
        // empty array, which equals the empty expectation in replies() rows without
        // Content-Disposition.
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
};

QSslConfiguration trusting(FakeServer::Cert cert)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the default CA list, so only the chosen test CA is trusted. That
    // is what makes otherCaIsRefused fail the handshake.
    tls.setCaCertificates(QSslCertificate::fromPath(FakeServer::caPath(cert), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}

// One request, trusting exactly the given CA; abortAfterMs > 0 gives up then.
Reply send(const QString& url, const QByteArray& method = "GET", const QByteArray& body = {},
           int abortAfterMs = 0, FakeServer::Cert trust = FakeServer::Cert::Dev,
           QHttpMultiPart* multipart = nullptr, const QByteArray& contentType = {})
{
    // The manager and loop are local. Each send() blocks until its reply ends or is aborted.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(trusting(trust));
    request.setRawHeader("X-Harness", "yes");
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // Multipart bodies go through post(). Everything else goes through sendCustomRequest, so any
    // verb, GET included, is sent with the given body.
    QNetworkReply* reply = multipart ? manager.post(request, multipart)
                                     : manager.sendCustomRequest(request, method, body);
    if (multipart)
        multipart->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (abortAfterMs > 0)
        QTimer::singleShot(abortAfterMs, reply, &QNetworkReply::abort);
    QTimer::singleShot(30000, reply, &QNetworkReply::abort);
    // A reply that has already finished has already emitted finished, and running the loop then
    // would wait on a signal that has already passed.
    if (reply->isRunning())
        loop.exec();
    Reply r;
    r.error = reply->error();
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply may already be closed, in which case the body stays empty.
    if (reply->isOpen())
        r.body = reply->readAll();
    r.headers = reply->rawHeaderPairs();
    // The reply is deleted while its manager still exists.
    delete reply;
    return r;
}

QByteArray binaryBytes()
{
    QByteArray data;
    // Each byte is i * 7 truncated to a char. Because 7 and 256 share no factor, the first 256
    // values cover every byte value once, including zero, and the 512 bytes cover each value
    // twice.
    for (int i = 0; i < 512; ++i)
        data.append(char(i * 7));
    return data;
}

} // namespace

class HarnessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void replies_data();
    void replies();
    void sequenceRepeatsLastReply();
    void neverAnswered_data();
    void neverAnswered();
    void recordsQueryInOrder();
    void recordsFormFields();
    void recordsMultipartParts();
    void scenarioCanBeReplaced();
    void otherCaIsRefused();
    void stopsByItself();
    void plainAndDevScenario();
    void serverIniPointsAtServer();
    void isolationProblem_data();
    void isolationProblem();
    void refusesToRunOutsideWrapper();
    void fakeProgramsRecordCalls();
    void customFakeProgram();
    void runProgramReportsEnds();
    void messagesAreCaptured();

private:
    std::unique_ptr<FakeServer> m_server;
};

void HarnessTest::initTestCase()
{
    // Keys are a path, "METHOD path" to bind a method, or a path ending in * for a prefix. A value
    // is a reply object or an array of replies given in turn.
    const QJsonObject scenario{
        {"/manuapi/v1/update", FakeServer::envelope("200", QJsonObject{{"update", "false"}})},
        {"/broken", FakeServer::text("oops", 500)},
        {"POST /only-post", FakeServer::text("posted")},
        {"/files/*", FakeServer::bytes(binaryBytes(), {{"Content-Disposition", "attachment; filename=a.uwl"}})},
        {"/late", FakeServer::delayed(FakeServer::text("late"), 300)},
        {"/quiet", FakeServer::silence()},
        {"/stall", QJsonObject{{"body", "0123456789"}, {"stallAfterBytes", 4}}},
        {"/seq", QJsonArray{FakeServer::text("one"), FakeServer::text("two")}},
    };
    m_server = std::make_unique<FakeServer>(scenario);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
}

void HarnessTest::replies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentDisposition");

    QTest::newRow("json envelope") << "/manuapi/v1/update?version=1" << QByteArray("GET") << 200
                                   << QByteArray(R"({"code":"200","message":"ok","result":{"update":"false"}})") << QByteArray();
    QTest::newRow("status") << "/broken" << QByteArray("GET") << 500 << QByteArray("oops") << QByteArray();
    // An unlisted path gets 404 with an empty body.
    QTest::newRow("unknown path") << "/nothing/here" << QByteArray("GET") << 404 << QByteArray() << QByteArray();
    QTest::newRow("method bound") << "/only-post" << QByteArray("POST") << 200 << QByteArray("posted") << QByteArray();
    // A path bound to POST answers 404 to any other method.
    QTest::newRow("other method") << "/only-post" << QByteArray("GET") << 404 << QByteArray() << QByteArray();
    QTest::newRow("download bytes") << "/files/x/a.uwl" << QByteArray("GET") << 200 << binaryBytes()
                                    << QByteArray("attachment; filename=a.uwl");
    QTest::newRow("delayed") << "/late" << QByteArray("GET") << 200 << QByteArray("late") << QByteArray();
}

void HarnessTest::replies()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentDisposition);

    const Reply r = send(m_server->url(path), method);
    QCOMPARE(r.status, status);
    if (!body.isEmpty()) {
        if (r.header("Content-Type") == "application/json")
            QCOMPARE(QJsonDocument::fromJson(r.body), QJsonDocument::fromJson(body));
        else
            QCOMPARE(r.body, body);
    }
    QCOMPARE(r.header("Content-Disposition"), contentDisposition);
}

void HarnessTest::sequenceRepeatsLastReply()
{
    QCOMPARE(send(m_server->url("/seq")).body, QByteArray("one"));
    QCOMPARE(send(m_server->url("/seq")).body, QByteArray("two"));
    // After the last reply of a sequence, that reply repeats.
    QCOMPARE(send(m_server->url("/seq")).body, QByteArray("two"));
}

void HarnessTest::neverAnswered_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("silence") << "/quiet";
    QTest::newRow("stalled body") << "/stall";
}

void HarnessTest::neverAnswered()
{
    QFETCH(QString, path);
    m_server->clearRequests();
    // Giving up after 500 ms yields OperationCanceledError, both for a reply that never starts and
    // for one that stops after 4 bytes.
    const Reply r = send(m_server->url(path), "GET", {}, 500);
    QCOMPARE(r.error, QNetworkReply::OperationCanceledError);
    // Recorded although never answered.
    QVERIFY(m_server->waitForRequests(1));
    QCOMPARE(m_server->requests().first().path(), path);
}

void HarnessTest::recordsQueryInOrder()
{
    m_server->clearRequests();
    // The query holds a repeated name, percent-encoded UTF-8, a plus sign, and an empty value, all
    // kept in order.
    const QString query = "z=1&a=2&m=%E4%B8%AD&p=a+b&e=&a=3";
    send(m_server->url("/manuapi/v1/update?" + query));
    QVERIFY(m_server->waitForRequests(1));
    const RecordedRequest r = m_server->requests().first();
    QCOMPARE(r.method(), QString("GET"));
    QCOMPARE(r.path(), QString("/manuapi/v1/update"));
    // rawQuery is exactly the text sent, undecoded.
    QCOMPARE(r.rawQuery(), query);
    QCOMPARE(r.queryNames(), QStringList({"z", "a", "m", "p", "e", "a"}));
    // With "a" given twice, query returns the first value, "2".
    QCOMPARE(r.query("a"), QString("2"));
    QCOMPARE(r.query("m"), QString::fromUtf8("中"));
    // A "+" decodes to a space.
    QCOMPARE(r.query("p"), QString("a b"));
    // A name with an empty value still counts as present.
    QVERIFY(r.hasQuery("e"));
    QVERIFY(!r.hasQuery("x"));
    // Header lookup ignores case: X-Harness is found as "x-harness".
    QCOMPARE(r.header("x-harness"), QString("yes"));
    QCOMPARE(r.replyStatus(), 200);
}

void HarnessTest::recordsFormFields()
{
    m_server->clearRequests();
    // A form body with an encoded "&" and UTF-8 checks field order and decoding. The raw body is
    // kept beside the decoded fields.
    send(m_server->url("/only-post"), "POST", "b=2&a=%26&c=%E4%B8%AD", 0, FakeServer::Cert::Dev, nullptr,
         "application/x-www-form-urlencoded");
    QVERIFY(m_server->waitForRequests(1));
    const RecordedRequest r = m_server->requests("/only-post").first();
    QCOMPARE(r.formItems().size(), 3);
    QCOMPARE(r.formItems().first().first, QString("b"));
    QCOMPARE(r.form("a"), QString("&"));
    QCOMPARE(r.form("c"), QString::fromUtf8("中"));
    QCOMPARE(r.body(), QByteArray("b=2&a=%26&c=%E4%B8%AD"));
}

void HarnessTest::recordsMultipartParts()
{
    m_server->clearRequests();
    // The multipart holds three parts: a file part, a text part and one with no body. send() takes
    // it over and parents it to the reply.
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader, QVariant("form-data; name=\"dict\";filename=\"user.uwl\""));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QVariant("application/octet-stream"));
    file.setBody(binaryBytes());
    multipart->append(file);
    QHttpPart login;
    login.setHeader(QNetworkRequest::ContentDispositionHeader, QVariant("form-data; name=\"loginid\""));
    login.setBody(QString::fromUtf8("用户1").toUtf8());
    multipart->append(login);
    QHttpPart empty;
    empty.setHeader(QNetworkRequest::ContentDispositionHeader, QVariant("form-data; name=\"fromos\""));
    multipart->append(empty);

    send(m_server->url("/taskapi/v1/dict/customupload?version=1"), "POST", {}, 0, FakeServer::Cert::Dev, multipart);
    QVERIFY(m_server->waitForRequests(1));
    const RecordedRequest r = m_server->requests().first();
    QCOMPARE(r.partNames(), QStringList({"dict", "loginid", "fromos"}));
    const QJsonObject dict = r.part("dict");
    QCOMPARE(dict.value("filename").toString(), QString("user.uwl"));
    QCOMPARE(dict.value("contentType").toString(), QString("application/octet-stream"));
    // The recorded size is the byte count of the part's body.
    QCOMPARE(dict.value("size").toInt(), binaryBytes().size());
    QCOMPARE(r.partData("dict"), binaryBytes());
    // Each header is a [name, value] pair, and the value is kept exactly as sent, including the
    // missing space before filename.
    QCOMPARE(dict.value("headers").toArray().first().toArray().at(1).toString(),
             QString("form-data; name=\"dict\";filename=\"user.uwl\""));
    QCOMPARE(QString::fromUtf8(r.partData("loginid")), QString::fromUtf8("用户1"));
    // A part without a filename records it as null, not as an empty string.
    QVERIFY(r.part("loginid").value("filename").isNull());
    // A part with no body records empty data.
    QCOMPARE(r.partData("fromos"), QByteArray());
}

void HarnessTest::scenarioCanBeReplaced()
{
    // A separate local server, so replacing its scenario leaves the shared one untouched.
    FakeServer server({{"/a", FakeServer::text("first")}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QCOMPARE(send(server.url("/a")).body, QByteArray("first"));
    QVERIFY(server.setScenario({{"/a", FakeServer::text("second")}}));
    QCOMPARE(send(server.url("/a")).body, QByteArray("second"));
    // A mistyped reply key is reported instead of silently ignored.
    QVERIFY(server.setScenario({{"/a", QJsonObject{{"jsn", 1}}}}));
    const Reply bad = send(server.url("/a"));
    QCOMPARE(bad.status, 500);
    QVERIFY(bad.body.contains("jsn"));
}

void HarnessTest::otherCaIsRefused()
{
    FakeServer other({{"/a", FakeServer::text("x")}}, FakeServer::Cert::Other);
    QVERIFY2(other.isRunning(), qPrintable(other.errorString()));
    const Reply refused = send(other.url("/a"));
    // A client trusting only the Dev CA fails the handshake against the Other certificate, and no
    // request is recorded.
    QCOMPARE(refused.error, QNetworkReply::SslHandshakeFailedError);
    QCOMPARE(other.requestCount(), 0);
    // The same server is fine for a client that trusts its CA.
    QCOMPARE(send(other.url("/a"), "GET", {}, 0, FakeServer::Cert::Other).body, QByteArray("x"));
}

void HarnessTest::stopsByItself()
{
    FakeServer::Options options;
    // A lifetime of 1 second makes the server stop by itself. Up to 20 seconds are allowed for it
    // to stop, and its output names the reason.
    options.lifetimeSec = 1;
    FakeServer server({{"/a", FakeServer::text("x")}}, options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(!server.isRunning(), 20000);
    QVERIFY(server.serverOutput().contains("lifetime"));
}

void HarnessTest::plainAndDevScenario()
{
    FakeServer::Options options;
    // Plain mode serves http, as baseUrl shows below.
    options.plain = true;
    QJsonObject scenario = FakeServer::devScenario();
    QVERIFY(scenario.contains("/taskapi/v1/dict/dictlist"));
    scenario.insert("/mine", FakeServer::text("mine"));
    FakeServer server(scenario, options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.baseUrl().startsWith("http://127.0.0.1:"));
    QCOMPARE(send(server.url("/mine")).body, QByteArray("mine"));
    const Reply list = send(server.url("/taskapi/v1/dict/dictlist?version=1"));
    QCOMPARE(QJsonDocument::fromJson(list.body), QJsonDocument(QJsonArray()));
    // Under this scenario, an unlisted path answers 200, unlike the 404 from initTestCase's
    // scenario.
    QCOMPARE(send(server.url("/anything/else")).status, 200);
}

void HarnessTest::serverIniPointsAtServer()
{
    QVERIFY(m_server->writeServerIni());
    // configDir ends in a slash, so "server.ini" is appended directly.
    QCOMPARE(TestEnv::configDir(), TestEnv::configHome() + "/fcitx-quillon/");
    QSettings ini(TestEnv::configDir() + "server.ini", QSettings::IniFormat);
    QCOMPARE(ini.value("server/scheme").toString(), QString("https"));
    QCOMPARE(ini.value("server/addr").toString(), QString("127.0.0.1"));
    // The port is stored as text and must equal the running server's port.
    QCOMPARE(ini.value("server/port").toString(), QString::number(m_server->port()));
}

void HarnessTest::isolationProblem_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isolated");

    // The unchanged environment counts as isolated. Each other row changes one variable, and an
    // empty value removes it.
    QTest::newRow("as prepared") << QString() << QString() << true;
    QTest::newRow("no root") << "QUILLON_TEST_ROOT" << QString() << false;
    QTest::newRow("home outside") << "HOME" << "/" << false;
    // The root with "-x/home" appended starts with the root's text but lies outside it, so a bare
    // prefix match would wrongly accept it.
    QTest::newRow("home beside root") << "HOME" << TestEnv::root() + "-x/home" << false;
    // The ".." segments lead out of HOME, so the path has to be judged after resolving them.
    QTest::newRow("config outside") << "XDG_CONFIG_HOME" << QDir::homePath() + "/../.." << false;
    QTest::newRow("cache outside") << "XDG_CACHE_HOME" << "/tmp" << false;
    // Removing XDG_CONFIG_HOME still counts as isolated.
    QTest::newRow("config unset") << "XDG_CONFIG_HOME" << QString() << true;
}

void HarnessTest::isolationProblem()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(bool, isolated);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!variable.isEmpty()) {
        if (value.isEmpty())
            env.remove(variable);
        else
            env.insert(variable, value);
    }
    QCOMPARE(TestEnv::isolationProblem(env).isEmpty(), isolated);
}

void HarnessTest::refusesToRunOutsideWrapper()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", "/");
    // The test binary is run again with HOME set to "/". The guard must exit with code 2 and say
    // "refusing to run" on stderr before -functions prints anything to stdout.
    const ProgramRun run = runProgram(QCoreApplication::applicationFilePath(), {"-functions"}, env, 30000);
    QVERIFY(run.finishedNormally());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("refusing to run"));
    QVERIFY(run.out.isEmpty());
}

void HarnessTest::fakeProgramsRecordCalls()
{
    TestEnv::clearFakeCalls();
    QVERIFY(TestEnv::captureFakeStdin("sudo"));
    QVERIFY(TestEnv::setFakeProgramOutput("dpkg", "dpkg says\n", 3));

    // This overload takes a timeout and stdin text. The argument with a space is recorded as one
    // argument.
    const ProgramRun sudo = runProgram("sudo", {"-S", "dpkg", "-i", "/tmp/a b.deb"}, 30000, "secret\n");
    QVERIFY(sudo.finishedNormally());
    QCOMPARE(sudo.exitCode, 0);
    const ProgramRun dpkg = runProgram("dpkg", {"-l"});
    QCOMPARE(dpkg.exitCode, 3);
    QCOMPARE(dpkg.out, QByteArray("dpkg says\n"));

    const QList<FakeCall> calls = TestEnv::fakeCalls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).program, QString("sudo"));
    QCOMPARE(calls.at(0).args, QStringList({"-S", "dpkg", "-i", "/tmp/a b.deb"}));
    QCOMPARE(TestEnv::fakeCalls("dpkg").size(), 1);
    QCOMPARE(TestEnv::fakeStdin("sudo"), QByteArray("secret\n"));
    // For a program whose stdin was not captured, an empty array comes back.
    QCOMPARE(TestEnv::fakeStdin("dpkg"), QByteArray());
}

void HarnessTest::customFakeProgram()
{
    TestEnv::clearFakeCalls();
    // The script receives the call's arguments, so $1 is "-ef". Its exit code and output come back
    // unchanged.
    QVERIFY(TestEnv::installFakeProgram("ps", "#!/bin/sh\necho \"UID PID $1\"\nexit 4\n"));
    const ProgramRun ps = runProgram("ps", {"-ef"});
    QCOMPARE(ps.exitCode, 4);
    QCOMPARE(ps.out, QByteArray("UID PID -ef\n"));
    QCOMPARE(TestEnv::fakeCalls("ps").size(), 1);
    QCOMPARE(TestEnv::fakeCalls("ps").first().args, QStringList({"-ef"}));
    // Replacing a wrapper fake must not rewrite the shared recorder behind it.
    QVERIFY(TestEnv::installFakeProgram("killall", "exit 0\n"));
    QCOMPARE(runProgram("sudo", {"x"}).exitCode, 0);
    QCOMPARE(TestEnv::fakeCalls("sudo").size(), 1);
}

void HarnessTest::runProgramReportsEnds()
{
    // With a 300 ms limit, sleep 30 is reported as timed out, not crashed.
    const ProgramRun slow = runProgram("sleep", {"30"}, 300);
    QVERIFY(slow.started);
    QVERIFY(slow.timedOut);
    QVERIFY(!slow.crashed);

    // The shell sends SIGSEGV to itself, which counts as a crash.
    const ProgramRun crash = runProgram("sh", {"-c", "kill -SEGV $$"});
    QVERIFY(crash.crashed);

    // A path with no program gives started false and a non-empty error string.
    const ProgramRun missing = runProgram(TestEnv::tmpDir() + "/no-such-program", {});
    QVERIFY(!missing.started);
    QVERIFY(!missing.errorString.isEmpty());

    // The stdin bytes pass through whole, including the NUL byte: 6 bytes in and 6 out.
    const ProgramRun cat = runProgram("cat", {}, 30000, QByteArray("in\0put", 6));
    QCOMPARE(cat.out, QByteArray("in\0put", 6));
    // Standard error is captured apart from standard output.
    QCOMPARE(runProgram("sh", {"-c", "echo err >&2; exit 7"}).err, QByteArray("err\n"));
}

void HarnessTest::messagesAreCaptured()
{
    {
        // A capture of all types also receives a message sent from another thread, kept in arrival
        // order with its type.
        MessageCapture all;
        qDebug("one");
        QThread* thread = QThread::create([] { qWarning("from a thread"); });
        thread->start();
        QVERIFY(thread->wait(10000));
        delete thread;
        QCOMPARE(all.texts(), QStringList({"one", "from a thread"}));
        QCOMPARE(all.messages().at(1).type, QtWarningMsg);
        // clear() empties what was captured so far.
        all.clear();
        QVERIFY(all.texts().isEmpty());
    }
    {
        // Other types go on to the handler before it, here QtTest's own.
        MessageCapture warnings(QtWarningMsg);
        // The debug message reaches QtTest's handler, which has to be told to expect it.
        QTest::ignoreMessage(QtDebugMsg, "passed on");
        qDebug("passed on");
        qWarning("kept");
        QCOMPARE(warnings.texts(), QStringList({"kept"}));
    }
    // The handler before the capture is back.
    QTest::ignoreMessage(QtWarningMsg, "after");
    // Once both captures are gone, QtTest's handler gets this warning again.
    qWarning("after");
}

QTEST_GUILESS_MAIN(HarnessTest)
#include "tst_harness.moc"
