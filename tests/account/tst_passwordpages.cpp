// The registration and change-password pages against the fake product
// server: the checks while typing, the request bodies, and the table of
// answers with the message the user sees and what is stored.
#include "../widgets/modaldriver.h"
#include "accountpagetest.h"
#include "config.h"
#include "fakeserver.h"
#include "networkhandler.h"
#include "registerstackedwidget.h"
#include "resetpasswdstackedwidget.h"
#include "serverini.h"
#include "testenv.h"
#include "utils.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Scenarios on the fake server are keyed as "POST " + path, and the recorded requests are read
// back under the bare path, so both tests of each page share one constant.
const QString kRegisterPath = QStringLiteral("/manuapi/v1/user/register");
const QString kChangePath = QStringLiteral("/manuapi/v1/user/changePassword");

// Gives the value the pages put in the fromos field: the platform index from Utils, written as
// decimal text.
QString os()
{
    return QString::number(Utils::GetOSTypeIndex());
}

// Answers the next message box with OK and remembers what it said.
struct NoticeAnswer {
    QString text;
    QString title;
    // The callback runs on the next modal dialog and writes into this object's own fields through
    // the captured this. A NoticeAnswer therefore has to stay where it was built until the dialog
    // has been answered, which is why each test keeps it as a local. It dereferences findChild at
    // once, so the dialog must have the content_label, title_label and ok_push_button children.
    ModalDriver driver{[this](QWidget* dialog) {
        text = dialog->findChild<QLabel*>(QStringLiteral("content_label"))->text();
        title = dialog->findChild<QLabel*>(QStringLiteral("title_label"))->text();
        // Clicking OK ends the dialog's modal loop, so the page's call returns and the test goes
        // on to its checks.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button")), Qt::LeftButton);
    }};
};

} // namespace

class TestPasswordPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void registrationAccountCheck_data();
    void registrationAccountCheck();
    void registrationChecksBeforeSending_data();
    void registrationChecksBeforeSending();
    void registrationSendsItsFormAndConfirms();
    void registrationAnswers_data();
    void registrationAnswers();

    void changeChecksBeforeSending();
    void changeSendsDigestsAndLogsOut();
    void changeAnswers_data();
    void changeAnswers();
    void returnClearsTheFieldsAndTheFlag();
    void pageGoneWhileTheSuccessIsShown();

private:
    // Started once for the whole run with an empty scenario. Each case sets its own answers, and
    // init clears what earlier cases recorded.
    FakeServer m_server;
};

void TestPasswordPages::initTestCase()
{
    TestEnv::requireIsolation();
    // start() returns false on failure, and errorString() says why, so a busy port or similar
    // shows up in the failure message.
    QVERIFY2(m_server.start(QJsonObject()), qPrintable(m_server.errorString()));
}

void TestPasswordPages::init()
{
    // Points server.ini at the fake server's port and stores a logged-in user "u+1001" before
    // LoadConfig re-reads both, so every case starts with the change-password page's precondition.
    // Clearing the recorded requests last lets the cases count from zero.
    QVERIFY(writeServerIni(m_server.port()));
    QVERIFY(Config::SetLoginId(QStringLiteral("u+1001")));
    Config::SetIsLogin(1);
    Config::Instance()->LoadConfig();
    m_server.clearRequests();
}

// ---------------------------------------------------------------- registration

void TestPasswordPages::registrationAccountCheck_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("passes");
    // Each prefix followed by "800138000" makes an eleven-digit account, for example "13" gives
    // "13800138000", and every one of these rows passes.
    for (const char* prefix : {"13", "14", "15", "17", "18", "1|"})
        QTest::newRow(prefix) << QLatin1String(prefix) + QStringLiteral("800138000") << true;
    // Same length as the passing rows, so only the prefixes 16 and 19 make these rows fail.
    QTest::newRow("16") << "16800138000" << false;
    QTest::newRow("19") << "19800138000" << false;
    QTest::newRow("ten digits") << "1380013800" << false;
    QTest::newRow("twelve digits") << "138001380001" << false;
    QTest::newRow("mail") << "user@example.com" << true;
    QTest::newRow("mail with hyphens and underscores") << "a-b_c@d-e.f_g" << true;
    // A mail address needs a dot after the "@" and exactly one "@".
    QTest::newRow("no dot after @") << "user@example" << false;
    QTest::newRow("two @") << "a@b@c.d" << false;
}

void TestPasswordPages::registrationAccountCheck()
{
    QFETCH(QString, account);
    QFETCH(bool, passes);
    RegisterStackedWidget page;
    // CheckAccountPattern both returns its verdict and writes the tip label. The label is left
    // empty when the account passes.
    QCOMPARE(page.CheckAccountPattern(account), passes);
    QCOMPARE(shownMessage(&page, "tipinfo_label"), passes ? QString() : QStringLiteral("用戶名应为手机号/邮箱"));
    // The icon beside the account field holds a pixmap whether the check passed or failed.
    QVERIFY(!page.findChild<QLabel*>(QStringLiteral("account_tip_lable"))->pixmap(Qt::ReturnByValue).isNull());
}

void TestPasswordPages::registrationChecksBeforeSending_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("message");
    // A bad account and a short password share one message, so this check cannot tell the two
    // apart.
    QTest::newRow("bad account") << "user" << "secret1" << "secret1" << "用户名或密码格式不对";
    QTest::newRow("short password") << "13800138000" << "1234" << "1234" << "用户名或密码格式不对";
    // The two passwords differ only in the case of one letter, so the comparison is
    // case-sensitive.
    QTest::newRow("repeated differs") << "13800138000" << "secret1" << "Secret1" << "两次输入的密码不一样";
}

void TestPasswordPages::registrationChecksBeforeSending()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, repeated);
    RegisterStackedWidget page;
    fillFields(&page, {{"account_lineedit", account},
                       {"password_lineedit", password},
                       {"confirm_password_lineedit", repeated}});
    QTest::mouseClick(pageButton(&page, "register_btn"), Qt::LeftButton);
    QTEST(shownMessage(&page, "tipinfo_label"), "message");
    // Lets any queued network call go out before the count, so a request sent despite the failed
    // check would still be seen.
    QCoreApplication::processEvents();
    QCOMPARE(m_server.requestCount(), 0);
}

void TestPasswordPages::registrationSendsItsFormAndConfirms()
{
    m_server.setScenario({{"POST " + kRegisterPath, FakeServer::envelope("200")}});
    RegisterStackedWidget page;
    QSignalSpy succeeded(&page, &RegisterStackedWidget::RegisterSucceed);
    fillFields(&page, {{"account_lineedit", "user@example.com"},
                       {"password_lineedit", "secret1"},
                       {"confirm_password_lineedit", "secret1"}});
    // Armed before the key press, because the success notice is opened while the Return key is
    // being handled.
    NoticeAnswer notice;
    // Return in the last field submits the form just as the register button does.
    QTest::keyClick(edit(&page, "confirm_password_lineedit"), Qt::Key_Return);
    QCOMPARE(notice.text, QStringLiteral("注册成功"));
    QCOMPARE(notice.title, QStringLiteral("提示"));
    QCOMPARE(succeeded.count(), 1);
    for (const char* field : {"account_lineedit", "password_lineedit", "confirm_password_lineedit"})
        QVERIFY(edit(&page, field)->text().isEmpty());
    QVERIFY(shownMessage(&page, "tipinfo_label").isEmpty());

    // value(0) yields an empty RecordedRequest when nothing was sent, so the checks below fail
    // instead of indexing past the end.
    const RecordedRequest sent = m_server.requests(kRegisterPath).value(0);
    QCOMPARE(sent.query("optype"), QStringLiteral("2"));
    QCOMPARE(sent.header("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
    // Expected form in field order: an empty username, the account as loginid, a fixed digest in
    // place of the password, the machine's MAC address as clientid, and the platform index.
    const RecordedRequest::Items form{{"username", ""},
                                      {"loginid", "user@example.com"},
                                      {"password", "e5e86212b9af265ceaa0d65f329d0f32"},
                                      {"clientid", Utils::GethostMac()},
                                      {"fromos", os()}};
    QCOMPARE(sent.formItems(), form);
    // The typed password never travels as plain text.
    QVERIFY(!sent.body().contains("secret1"));
    // Registering logs nobody in or out.
    QCOMPARE(Config::GetLoginId(), QStringLiteral("u+1001"));
}

void TestPasswordPages::registrationAnswers_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("message");
    const QString checkFailed = QStringLiteral("注册失败，请检查服务器及网络配置");
    // With code "605", the server's own message is shown as it came, markup included.
    QTest::newRow("taken") << FakeServer::envelope("605", QJsonValue::Undefined, "账号已存在") << "账号已存在";
    QTest::newRow("markup in the message")
        << FakeServer::envelope("605", QJsonValue::Undefined, "<i>x</i>") << "<i>x</i>";
    // The code has to be the string "200"; a numeric 200, a non-text message or a missing message
    // all fall to the generic failure text.
    QTest::newRow("code as a number") << FakeServer::json(QJsonObject{{"code", 200}, {"message", "ok"}})
                                      << checkFailed;
    QTest::newRow("message not text") << FakeServer::json(QJsonObject{{"code", "200"}, {"message", 1}})
                                      << checkFailed;
    QTest::newRow("no message") << FakeServer::json(QJsonObject{{"code", "605"}}) << checkFailed;
    QTest::newRow("not json") << FakeServer::text("busy") << checkFailed;
    QTest::newRow("HTTP 500") << FakeServer::status(500) << checkFailed;
    // Puts the same 605 refusal under the statuses the helper chooses. It expects the server's
    // message where the body is read and checkFailed where it is not.
    addHttpStatusRows(FakeServer::envelope("605", QJsonValue::Undefined, "账号已存在").value("json"),
                      QStringLiteral("账号已存在"), checkFailed);
    // silence() is the one empty reply, and registrationAnswers treats an empty reply as no server
    // at all.
    QTest::newRow("silence") << FakeServer::silence() << "注册失败，请检测服务器及网络配置";
}

void TestPasswordPages::registrationAnswers()
{
    QFETCH(QJsonObject, reply);
    m_server.setScenario({{"POST " + kRegisterPath, reply}});
    // For the empty reply, server.ini is pointed at an address nothing answers and reloaded, so
    // the request never reaches the fake server. That is why the request count below is zero. The
    // next init restores the real port.
    if (reply.isEmpty()) {
        QVERIFY(writeServerIniUnreachable());
        Config::Instance()->LoadConfig();
    }
    RegisterStackedWidget page;
    QSignalSpy succeeded(&page, &RegisterStackedWidget::RegisterSucceed);
    fillFields(&page, {{"account_lineedit", "13800138000"},
                       {"password_lineedit", "secret1"},
                       {"confirm_password_lineedit", "secret1"}});
    // Called directly, and the message is checked straight after, so the call returns only once
    // the answer or the failure has been handled.
    page.OnRegisterBtnClicked();
    QTEST(shownMessage(&page, "tipinfo_label"), "message");
    QCOMPARE(succeeded.count(), 0);
    // After a failure the button is usable again and the typed account is kept, so the user can
    // retry at once.
    QVERIFY(pageButton(&page, "register_btn")->isEnabled());
    QCOMPARE(edit(&page, "account_lineedit")->text(), QStringLiteral("13800138000"));
    QCOMPARE(m_server.requests(kRegisterPath).size(), reply.isEmpty() ? 0 : 1);
}

// ---------------------------------------------------------------- change of password

void TestPasswordPages::changeChecksBeforeSending()
{
    ResetPasswdStackedWidget page;
    // A new page is not marked as shown; only SetShow sets the flag.
    QVERIFY(!page.IsShow());
    // An old password of four characters fails the length rule before the new passwords are
    // compared.
    fillFields(&page, {{"old_passwd_lineedit", "1234"},
                       {"new_password_lineedit", "secret2"},
                       {"confirm_password_lineedit", "secret2"}});
    page.OnConfirmButtonClicked();
    QCOMPARE(shownMessage(&page, "tipinfo_label"), QStringLiteral("密码长度应大于5位小于64位"));
    // Only two fields are refilled; the new password "secret2" typed above stays in its field and
    // now differs from the confirmation "secret3".
    fillFields(&page, {{"old_passwd_lineedit", "secret1"},
                       {"confirm_password_lineedit", "secret3"}});
    page.OnConfirmButtonClicked();
    QCOMPARE(shownMessage(&page, "tipinfo_label"), QStringLiteral("两次输入的密码不一样"));
    QCoreApplication::processEvents();
    QCOMPARE(m_server.requestCount(), 0);
}

void TestPasswordPages::changeSendsDigestsAndLogsOut()
{
    m_server.setScenario({{"POST " + kChangePath, FakeServer::envelope("200")}});
    ResetPasswdStackedWidget page;
    // Marks the page as shown; a successful change clears the flag again, as checked below.
    page.SetShow();
    QSignalSpy toLogin(&page, &ResetPasswdStackedWidget::switchToLogin);
    fillFields(&page, {{"old_passwd_lineedit", "secret1"},
                       {"new_password_lineedit", "新密码secret2"},
                       {"confirm_password_lineedit", "新密码secret2"}});
    NoticeAnswer notice;
    QTest::mouseClick(pageButton(&page, "confirm_btn"), Qt::LeftButton);
    QCOMPARE(notice.text, QStringLiteral("修改成功!"));
    QCOMPARE(notice.title, QStringLiteral("系统提示"));
    QCOMPARE(toLogin.count(), 1);
    QVERIFY(!page.IsShow());
    QVERIFY(edit(&page, "old_passwd_lineedit")->text().isEmpty());

    const RecordedRequest sent = m_server.requests(kChangePath).value(0);
    QCOMPARE(sent.query("optype"), QStringLiteral("2"));
    // The stored id as it is (no Base64); its "+" survives the form.
    QCOMPARE(sent.formItems(), NetworkHandler::ChangePasswordForm("u+1001", "secret1", "新密码secret2"));
    // "secret" is part of both passwords, so this one check covers the old and the new one.
    QVERIFY(!sent.body().contains("secret"));

    // Logged out; the id stays in the state file; the user's settings were saved.
    QVERIFY(!Config::IsLogin());
    QCOMPARE(QSettings(Config::StateConfigPath(), QSettings::IniFormat).value("account/loginid").toString(),
             QStringLiteral("u+1001"));
    QVERIFY(QFileInfo::exists(Config::configDirPath() + QStringLiteral("u+1001/config.ini")));
    // After the logout the store's config path falls back to the state file, while the user's own
    // file stays under the user's directory.
    QCOMPARE(Config::configFilePath(), Config::StateConfigPath());
}

void TestPasswordPages::changeAnswers_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("message");
    const QString wrongOld = QStringLiteral("修改失败，原密码错误");
    // A 605 answer is shown in the page's own words; the server's message "x" is ignored.
    QTest::newRow("same password") << FakeServer::envelope("605", QJsonValue::Undefined, "x")
                                   << "修改失败，原密码和新密码相同";
    QTest::newRow("wrong old password") << FakeServer::envelope("606") << wrongOld;
    // Any JSON body that parses but lacks the string code "200", whether the code is a number or
    // missing, is reported as a wrong old password.
    QTest::newRow("code as a number") << FakeServer::json(QJsonObject{{"code", 200}, {"message", "ok"}}) << wrongOld;
    QTest::newRow("no code") << FakeServer::json(QJsonObject{{"message", "ok"}}) << wrongOld;
    // Only an unparsable body or a bare HTTP error gives the network failure text.
    QTest::newRow("not json") << FakeServer::text("busy") << "修改失败，请检查服务器及网络配置";
    QTest::newRow("HTTP 404") << FakeServer::status(404) << "修改失败，请检查服务器及网络配置";
    // The server's refusal is read under any status; this page names it in its own words.
    addHttpStatusRows(FakeServer::envelope("606", QJsonValue::Undefined, "原密码错误").value("json"), wrongOld,
                      QStringLiteral("修改失败，请检查服务器及网络配置"));
    // A 403 status still carries a readable 605 body, and the page reports it as a refusal, not a
    // network error.
    QTest::newRow("HTTP 403 same password")
        << FakeServer::json(FakeServer::envelope("605", QJsonValue::Undefined, "x").value("json"), 403)
        << "修改失败，原密码和新密码相同";
    QTest::newRow("silence") << FakeServer::silence() << "修改失败，请检测服务器及网络配置";
}

void TestPasswordPages::changeAnswers()
{
    QFETCH(QJsonObject, reply);
    m_server.setScenario({{"POST " + kChangePath, reply}});
    if (reply.isEmpty()) {
        QVERIFY(writeServerIniUnreachable());
        Config::Instance()->LoadConfig();
    }
    ResetPasswdStackedWidget page;
    page.SetShow();
    QSignalSpy toLogin(&page, &ResetPasswdStackedWidget::switchToLogin);
    fillFields(&page, {{"old_passwd_lineedit", "secret1"},
                       {"new_password_lineedit", "secret2"},
                       {"confirm_password_lineedit", "secret2"}});
    // On every failure the page stays shown, the user stays logged in, the button is enabled again
    // and the old password remains in its field.
    page.OnConfirmButtonClicked();
    QTEST(shownMessage(&page, "tipinfo_label"), "message");
    QCOMPARE(toLogin.count(), 0);
    QVERIFY(page.IsShow());
    QVERIFY(Config::IsLogin());
    QVERIFY(pageButton(&page, "confirm_btn")->isEnabled());
    QCOMPARE(edit(&page, "old_passwd_lineedit")->text(), QStringLiteral("secret1"));
}

void TestPasswordPages::returnClearsTheFieldsAndTheFlag()
{
    ResetPasswdStackedWidget page;
    page.SetShow();
    QSignalSpy back(&page, &ResetPasswdStackedWidget::switchToAccountWidget);
    edit(&page, "old_passwd_lineedit")->setText(QStringLiteral("secret1"));
    // Typing a three-character new password shows the length message while typing, before any
    // button is pressed.
    edit(&page, "new_password_lineedit")->setText(QStringLiteral("abc"));
    QCOMPARE(shownMessage(&page, "tipinfo_label"), QStringLiteral("密码长度应大于5位小于64位"));
    // Return emits switchToAccountWidget once, clears the shown flag, empties both fields and
    // removes the tip.
    QTest::mouseClick(pageButton(&page, "return_btn"), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    QVERIFY(!page.IsShow());
    QCOMPARE(edit(&page, "old_passwd_lineedit")->text(), QString());
    QCOMPARE(edit(&page, "new_password_lineedit")->text(), QString());
    QCOMPARE(shownMessage(&page, "tipinfo_label"), QString());
}

// The page goes while "修改成功!" is open: nothing runs on it afterwards,
// and the user is still logged out, as the changed password wants.
void TestPasswordPages::pageGoneWhileTheSuccessIsShown()
{
    m_server.setScenario({{"POST " + kChangePath, FakeServer::envelope("200")}});
    QPointer<ResetPasswdStackedWidget> page = new ResetPasswdStackedWidget;
    page->SetShow();
    fillFields(page, {{"old_passwd_lineedit", "secret1"},
                      {"new_password_lineedit", "secret2"},
                      {"confirm_password_lineedit", "secret2"}});
    QString shown;
    ModalDriver driver([&](QWidget* dialog) {
        shown = dialog->findChild<QLabel*>(QStringLiteral("content_label"))->text();
        // The page is deleted while its own success notice is still open; only after that is OK
        // clicked and the page's call allowed to go on.
        delete page.data();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button")), Qt::LeftButton);
    });
    // The dereference happens before the callback runs, so page is still valid here.
    page->OnConfirmButtonClicked();
    QVERIFY(page.isNull());
    QCOMPARE(shown, QStringLiteral("修改成功!"));
    // The logout happened before the notice, so deleting the page does not keep the user logged
    // in.
    QVERIFY(!Config::IsLogin());
    QVERIFY(QFileInfo::exists(Config::configDirPath() + QStringLiteral("u+1001/config.ini")));
}

// QTEST_MAIN creates the application and runs initTestCase once, then init before each listed
// slot.
QTEST_MAIN(TestPasswordPages)
#include "tst_passwordpages.moc"
