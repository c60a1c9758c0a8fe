// The login page against the fake product server: what is checked before
// anything is sent, the request on the wire, every kind of answer with the
// message the user sees and what is stored, the password-recovery probe.
#include "accountpagetest.h"
#include "config.h"
#include "enrollstackedwidget.h"
#include "fakeserver.h"
#include "messagecapture.h"
#include "modalanswerer.h"
#include "serverini.h"
#include "settingsfault.h"
#include "testenv.h"
#include "utils.h"
#include "verifycodecheckthread.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// These paths are the keys used both in setScenario and in the server's request log.
const QString kLoginPath = QStringLiteral("/manuapi/v1/user/login");
const QString kProbePath = QStringLiteral("/manuapi/v1/user/clientsyyzm");
// The generic message for any answer that is neither a success nor a well-formed refusal, per the
// rows of failedLoginsStoreNothing_data.
const QString kFailed = QStringLiteral("登录失败，请检查服务器及网络配置");

// A success envelope: code "200", a result holding the name, the given login id and a client id,
// and a message. Rows pass in bad ids to check how ids are checked.
QJsonObject loginOk(const QString& loginId)
{
    return FakeServer::envelope("200",
                                QJsonObject{{"username", "张三"}, {"loginid", loginId}, {"clientid", "c0ffee42"}},
                                "登录成功");
}

// Reads one group/key value straight from the state file on disk.
QString stateValue(const char* key)
{
    return QSettings(Config::StateConfigPath(), QSettings::IniFormat).value(QLatin1String(key)).toString();
}

// Stands in for the desktop's URL handler. QDesktopServices calls the slot named "open" by name,
// so it has to stay a slot with that name and this signature.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

class TestLoginPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void patternsDecideWhetherAnythingIsSent_data();
    void patternsDecideWhetherAnythingIsSent();
    void accountFieldTakesOnlyItsCharacters();
    void loginSendsEncodedAccountAndDigestAndStoresTheLogin();
    void loginIsStoredInAHandEditedStateFile_data();
    void loginIsStoredInAHandEditedStateFile();
    void failedLoginsStoreNothing_data();
    void failedLoginsStoreNothing();
    void loginTheFilesDoNotTakeIsSaid_data();
    void loginTheFilesDoNotTakeIsSaid();
    void returnSubmitsOnceWhileARequestRuns();
    void recoveryLinkFollowsTheProbe_data();
    void recoveryLinkFollowsTheProbe();
    void recoveryLinkOpensTheServersPage();
    void pageGoesAwayWhileTheProbeWaits();

private:
    void newPage();
    void submit(const QString& account, const QString& password);
    void waitForProbe();

    FakeServer m_server;
    // The page under test. cleanup() destroys it after each test, so no page or probe thread
    // carries over into the next test.
    std::unique_ptr<EnrollStackedWidget> m_page;
};

void TestLoginPage::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY2(m_server.start(QJsonObject()), qPrintable(m_server.errorString()));
}

void TestLoginPage::init()
{
    QVERIFY(writeServerIni(m_server.port()));
    Config::SetIsLogin(0);
    Config::Instance()->LoadConfig();
    // Each test starts with the recovery probe answered as "not offered" and with an empty request
    // log.
    m_server.setScenario({{kProbePath, FakeServer::envelope("200", false)}});
    m_server.clearRequests();
}

void TestLoginPage::cleanup()
{
    m_page.reset();
}

void TestLoginPage::newPage()
{
    // Showing a new page starts its recovery probe thread. Waiting for it and then emptying the
    // log means later counts only hold what the test itself causes.
    m_page.reset(new EnrollStackedWidget);
    m_page->show();
    waitForProbe();
    m_server.clearRequests();
}

void TestLoginPage::waitForProbe()
{
    auto* probe = m_page->findChild<VerifyCodeCheckThread*>();
    // QThread::wait returns false on timeout, which fails the check. processEvents then delivers
    // what the thread queued to the page, so the recovery link's state is settled.
    QVERIFY(probe && probe->wait(20000));
    QCoreApplication::processEvents();
}

void TestLoginPage::submit(const QString& account, const QString& password)
{
    edit(m_page.get(), "account_lineedit")->setText(account);
    edit(m_page.get(), "password_lineedit")->setText(password);
    QTest::mouseClick(pageButton(m_page.get(), "login_btn"), Qt::LeftButton);
}

// ---------------------------------------------------------------- before sending

void TestLoginPage::patternsDecideWhetherAnythingIsSent_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    // Both fields take 5 to 64 characters: 4 and 65 are refused, and 5 or 64 pass. The
    // 64-character password uses one non-ASCII character repeated, so the limit counts characters
    // rather than bytes.
    QTest::newRow("account of 4") << "1380" << "secret1" << false;
    QTest::newRow("password of 4") << "13800138000" << "1234" << false;
    QTest::newRow("empty") << "" << "" << false;
    QTest::newRow("account of 65") << QString(65, 'a') << "secret1" << false;
    QTest::newRow("account with a blank") << "a b@c.d" << "secret1" << false;
    QTest::newRow("5 and 5") << "a-b.c" << "12345" << true;
    QTest::newRow("64 and 64") << QString(64, 'a') << QString(64, QChar(0x5bc6)) << true;
}

void TestLoginPage::patternsDecideWhetherAnythingIsSent()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, sent);
    // The server would refuse with its own message, so seeing that message proves the request went
    // out.
    m_server.setScenario({{kLoginPath, FakeServer::envelope("605", QJsonValue::Undefined, "无此用户")}});
    newPage();
    submit(account, password);
    if (sent) {
        QTRY_COMPARE_WITH_TIMEOUT(shownMessage(m_page.get(), "tip_info_label"), QStringLiteral("无此用户"), 20000);
        QCOMPARE(m_server.requests(kLoginPath).size(), 1);
    } else {
        // A pattern failure shows the page's own message and keeps the button enabled.
        // processEvents lets any queued request leave before the count across every path is taken.
        QCOMPARE(shownMessage(m_page.get(), "tip_info_label"), QStringLiteral("用户名或密码错误"));
        QVERIFY(pageButton(m_page.get(), "login_btn")->isEnabled());
        QCoreApplication::processEvents();
        QCOMPARE(m_server.requestCount(), 0);
    }
}

void TestLoginPage::accountFieldTakesOnlyItsCharacters()
{
    newPage();
    QLineEdit* account = edit(m_page.get(), "account_lineedit");
    QTest::keyClicks(account, QStringLiteral("ab-c d!e@f.g_h#"));
    QCOMPARE(account->text(), QStringLiteral("ab-cde@f.g_h"));
    QCOMPARE(edit(m_page.get(), "password_lineedit")->echoMode(), QLineEdit::Password);
}

// ---------------------------------------------------------------- the request

void TestLoginPage::loginSendsEncodedAccountAndDigestAndStoresTheLogin()
{
    m_server.setScenario({{kProbePath, FakeServer::envelope("200", false)}, {kLoginPath, loginOk("u1001")}});
    newPage();
    QSignalSpy succeeded(m_page.get(), &EnrollStackedWidget::loginSucceeded);
    submit(QStringLiteral("13800138000"), QStringLiteral("secret1"));
    // The button is disabled as soon as the request is under way, before any answer comes.
    QVERIFY(!pageButton(m_page.get(), "login_btn")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.count(), 1, 20000);

    const RecordedRequest sent = m_server.requests(kLoginPath).value(0);
    QCOMPARE(sent.method(), QStringLiteral("POST"));
    // The query must carry exactly these names, in this order, with optype "2" and the host's MAC
    // address as clientid.
    QCOMPARE(sent.queryNames(), (QStringList{"version", "fromos", "clientid", "optype"}));
    QCOMPARE(sent.query("optype"), QStringLiteral("2"));
    QCOMPARE(sent.query("clientid"), Utils::GethostMac());
    QCOMPARE(sent.header("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
    // The form carries the account encoded, a digest in place of the password, and the OS index.
    // The lines below check that neither the plain password nor the plain account appears in the
    // body, and that the plain password is not in the target.
    const RecordedRequest::Items form{
        {"loginid", "MTM4MDAxMzgwMDA="},
        {"password", "e5e86212b9af265ceaa0d65f329d0f32"},
        {"fromos", QString::number(Utils::GetOSTypeIndex())}};
    QCOMPARE(sent.formItems(), form);
    // Form values travel percent-encoded: the Base64 padding as "%3D".
    QCOMPARE(sent.body(), "loginid=MTM4MDAxMzgwMDA%3D&password=e5e86212b9af265ceaa0d65f329d0f32&fromos="
                              + QByteArray::number(Utils::GetOSTypeIndex()));
    QVERIFY(!sent.body().contains("secret1"));
    QVERIFY(!sent.target().contains("secret1"));
    QVERIFY(!sent.body().contains("13800138000"));

    QVERIFY(Config::IsLogin());
    QCOMPARE(Config::GetLoginId(), QStringLiteral("u1001"));
    // The settings save keeps the name as Base64 of its UTF-8.
    QCOMPARE(stateValue("account/username"), Config::EncodeBase64(QStringLiteral("张三")));
    // The client id went into the settings saved before the switch, and waits
    // to be announced.
    QCOMPARE(stateValue("account/clientid"), QStringLiteral("c0ffee42"));
    QCOMPARE(Config::Instance()->PendingChanges().value("clientid").toString(), QStringLiteral("c0ffee42"));
    // The store now reads the user's own settings.
    QCOMPARE(Config::configFilePath(), Config::configDirPath() + QStringLiteral("u1001/config.ini"));
    // After a success the password field is cleared, the account stays, no message is shown and
    // the button works again.
    QVERIFY(edit(m_page.get(), "password_lineedit")->text().isEmpty());
    QCOMPARE(edit(m_page.get(), "account_lineedit")->text(), QStringLiteral("13800138000"));
    QVERIFY(shownMessage(m_page.get(), "tip_info_label").isEmpty());
    QVERIFY(pageButton(m_page.get(), "login_btn")->isEnabled());
}

void TestLoginPage::loginIsStoredInAHandEditedStateFile_data()
{
    QTest::addColumn<QByteArray>("state");
    // Every row keeps this [timer] group, so the test can check that a hand-set value survives the
    // login's save.
    const QByteArray tail = "[timer]\ntime_interval=30\n";
    QTest::newRow("a # line") << "# set by hand\n[account]\nlogin=0\n\n" + tail;
    QTest::newRow("a stray line") << "[account]\nlogin=0\nstray words\n\n" + tail;
    QTest::newRow("an unclosed group") << "[account]\nlogin=0\n\n" + tail + "[unclosed\nx=1\n";
    QTest::newRow("no line break at the end") << "[account]\nlogin=0\n\n" + tail.chopped(1);
    // Keys QSettings reads under one name and writes under another.
    QTest::newRow("a group []") << "[account]\nlogin=0\n\n[]\nloose=1\n\n" + tail;
    QTest::newRow("a group [a/]") << "[account]\nlogin=0\n\n[a/]\nk=1\n\n" + tail;
    QTest::newRow("a key ending in /") << "[account]\nx/=1\nlogin=0\n\n" + tail;
    // A file starting with a UTF-8 byte-order mark and using CRLF line ends, unlike the other
    // rows.
    QTest::newRow("a byte-order mark and CRLF line ends")
        << QByteArray("\xEF\xBB\xBF[account]\r\nlogin=0\r\n\r\n[timer]\r\ntime_interval=30\r\n");
}

// A state file a hand edited (a line QSettings cannot read) takes the login
// as any other: the id, the flag and the settings are stored, and what the
// hand set stays.
void TestLoginPage::loginIsStoredInAHandEditedStateFile()
{
    QFETCH(QByteArray, state);
    // The hand-edited file is written first and Config reloads it, so the login saves over what
    // the hand left.
    QVERIFY(TestEnv::writeFile(Config::StateConfigPath(), state));
    Config::Instance()->LoadConfig();
    m_server.setScenario({{kProbePath, FakeServer::envelope("200", false)}, {kLoginPath, loginOk("u1001")}});
    newPage();
    QSignalSpy succeeded(m_page.get(), &EnrollStackedWidget::loginSucceeded);
    submit(QStringLiteral("13800138000"), QStringLiteral("secret1"));
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.count(), 1, 20000);

    QVERIFY(Config::IsLogin());
    QCOMPARE(Config::GetLoginId(), QStringLiteral("u1001"));
    QCOMPARE(stateValue("account/clientid"), QStringLiteral("c0ffee42"));
    // The interval set by hand is still 30 after the login rewrote the file.
    QCOMPARE(stateValue("timer/time_interval"), QStringLiteral("30"));
    QVERIFY(shownMessage(m_page.get(), "tip_info_label").isEmpty());
}

void TestLoginPage::failedLoginsStoreNothing_data()
{
    QTest::addColumn<QJsonObject>("reply");     // empty: nothing listens
    QTest::addColumn<QString>("message");
    const QJsonObject result{{"username", "x"}, {"loginid", "u1001"}, {"clientid", "c"}};
    // Builds a success reply around a chosen id, for the rows whose only fault is the id itself.
    auto withId = [](const QString& id) { return loginOk(id); };

    // A refusal shows the server's message as it came, markup included.
    QTest::newRow("refused") << FakeServer::envelope("605", result, "密码错误") << "密码错误";
    QTest::newRow("markup in the message")
        << FakeServer::envelope("605", QJsonValue::Undefined, "<b>粗</b><img src=x>") << "<b>粗</b><img src=x>";
    // A numeric 200 doesn't count as success, even with a valid result: the server's message is
    // shown and nothing is stored.
    QTest::newRow("code as a number")
        << FakeServer::json(QJsonObject{{"code", 200}, {"message", "数字"}, {"result", result}}) << "数字";
    QTest::newRow("no result") << FakeServer::envelope("200") << kFailed;
    QTest::newRow("empty result") << FakeServer::envelope("200", QJsonObject()) << kFailed;
    QTest::newRow("result not an object") << FakeServer::envelope("200", "u1001") << kFailed;
    QTest::newRow("no message")
        << FakeServer::json(QJsonObject{{"code", "200"}, {"result", result}}) << kFailed;
    // Answers that are not an envelope, or that come with a failing HTTP status, all end in the
    // generic message.
    QTest::newRow("not json") << FakeServer::text("<html>502</html>") << kFailed;
    QTest::newRow("HTTP 404") << FakeServer::status(404) << kFailed;
    QTest::newRow("HTTP 500 with an envelope")
        << FakeServer::json(loginOk("u1001").value("json"), 500) << kFailed;
    // A refusal carries the server's own words whatever its HTTP status;
    // only a body that is no envelope leaves the status to decide.
    addHttpStatusRows(FakeServer::envelope("701", QJsonValue::Undefined, "账号或密码错误").value("json"),
                      QStringLiteral("账号或密码错误"), kFailed);
    // Ids that would leave or split the per-user directory, break an INI line, carry a control
    // character or be empty are refused, even inside a success envelope.
    QTest::newRow("id leaving its directory") << withId("../x") << kFailed;
    QTest::newRow("id with a slash") << withId("a/b") << kFailed;
    QTest::newRow("id with a line break") << withId("u1\nlogin=1") << kFailed;
    QTest::newRow("id with a control character") << withId(QStringLiteral("u1") + QChar(7)) << kFailed;
    QTest::newRow("id dot dot") << withId("..") << kFailed;
    QTest::newRow("empty id") << withId("") << kFailed;
    // When the server never answers, the page shows its timeout message.
    QTest::newRow("silence") << FakeServer::silence() << "请求超时";
}

void TestLoginPage::failedLoginsStoreNothing()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, message);
    // A former login left its id behind.
    QVERIFY(Config::SetLoginId(QStringLiteral("earlier.user")));
    const QByteArray before = TestEnv::readFile(Config::StateConfigPath());
    m_server.setScenario({{kProbePath, FakeServer::envelope("200", false)}, {kLoginPath, reply}});
    newPage();
    // An empty reply means nothing listens. The server INI is pointed at an unreachable address
    // only after newPage, so the probe still reached the fake server.
    if (reply.isEmpty()) {
        QVERIFY(writeServerIniUnreachable());
        Config::Instance()->LoadConfig();
    }
    QSignalSpy succeeded(m_page.get(), &EnrollStackedWidget::loginSucceeded);
    submit(QStringLiteral("13800138000"), QStringLiteral("secret1"));
    // The button being enabled again marks the end of the request, whatever the answer was.
    QTRY_VERIFY_WITH_TIMEOUT(pageButton(m_page.get(), "login_btn")->isEnabled(), 20000);
    QCOMPARE(shownMessage(m_page.get(), "tip_info_label"), message);
    QCOMPARE(succeeded.count(), 0);
    QCOMPARE(TestEnv::readFile(Config::StateConfigPath()), before);
    QVERIFY(!Config::IsLogin());
    // The password stays for another try.
    QCOMPARE(edit(m_page.get(), "password_lineedit")->text(), QStringLiteral("secret1"));
}

void TestLoginPage::loginTheFilesDoNotTakeIsSaid_data()
{
    QTest::addColumn<SettingsFault::Kind>("kind");
    QTest::newRow("file-size limit") << SettingsFault::Kind::SizeLimit;
    QTest::newRow("read-only") << SettingsFault::Kind::ReadOnly;
    QTest::newRow("lock held") << SettingsFault::Kind::LockHeld;
    // A FIFO in the state file's place is one more kind of file that can't be saved normally.
    QTest::newRow("a FIFO in its place") << SettingsFault::Kind::Fifo;
}

// The server knows the user, but the state file does not take the login:
// the user reads why (not a network fault), stays logged out with the file
// as it was, and the next 登录, the fault gone, logs in.
void TestLoginPage::loginTheFilesDoNotTakeIsSaid()
{
    QFETCH(SettingsFault::Kind, kind);
    if (SettingsFault::CannotBeMade(kind))
        QSKIP("root writes to a read-only file; this row runs as another user");
    const QString statePath = Config::StateConfigPath();
    // Saves once, so the state file exists and its bytes can be compared after the failed login.
    QVERIFY(Config::Instance()->SaveConfig());
    const QByteArray before = TestEnv::readFile(statePath);
    m_server.setScenario({{kProbePath, FakeServer::envelope("200", false)}, {kLoginPath, loginOk("u1001")}});
    newPage();
    QSignalSpy succeeded(m_page.get(), &EnrollStackedWidget::loginSucceeded);
    ModalAnswerer answerer;
    {
        SettingsFault fault(kind, statePath);
        QVERIFY(fault.active());
        submit(QStringLiteral("13800138000"), QStringLiteral("secret1"));
        // The login finishes asynchronously. Waiting for the notice inside the block keeps the
        // fault in place until the save has failed, and leaving earlier would lift the fault
        // first.
        QVERIFY(answerer.WaitForNotices(1));
    }
    QTRY_VERIFY_WITH_TIMEOUT(pageButton(m_page.get(), "login_btn")->isEnabled(), 20000);
    QCOMPARE(answerer.Notices(),
             QStringList{QStringLiteral("设置保存失败！\n") + SettingsFault::Why(kind, statePath)});
    QCOMPARE(succeeded.count(), 0);
    // No login runs: the line no longer says one does (the notice said why).
    QCOMPARE(shownMessage(m_page.get(), "tip_info_label"), QString());
    QVERIFY(!Config::IsLogin());
    QCOMPARE(TestEnv::readFile(statePath), before);
    // Config still reads the state file and not the user's settings, and the password stays for
    // the retry.
    QCOMPARE(Config::configFilePath(), statePath);
    QCOMPARE(edit(m_page.get(), "password_lineedit")->text(), QStringLiteral("secret1"));

    // The fields are still filled, so a second click retries with the fault gone and logs in
    // without a new notice.
    QTest::mouseClick(pageButton(m_page.get(), "login_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.count(), 1, 20000);
    QVERIFY(Config::IsLogin());
    QCOMPARE(Config::GetLoginId(), QStringLiteral("u1001"));
    QCOMPARE(answerer.Notices().size(), 1);
    // Leaves the store logged out.
    Config::SetIsLogin(0);
}

void TestLoginPage::returnSubmitsOnceWhileARequestRuns()
{
    // The refusal is held back for 1500 ms, so the request is still running when the second key
    // arrives.
    m_server.setScenario({{kProbePath, FakeServer::envelope("200", false)},
                          {kLoginPath, FakeServer::delayed(FakeServer::envelope("605", {}, "稍后"), 1500)}});
    newPage();
    edit(m_page.get(), "account_lineedit")->setText(QStringLiteral("user@example.com"));
    QLineEdit* password = edit(m_page.get(), "password_lineedit");
    password->setText(QStringLiteral("secret1"));
    QTest::keyClick(password, Qt::Key_Return);
    // Keypad Enter after Return must not start a second request while the first one runs.
    QTest::keyClick(password, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE_WITH_TIMEOUT(shownMessage(m_page.get(), "tip_info_label"), QStringLiteral("稍后"), 20000);
    QCOMPARE(m_server.requests(kLoginPath).size(), 1);
}

// ---------------------------------------------------------------- password recovery

void TestLoginPage::recoveryLinkFollowsTheProbe_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("shown");
    // The link is shown only for code "200" with a boolean true result. The text "true", a missing
    // result, another code or a body that isn't JSON all hide it.
    QTest::newRow("offered") << FakeServer::envelope("200", true) << true;
    QTest::newRow("not offered") << FakeServer::envelope("200", false) << false;
    QTest::newRow("no result") << FakeServer::envelope("200") << false;
    QTest::newRow("result as text") << FakeServer::envelope("200", "true") << false;
    QTest::newRow("other code") << FakeServer::envelope("500", true) << false;
    QTest::newRow("not json") << FakeServer::text("yes") << false;
}

void TestLoginPage::recoveryLinkFollowsTheProbe()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, shown);
    m_server.setScenario({{kProbePath, reply}});
    // Debug messages are captured from before the page exists, so the line logged for the probe's
    // answer is not missed.
    MessageCapture debug(QtDebugMsg);
    // newPage is not used, because it empties the request log that this test reads the probe from.
    m_page.reset(new EnrollStackedWidget);
    m_page->show();
    waitForProbe();
    const RecordedRequest probe = m_server.requests(kProbePath).value(0);
    QCOMPARE(probe.method(), QStringLiteral("GET"));
    QCOMPARE(probe.query("optype"), QStringLiteral("2"));
    QCOMPARE(probe.header("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    // The answer's HTTP status is noted in the tool's log.
    QStringList statusLines;
    // Exactly one log line starting with "status code:" is expected. After simplified() it must
    // match the HTTP status the server actually sent.
    for (const QString& text : debug.texts()) {
        if (text.startsWith(QLatin1String("status code:")))
            statusLines << text.simplified();
    }
    QCOMPARE(statusLines, QStringList{QStringLiteral("status code: %1").arg(probe.replyStatus())});
    QCOMPARE(pageButton(m_page.get(), "forget_password_btn")->isVisible(), shown);
}

void TestLoginPage::recoveryLinkOpensTheServersPage()
{
    newPage();
    UrlRecorder recorder;
    // Sends https links to the recorder so no browser opens. The handler is removed right after
    // the call.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    m_page->OpenWebSiteLink();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The recovery page is the fake server's base address with a fixed path and fragment added.
    QCOMPARE(recorder.urls.value(0).toString(), m_server.baseUrl() + QStringLiteral("/index.html#/sy?ck=wjmm"));
}

void TestLoginPage::pageGoesAwayWhileTheProbeWaits()
{
    m_server.setScenario({{kProbePath, FakeServer::silence()}});
    m_page.reset(new EnrollStackedWidget);
    // The silent probe keeps its thread waiting. waitForRequests makes sure the request reached
    // the server, so the page is destroyed while the thread is still mid-request.
    QVERIFY(m_server.waitForRequests(1));
    m_page.reset();     // must neither crash nor leave a running thread behind
}

QTEST_MAIN(TestLoginPage)
#include "tst_loginpage.moc"
