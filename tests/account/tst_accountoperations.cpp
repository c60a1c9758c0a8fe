// The settings tool's further server operations against the fake product
// server: the request each one sends (method, path, query, form fields or
// multipart parts) and what it makes of the answers.
#include "config.h"
#include "fakeserver.h"
#include "networkhandler.h"
#include "serverini.h"
#include "testenv.h"
#include "utils.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

QString md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString os()
{
    return QString::number(Utils::GetOSTypeIndex());
}

const QString kMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

class TestAccountOperations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void changeUserPasswordSendsDigestsOnly_data();
    void changeUserPasswordSendsDigestsOnly();
    void updateQuestions_data();
    void updateQuestions();
    void commonWordlibCarriesTheOsTextInsideItsParameter();
    void systemWordlibDetail_data();
    void systemWordlibDetail();
    void phraseFileQuestionAlwaysAsksFromTheStart();
    void inputCountUpload_data();
    void inputCountUpload();
    void incrementBodyIsHandedBackWhole();
    void userFileUploads_data();
    void userFileUploads();
    void unreadableFileIsNotUploaded();
    void feedbackUpload_data();
    void feedbackUpload();
    void silentServerEndsWithTheTimeOut();
    void emptyOperationsDoNothing();

private:
    RecordedRequest onlyRequest();
    QString writeFile(const QString& name, const QByteArray& data);

    FakeServer m_server;
};

void TestAccountOperations::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY2(m_server.start(QJsonObject()), qPrintable(m_server.errorString()));
}

void TestAccountOperations::init()
{
    QVERIFY(writeServerIni(m_server.port()));
    Config::Instance()->LoadConfig();
    m_server.clearRequests();
}

RecordedRequest TestAccountOperations::onlyRequest()
{
    const QList<RecordedRequest> requests = m_server.requests();
    if (requests.size() != 1) {
        qWarning() << "expected one request, got" << requests.size();
        return RecordedRequest();
    }
    return requests.first();
}

QString TestAccountOperations::writeFile(const QString& name, const QByteArray& data)
{
    const QString path = TestEnv::tmpDir() + QLatin1Char('/') + name;
    if (!TestEnv::writeFile(path, data))
        qWarning() << "cannot write" << path;
    return path;
}

// ---------------------------------------------------------------- password

void TestAccountOperations::changeUserPasswordSendsDigestsOnly_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("code");
    QTest::newRow("changed") << FakeServer::envelope("200") << 0;
    QTest::newRow("same password") << FakeServer::envelope("605", QJsonValue::Undefined, "same") << 605;
    QTest::newRow("not json") << FakeServer::text("oops") << -1;
    QTest::newRow("HTTP 500") << FakeServer::status(500) << int(QNetworkReply::InternalServerError);
    QTest::newRow("HTTP 401 with a refusal")
        << FakeServer::json(FakeServer::envelope("701", QJsonValue::Undefined, "wrong").value("json"), 401) << 701;
}

void TestAccountOperations::changeUserPasswordSendsDigestsOnly()
{
    QFETCH(QJsonObject, reply);
    QFETCH(int, code);
    m_server.setScenario({{"/manuapi/v1/user/changePassword", reply}});
    NetworkHandler handler;
    QCOMPARE(handler.ChangeUserPassword("u+1001", "old secret 1", "新的secret"), code);

    const RecordedRequest sent = onlyRequest();
    QCOMPARE(sent.method(), QStringLiteral("POST"));
    QCOMPARE(sent.path(), QStringLiteral("/manuapi/v1/user/changePassword"));
    QCOMPARE(sent.queryNames(), (QStringList{"version", "fromos", "clientid", "optype"}));
    QCOMPARE(sent.query("optype"), QStringLiteral("2"));
    QCOMPARE(sent.header("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
    // The "+" of the id arrives as "+", not as a blank.
    const RecordedRequest::Items expected{{"loginid", "u+1001"},
                                          {"oldPassword", md5Hex("old secret 1")},
                                          {"newPassword", md5Hex("新的secret")},
                                          {"fromos", os()}};
    QCOMPARE(sent.formItems(), expected);
    QVERIFY(!sent.body().contains("secret"));
    QVERIFY(!sent.target().contains("secret"));
}

// ---------------------------------------------------------------- update questions

// Which question, and what it hands back.
enum class Question { HighFrequency, System, Common };

void TestAccountOperations::updateQuestions_data()
{
    QTest::addColumn<int>("question");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("out");   // the out arguments afterwards

    const QJsonObject dicts{{"dicts", QJsonObject{{"addr", "https://127.0.0.1/h.uwl"}}},
                            {"id", "42"}, {"md5", "feedbeef"}};
    auto with = [&](const QString& update) {
        QJsonObject result = dicts;
        result.insert("update", update);
        return FakeServer::envelope("200", result);
    };
    const QStringList untouched{"old-addr", "old-id", "old-md5"};
    for (int q : {int(Question::HighFrequency), int(Question::System), int(Question::Common)}) {
        const QString name = QStringList{"high frequency", "system", "common"}.at(q);
        const QStringList updated = q == int(Question::System)
            ? QStringList{"old-addr", "42", "feedbeef"}
            : QStringList{"https://127.0.0.1/h.uwl", "old-id", "old-md5"};
        QTest::newRow(qPrintable(name + ": nothing newer")) << q << with("false") << 1 << untouched;
        QTest::newRow(qPrintable(name + ": newer")) << q << with("true") << 0 << updated;
        QTest::newRow(qPrintable(name + ": neither")) << q << with("perhaps") << 0 << untouched;
        QTest::newRow(qPrintable(name + ": server code")) << q << FakeServer::envelope("701") << 701 << untouched;
    }
}

void TestAccountOperations::updateQuestions()
{
    QFETCH(int, question);
    QFETCH(QJsonObject, reply);
    QFETCH(int, code);
    QFETCH(QStringList, out);
    m_server.setScenario({{"default", reply}});
    NetworkHandler handler;
    QString addr = "old-addr", id = "old-id", md5 = "old-md5";
    QString path;
    switch (Question(question)) {
    case Question::HighFrequency:
        QCOMPARE(handler.DownloadHighFrequencyWordlib(kMd5, "med", addr), code);
        path = "/manuapi/v1/dict/highfrequency";
        break;
    case Question::System:
        QCOMPARE(handler.CheckSystemWordlib(kMd5, id, md5), code);
        path = "/manuapi/v1/dict/main";
        break;
    case Question::Common:
        QCOMPARE(handler.CheckCommonWordlib(kMd5, "med", addr), code);
        path = "/manuapi/v1/dict/common";
        break;
    }
    QCOMPARE((QStringList{addr, id, md5}), out);
    const RecordedRequest sent = onlyRequest();
    QCOMPARE(sent.method(), QStringLiteral("GET"));
    QCOMPARE(sent.path(), path);
    QVERIFY2(sent.rawQuery().contains(kMd5), qPrintable(sent.rawQuery()));
    QCOMPARE(sent.query("optype"), QStringLiteral("2"));
    if (Question(question) == Question::System) {
        QCOMPARE(sent.queryNames(), (QStringList{"md5", "fromos", "version", "clientid", "optype"}));
        QCOMPARE(sent.query("md5"), kMd5);
        QCOMPARE(sent.query("fromos"), os());
    }
    if (Question(question) == Question::HighFrequency)
        QCOMPARE(QUrl::fromPercentEncoding(sent.rawQuery().toLatin1()).section('&', 0, 0),
                 QStringLiteral("[{md5:\"%1\",name:\"med\"}]").arg(kMd5));
}

void TestAccountOperations::commonWordlibCarriesTheOsTextInsideItsParameter()
{
    m_server.setScenario({{"default", FakeServer::envelope("200", QJsonObject{{"update", "false"}})}});
    NetworkHandler handler;
    QString addr;
    QCOMPARE(handler.CheckCommonWordlib(kMd5, "med", addr), 1);
    const RecordedRequest sent = onlyRequest();
    const QString query = QUrl::fromPercentEncoding(sent.rawQuery().toLatin1());
    QVERIFY2(query.startsWith(QStringLiteral("params=[{md5:\"%1\",name:\"med\"}&fromos=%2]&version=")
                                  .arg(kMd5, Utils::GetOSType())),
             qPrintable(query));
    // The operating system's number is not added beside it.
    QCOMPARE(sent.queryNames().count("fromos"), 1);
}

// ---------------------------------------------------------------- detail and phrase file

void TestAccountOperations::systemWordlibDetail_data()
{
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("dateValue");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("valid");
    QTest::addColumn<QString>("id");
    QTest::newRow("date as text")
        << QJsonObject{{"date", "20240101"}, {"name", "sys"}, {"valid", 1}, {"id", "7"}}
        << "20240101" << 0 << "sys" << 1 << "7";
    QTest::newRow("date as number")
        << QJsonObject{{"date", 20240101}, {"name", "sys"}, {"valid", 0}, {"id", "8"}}
        << "" << 20240101 << "sys" << 0 << "8";
}

void TestAccountOperations::systemWordlibDetail()
{
    QFETCH(QJsonObject, result);
    m_server.setScenario({{"/manuapi/v1/dict/maindetail", FakeServer::envelope("200", result)}});
    NetworkHandler handler;
    SystemWordlibInfoStru info;
    QCOMPARE(handler.GetSystemWordlibVersionInfo(kMd5, info), 0);
    QTEST(info.date, "date");
    QTEST(info.dateValue, "dateValue");
    QTEST(info.name, "name");
    QTEST(info.valid, "valid");
    QTEST(info.id, "id");
    QCOMPARE(onlyRequest().query("md5"), kMd5);
}

void TestAccountOperations::phraseFileQuestionAlwaysAsksFromTheStart()
{
    m_server.setScenario({{"POST /manuapi/v1/usercfg/getUserword",
                           FakeServer::envelope("200", QJsonObject{{"wordfileaddr", "https://127.0.0.1/p.txt"},
                                                                   {"time", "1700000000"},
                                                                   {"update", "true"}})}});
    NetworkHandler handler;
    QString time = "12345";
    bool update = false;
    QString addr;
    QCOMPARE(handler.DownloadCutomPhraseFile("u1001", time, update, addr), 0);
    QCOMPARE(time, QStringLiteral("1700000000"));
    QVERIFY(update);
    QCOMPARE(addr, QStringLiteral("https://127.0.0.1/p.txt"));
    const RecordedRequest::Items expected{{"loginid", "u1001"}, {"time", "-1"}, {"fromos", os()}};
    QCOMPARE(onlyRequest().formItems(), expected);
}

// ---------------------------------------------------------------- answers read by "code"

void TestAccountOperations::inputCountUpload_data()
{
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("fields");
    const QStringList withId{"clientid", "loginid", "version", "inputcount", "date", "fromos"};
    const QStringList withoutId{"clientid", "version", "inputcount", "date", "fromos"};
    QTest::newRow("accepted") << "u1001" << FakeServer::envelope("200") << 0 << withId;
    QTest::newRow("nobody logged in") << "" << FakeServer::envelope("200") << 0 << withoutId;
    QTest::newRow("refused") << "u1001" << FakeServer::envelope("500") << 500 << withId;
    QTest::newRow("not json") << "u1001" << FakeServer::text("busy") << -2 << withId;
    QTest::newRow("no code") << "u1001" << FakeServer::json(QJsonObject{{"message", "x"}}) << -3 << withId;
    QTest::newRow("code not decimal")
        << "u1001" << FakeServer::json(QJsonObject{{"code", "ok"}, {"message", "x"}}) << -3 << withId;
    QTest::newRow("code as a number") << "u1001" << FakeServer::json(QJsonObject{{"code", 200}}) << 0 << withId;
    QTest::newRow("code as a fraction") << "u1001" << FakeServer::json(QJsonObject{{"code", 200.5}}) << -3 << withId;
}

void TestAccountOperations::inputCountUpload()
{
    QFETCH(QString, loginId);
    QFETCH(QJsonObject, reply);
    QFETCH(int, code);
    QFETCH(QStringList, fields);
    m_server.setScenario({{"POST /manuapi/v1/stat/notifyinputcount", reply}});
    NetworkHandler handler;
    QCOMPARE(handler.UploadInputStatsCount("c0ffee", loginId, "1.0.0", "2024-1-2", 321), code);
    const RecordedRequest sent = onlyRequest();
    QStringList names;
    for (const auto& item : sent.formItems())
        names << item.first;
    QCOMPARE(names, fields);
    QCOMPARE(sent.form("inputcount"), QStringLiteral("321"));
    QCOMPARE(sent.form("date"), QStringLiteral("2024-1-2"));
}

void TestAccountOperations::incrementBodyIsHandedBackWhole()
{
    const QString body = QStringLiteral("{\"code\":\"200\",\"blocks\":[1,2]} 尾");
    m_server.setScenario({{"/manuapi/v1/dict/mainincrement", FakeServer::text(body)}});
    NetworkHandler handler;
    QString received;
    QCOMPARE(handler.GetSysWordlibIncreInfo(kMd5, received), 0);
    QCOMPARE(received, body);
    QCOMPARE(onlyRequest().query("md5"), kMd5);
}

// ---------------------------------------------------------------- uploads

void TestAccountOperations::userFileUploads_data()
{
    QTest::addColumn<bool>("phrases");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileField");
    QTest::newRow("configuration") << false << "/manuapi/v1/usercfg/uploadConfig" << "configFile";
    QTest::newRow("phrases") << true << "/manuapi/v1/usercfg/uploadUserword" << "wordFile";
}

void TestAccountOperations::userFileUploads()
{
    QFETCH(bool, phrases);
    QFETCH(QString, path);
    QFETCH(QString, fileField);
    m_server.setScenario({{"POST " + path, FakeServer::envelope("710")}});
    const QByteArray content("[basic]\nkey=值\n");
    const QString file = writeFile("upload.ini", content);
    NetworkHandler handler;
    const int code = phrases ? handler.UploadCustomPhraseFile("u1001", "1700", file)
                             : handler.UploadUserConfigFile("u1001", "1700", file);
    QCOMPARE(code, 710);
    const RecordedRequest sent = onlyRequest();
    QCOMPARE(sent.partNames(), (QStringList{fileField, "loginid", "time", "fromos"}));
    QCOMPARE(sent.part(fileField).value("filename").toString(), QStringLiteral("upload.ini"));
    QCOMPARE(sent.partData(fileField), content);
    QCOMPARE(sent.partData("loginid"), QByteArray("u1001"));
    QCOMPARE(sent.partData("time"), QByteArray("1700"));
    QCOMPARE(sent.partData("fromos"), os().toLatin1());
}

void TestAccountOperations::unreadableFileIsNotUploaded()
{
    m_server.setScenario({{"default", FakeServer::envelope("200")}});
    NetworkHandler handler;
    const QString missing = TestEnv::tmpDir() + "/missing.ini";
    QCOMPARE(handler.UploadUserConfigFile("u1001", "1", missing), -1);
    QCOMPARE(handler.UploadCustomPhraseFile("u1001", "1", missing), -1);
    QCOMPARE(handler.UploadFeedbackInfo("1.0", "c", "u", "t", "c", "1", {missing}), -1);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestAccountOperations::feedbackUpload_data()
{
    QTest::addColumn<int>("attachments");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("code");
    QTest::newRow("text only") << 0 << FakeServer::envelope("200") << 0;
    QTest::newRow("two images") << 2 << FakeServer::envelope("200") << 0;
    QTest::newRow("refused") << 0 << FakeServer::envelope("403") << 403;
    QTest::newRow("not json") << 0 << FakeServer::text("x") << -2;
}

void TestAccountOperations::feedbackUpload()
{
    QFETCH(int, attachments);
    QFETCH(QJsonObject, reply);
    QFETCH(int, code);
    m_server.setScenario({{"POST /manuapi/v1/feedback/submitfeedback", reply}});
    QStringList files;
    for (int i = 0; i < attachments; ++i) {
        const QString name = QStringLiteral("shot%1.png").arg(i);
        files << writeFile(name, QByteArray("png-") + QByteArray::number(i));
    }
    NetworkHandler handler;
    QCOMPARE(handler.UploadFeedbackInfo("3.2.1", "c0ffee", "u1001", "标题", "内容", "2", files), code);

    const RecordedRequest sent = onlyRequest();
    QCOMPARE(sent.method(), QStringLiteral("POST"));
    QCOMPARE(sent.path(), QStringLiteral("/manuapi/v1/feedback/submitfeedback"));
    QCOMPARE(sent.query("optype"), QStringLiteral("2"));
    QStringList expected{"version", "clientid", "loginid", "title", "content", "type", "fromos"};
    for (int i = 0; i < attachments; ++i)
        expected << "attachList";
    QCOMPARE(sent.partNames(), expected);
    QCOMPARE(sent.partData("version"), QByteArray("3.2.1"));
    QCOMPARE(sent.partData("clientid"), QByteArray("c0ffee"));  // as it is
    QCOMPARE(sent.partData("loginid"), QByteArray("u1001"));
    QCOMPARE(QString::fromUtf8(sent.partData("title")), QStringLiteral("标题"));
    QCOMPARE(QString::fromUtf8(sent.partData("content")), QStringLiteral("内容"));
    QCOMPARE(sent.partData("type"), QByteArray("2"));
    QCOMPARE(sent.partData("fromos"), os().toLatin1());
    const QJsonArray parts = sent.parts();
    for (int i = 0; i < parts.size(); ++i) {
        const QJsonArray headers = parts.at(i).toObject().value("headers").toArray();
        QCOMPARE(headers.size(), 1);  // the Content-Disposition alone
    }
    for (int i = 0; i < attachments; ++i) {
        const QJsonObject part = parts.at(7 + i).toObject();
        QCOMPARE(part.value("filename").toString(), QStringLiteral("shot%1.png").arg(i));
        QCOMPARE(RecordedRequest::partData(part), QByteArray("png-") + QByteArray::number(i));
    }
}

// ---------------------------------------------------------------- limits

void TestAccountOperations::silentServerEndsWithTheTimeOut()
{
    m_server.setScenario({{"default", FakeServer::silence()}});
    NetworkHandler handler;
    QCOMPARE(handler.UploadInputStatsCount("c", "u", "1", "d", 1), 666);
}

void TestAccountOperations::emptyOperationsDoNothing()
{
    NetworkHandler handler;
    QString text;
    bool flag = false;
    QCOMPARE(handler.UserAccountLogin("a", "b"), 0);
    QCOMPARE(handler.UserPhoneLogin("a", "b"), 0);
    QCOMPARE(handler.RegisterUserAccount("a", "b"), 0);
    QCOMPARE(handler.GetVerificationCode("a"), 0);
    QCOMPARE(handler.DownloadUserConfigFile("a", text, flag, text), 0);
    QCOMPARE(handler.DownloadFullSysWordlib("a", "b", "c"), 0);
    QVector<WordlibListInfo> list{WordlibListInfo()};
    QCOMPARE(handler.get_profess_wordlib_list(list), 0);
    QCOMPARE(list.size(), 1);  // untouched
    QCOMPARE(m_server.requestCount(), 0);
}

QTEST_MAIN(TestAccountOperations)
#include "tst_accountoperations.moc"
