// The account page (typing figures, logout with its announcements) and the
// whole way through the settings tool's window: a login against the fake
// server leads to the account page, a logout back to the login page.
#include "../notify/busobserver.h"
#include "../widgets/modaldriver.h"
#include "accountpagetest.h"
#include "accountstackedwidget.h"
#include "config.h"
#include "enrollstackedwidget.h"
#include "fakeserver.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "resetpasswdstackedwidget.h"
#include "serverini.h"
#include "settingsfault.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

namespace {

const QString kUser = QStringLiteral("u1001");

// Builds the statistics file path under the home directory's .config tree, not under TestEnv's
// configuration home (initTestCase checks that the two differ). Tests compare
// AccountStackedWidget::GetStatsFileAddr() against this path, so the page must look there too.
QString statsPath(const QString& id)
{
    return QDir::homePath() + QStringLiteral("/.config/quillon/quillon-stats-") + id;
}

// Sets the id before the flag and then reloads, so Config reads the user's state as the tool would
// after a login. A failing QVERIFY here only returns from this helper, and the calling test goes
// on running.
void logIn(const QString& id)
{
    QVERIFY(Config::SetLoginId(id));
    Config::SetIsLogin(1);
    Config::Instance()->LoadConfig();
}

// Opens the change-password page from the account page and types a change
// from "secret1" to "secret2", not yet confirmed.
ResetPasswdStackedWidget* openPasswordChange(const QWidget& window, const AccountStackedWidget* account)
{
    // Relies on the window holding a single change-password page, which findChild returns. The
    // three fields are filled but confirm_btn is left for the caller, so each test picks the
    // server's answer and the dialog handling first.
    QTest::mouseClick(pageButton(account, "reset_passwd_btn"), Qt::LeftButton);
    auto* change = window.findChild<ResetPasswdStackedWidget*>();
    fillFields(change, {{"old_passwd_lineedit", QStringLiteral("secret1")},
                        {"new_password_lineedit", QStringLiteral("secret2")},
                        {"confirm_password_lineedit", QStringLiteral("secret2")}});
    return change;
}

// What the change-password page shows of an earlier attempt: the typed
// fields, the check marks and the message line; empty when it is clean.
QStringList changePageLeftovers(const QWidget* page)
{
    // Each leftover is written as name=text (e.g. "old_passwd_lineedit=secret1"), so a failing
    // QCOMPARE against an empty list shows what stayed behind.
    QStringList left;
    for (const char* field : {"old_passwd_lineedit", "new_password_lineedit", "confirm_password_lineedit"}) {
        if (!edit(page, field)->text().isEmpty())
            left << QString::fromLatin1(field) + QLatin1Char('=') + edit(page, field)->text();
    }
    for (const char* mark : {"old_passwd_tip_label", "password_tip_label", "confirm_password_tip_label"}) {
        const QLabel* label = page->findChild<QLabel*>(QLatin1String(mark));
        // A tip label counts as marked only if it has a pixmap and that pixmap is not null. A
        // label that was cleared to an empty pixmap counts as clean.
        if (label->pixmap() && !label->pixmap()->isNull())
            left << QString::fromLatin1(mark);
    }
    // The message line is read twice: once to test it and once to record it.
    if (!shownMessage(page, "tipinfo_label").isEmpty())
        left << shownMessage(page, "tipinfo_label");
    return left;
}

QString savedValue(const QString& path, const char* key)
{
    // Opens the file afresh in INI format and reads a group/key path such as
    // "skin/candidates_per_line". This shows what reached the disk, not what Config holds in
    // memory.
    return QSettings(path, QSettings::IniFormat).value(QLatin1String(key)).toString();
}

QString saveFailed(SettingsFault::Kind kind, const QString& path)
{
    // The exact notice text expected from ModalAnswerer: a fixed heading, a line break, then
    // SettingsFault's reason for that kind and file.
    return QStringLiteral("设置保存失败！\n") + SettingsFault::Why(kind, path);
}

QStringList figures(const QWidget* page)
{
    // The order is speed, days, characters, the same order as the "shown" column of
    // figuresComeFromTheStatisticsFile_data.
    return {figure(page, "input_speed_label"), figure(page, "total_days_label"),
            figure(page, "total_character_label")};
}

} // namespace

class TestAccountPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void figuresComeFromTheStatisticsFile_data();
    void figuresComeFromTheStatisticsFile();
    void figuresRefreshByThemselves();
    void loggedOutLeavesTheFiguresAlone();
    void logoutAnnouncesAndSwitchesTheSettings();
    void logoutTheFilesDoNotTakeIsSaid_data();
    void logoutTheFilesDoNotTakeIsSaid();
    void logoutAfterAChangeOfPasswordTheFilesDoNotTake_data();
    void logoutAfterAChangeOfPasswordTheFilesDoNotTake();
    void loginThroughTheWindowShowsTheAccountPage();
    void loginPageIsBlankAfterEveryLogout_data();
    void loginPageIsBlankAfterEveryLogout();
    void changePasswordPageStartsInTheOldPassword();
    void changePasswordPageIsCleanAfterEveryWayOut_data();
    void changePasswordPageIsCleanAfterEveryWayOut();

private:
    // One fake server is started once for the whole run. Each init() points the tool at its port
    // again and resets what it answers.
    FakeServer m_server;
};

void TestAccountPage::initTestCase()
{
    TestEnv::requireIsolation();
    // The engine's file lives under the home directory, not the configuration home.
    QVERIFY(QDir::homePath() + QStringLiteral("/.config") != TestEnv::configHome());
    // The server starts with an empty scenario. Every test's answers come from init() or from the
    // test's own setScenario call.
    QVERIFY2(m_server.start(QJsonObject()), qPrintable(m_server.errorString()));
}

void TestAccountPage::init()
{
    // Every test starts logged out, with Config reloaded and with no statistics file. By default
    // the server answers every path with code "200" and result false, and its request log is
    // emptied.
    QVERIFY(writeServerIni(m_server.port()));
    Config::SetIsLogin(0);
    Config::Instance()->LoadConfig();
    m_server.setScenario({{"default", FakeServer::envelope("200", false)}});
    m_server.clearRequests();
    QFile::remove(statsPath(kUser));
}

void TestAccountPage::figuresComeFromTheStatisticsFile_data()
{
    QTest::addColumn<QByteArray>("file");   // empty: no file
    QTest::addColumn<QStringList>("shown"); // speed, days, characters
    // Days is the number of keys under [InputInfo]: three dates give "3". Speed comes from
    // current_speed (56) and characters from total_num (1234), as the file holds them.
    QTest::newRow("figures") << QByteArray("[BasicInfo]\ntotal_num=1234\ncurrent_speed=56\n"
                                           "[InputInfo]\n2024-1-1=5\n2024-1-2=7\n2024-10-12=1\n")
                             << QStringList{"56", "3", "1234"};
    // Values are shown as the text stored, without parsing: "12.5abc" and "1,234" pass through
    // unchanged. There is no [InputInfo] group, so days is "0".
    QTest::newRow("shown as stored")
        << QByteArray("[BasicInfo]\ntotal_num=1,234\ncurrent_speed=12.5abc\n")
        << QStringList{"12.5abc", "0", "1,234"};
    QTest::newRow("keys missing") << QByteArray("[Other]\nx=1\n") << QStringList{"0", "0", "0"};
    QTest::newRow("no file") << QByteArray() << QStringList{"0", "0", "0"};
}

void TestAccountPage::figuresComeFromTheStatisticsFile()
{
    QFETCH(QByteArray, file);
    logIn(kUser);
    // An empty file column writes nothing, and init() already removed any earlier file, so the "no
    // file" row reads from a missing path.
    if (!file.isEmpty())
        QVERIFY(TestEnv::writeFile(statsPath(kUser), file));
    AccountStackedWidget page;
    // The account label takes the login id when the page is built, before any statistics are read.
    QCOMPARE(figure(&page, "user_account_label"), kUser);
    QCOMPARE(AccountStackedWidget::GetStatsFileAddr(), statsPath(kUser));
    // Calls the refresh slot directly, so the check doesn't wait on the page's own refresh.
    page.UpdateStatsInfoSlot();
    QTEST(figures(&page), "shown");
}

void TestAccountPage::figuresRefreshByThemselves()
{
    logIn(kUser);
    AccountStackedWidget page;
    // No file exists yet (init() removed it), so a new page starts at all zeros.
    QCOMPARE(figures(&page), (QStringList{"0", "0", "0"}));
    QVERIFY(TestEnv::writeFile(statsPath(kUser), "[BasicInfo]\ntotal_num=99\ncurrent_speed=7\n[InputInfo]\nd=1\n"));
    // The slot is not called here: the figures must change on their own, through the page's own
    // refresh, within 20 s. The single [InputInfo] key "d" gives one day.
    QTRY_COMPARE_WITH_TIMEOUT(figures(&page), (QStringList{"7", "1", "99"}), 20000);
}

void TestAccountPage::loggedOutLeavesTheFiguresAlone()
{
    logIn(kUser);
    QVERIFY(TestEnv::writeFile(statsPath(kUser), "[BasicInfo]\ntotal_num=5\ncurrent_speed=6\n"));
    AccountStackedWidget page;
    page.UpdateStatsInfoSlot();
    // After the logout the stats address is empty, so the second refresh must keep the figures
    // from the first file: speed 6, days 0 (no [InputInfo]), characters 5, and not 66 or 555.
    Config::SetIsLogin(0);
    QVERIFY(AccountStackedWidget::GetStatsFileAddr().isEmpty());
    QVERIFY(TestEnv::writeFile(statsPath(kUser), "[BasicInfo]\ntotal_num=555\ncurrent_speed=66\n"));
    page.UpdateStatsInfoSlot();
    QCOMPARE(figures(&page), (QStringList{"6", "0", "5"}));
}

void TestAccountPage::logoutAnnouncesAndSwitchesTheSettings()
{
    BusObserver bus;
    QVERIFY(bus.isConnected());
    logIn(kUser);
    AccountStackedWidget page;
    QSignalSpy loggedOut(&page, &AccountStackedWidget::logoutSucceed);
    // Drains the messages seen so far, so only those caused by the click are checked below.
    bus.takeAll();
    QTest::mouseClick(pageButton(&page, "logout_btn"), Qt::LeftButton);
    QCOMPARE(loggedOut.count(), 1);

    bool ok = false;
    const QStringList seen = bus.takeAll(&ok);
    QVERIFY(ok);
    const int logout = seen.indexOf(QStringLiteral("engine logout s:"));
    const int reload = seen.indexOf(QStringLiteral("panel candibar_config_int s:ReloadConfig i:1"));
    // The engine's logout must come before the panel's reload. indexOf gives -1 when a message is
    // missing, and on failure everything seen is printed, joined by " | ".
    QVERIFY2(logout >= 0 && reload > logout, qPrintable(seen.join(" | ")));

    QVERIFY(!Config::IsLogin());
    // After the logout the state file still holds the last login id, the user's own config.ini
    // stays in its per-user directory, and Config reads the state file again.
    QCOMPARE(QSettings(Config::StateConfigPath(), QSettings::IniFormat).value("account/loginid").toString(), kUser);
    QVERIFY(QFileInfo::exists(Config::configDirPath() + kUser + QStringLiteral("/config.ini")));
    QCOMPARE(Config::configFilePath(), Config::StateConfigPath());
    // The last user's id stays on the page, which is not shown again until a login.
    QCOMPARE(figure(&page, "user_account_label"), kUser);
}

void TestAccountPage::logoutTheFilesDoNotTakeIsSaid_data()
{
    QTest::addColumn<SettingsFault::Kind>("kind");
    QTest::addColumn<bool>("usersFile");  // the fault is on the user's settings, else on the state file
    QTest::newRow("user's settings: file-size limit") << SettingsFault::Kind::SizeLimit << true;
    QTest::newRow("user's settings: lock held") << SettingsFault::Kind::LockHeld << true;
    QTest::newRow("state file: read-only") << SettingsFault::Kind::ReadOnly << false;
    QTest::newRow("state file: lock held") << SettingsFault::Kind::LockHeld << false;
}

// A logout the files do not take is said with its reason and is no logout:
// the state file still says logged in, the settings the user set and did
// not apply stay, and nobody is told of a logout. The next 退出登录, the
// fault gone, goes through with them.
void TestAccountPage::logoutTheFilesDoNotTakeIsSaid()
{
    QFETCH(SettingsFault::Kind, kind);
    QFETCH(bool, usersFile);
    // Some fault kinds can't be set up under the current user, so those rows are skipped instead
    // of failing.
    if (SettingsFault::CannotBeMade(kind))
        QSKIP("root writes to a read-only file; this row runs as another user");
    logIn(kUser);
    Config* config = Config::Instance();
    // Saving and announcing first leaves nothing pending. The candidates count set next is the
    // only pending change, which later lines follow through the failed logout.
    QVERIFY(config->SaveConfig());
    config->SendDbusMsg();
    config->SetCandidatesNum(7);  // set, not applied
    const QString userPath = Config::configFilePath();
    const QString statePath = Config::StateConfigPath();
    // The user's settings file and the state file must be different files, so that each row can
    // tell which one failed.
    QVERIFY(userPath != statePath);
    const QByteArray userBefore = TestEnv::readFile(userPath);
    const QByteArray stateBefore = TestEnv::readFile(statePath);
    BusObserver bus;
    QVERIFY(bus.isConnected());
    bus.takeAll();
    AccountStackedWidget page;
    QSignalSpy loggedOut(&page, &AccountStackedWidget::logoutSucceed);
    ModalAnswerer answerer;
    const QString faulty = usersFile ? userPath : statePath;
    {
        SettingsFault fault(kind, faulty);
        QVERIFY(fault.active());
        QTest::mouseClick(pageButton(&page, "logout_btn"), Qt::LeftButton);
    }
    // Exactly one notice comes out of the failed logout, naming the file that refused.
    QCOMPARE(answerer.Notices(), QStringList{saveFailed(kind, faulty)});
    QCOMPARE(loggedOut.count(), 0);
    QVERIFY(Config::IsLogin());
    QCOMPARE(Config::configFilePath(), userPath);
    QCOMPARE(TestEnv::readFile(statePath), stateBefore);
    // When the user's file fails, it stays byte for byte as it was. When the state file fails, the
    // user's file already holds 7. So the user's settings are written before the state file, and a
    // state fault doesn't undo them.
    if (usersFile)
        QCOMPARE(TestEnv::readFile(userPath), userBefore);
    else
        QCOMPARE(savedValue(userPath, "skin/candidates_per_line"), QStringLiteral("7"));
    bool ok = false;
    // The bus saw nothing, so the engine and the panel were not told of a logout. ok reports
    // whether the observer could read the bus.
    QCOMPARE(bus.takeAll(&ok), QStringList());
    QVERIFY(ok);
    QCOMPARE(config->GetCandidatesNum(), 7);
    QCOMPARE(config->PendingChanges().value(QStringLiteral("candidates_per_line")).toInt(), 7);

    // The second click runs without a fault: it raises no new notice, emits logoutSucceed once,
    // keeps 7 in the user's file and announces the engine logout.
    QTest::mouseClick(pageButton(&page, "logout_btn"), Qt::LeftButton);
    QCOMPARE(answerer.Notices().size(), 1);
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(!Config::IsLogin());
    QCOMPARE(savedValue(userPath, "skin/candidates_per_line"), QStringLiteral("7"));
    const QStringList seen = bus.takeAll(&ok);
    QVERIFY(ok);
    QVERIFY2(seen.contains(QStringLiteral("engine logout s:")), qPrintable(seen.join(" | ")));
}

void TestAccountPage::logoutAfterAChangeOfPasswordTheFilesDoNotTake_data()
{
    QTest::addColumn<SettingsFault::Kind>("kind");
    QTest::newRow("state file: read-only") << SettingsFault::Kind::ReadOnly;
    QTest::newRow("state file: lock held") << SettingsFault::Kind::LockHeld;
}

// The password changed on the server, but the state file does not take the
// logout that follows: the user reads why, after "修改成功!", and finds the
// account page, still logged in, whose 退出登录 then goes through.
void TestAccountPage::logoutAfterAChangeOfPasswordTheFilesDoNotTake()
{
    QFETCH(SettingsFault::Kind, kind);
    if (SettingsFault::CannotBeMade(kind))
        QSKIP("root writes to a read-only file; this row runs as another user");
    // The password change succeeds with code "200". Every other path gets the default answer.
    m_server.setScenario({{"POST /manuapi/v1/user/changePassword", FakeServer::envelope("200")},
                          {"default", FakeServer::envelope("200", false)}});
    logIn(kUser);
    QVERIFY(Config::Instance()->SaveConfig());
    const QString statePath = Config::StateConfigPath();
    const QByteArray stateBefore = TestEnv::readFile(statePath);
    MainWindow window;
    window.show();
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    // The account button opens the account page because the user is logged in.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("account_option_button")), Qt::LeftButton);
    auto* account = window.findChild<AccountStackedWidget*>();
    auto* change = openPasswordChange(window, account);
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(change));
    ModalAnswerer answerer;
    {
        SettingsFault fault(kind, statePath);
        QVERIFY(fault.active());
        QTest::mouseClick(pageButton(change, "confirm_btn"), Qt::LeftButton);
    }
    // Both notices come in order: the success message first, then the save failure for the state
    // file.
    QCOMPARE(answerer.Notices(), (QStringList{QStringLiteral("修改成功!"), saveFailed(kind, statePath)}));
    QVERIFY(Config::IsLogin());
    QCOMPARE(TestEnv::readFile(statePath), stateBefore);
    // Even though the logout failed, the window returns to the account page, and the change page
    // is closed with its fields cleared.
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(account));
    // The change is over: the account button leads to the account page.
    QVERIFY(!change->IsShow());
    QVERIFY(edit(change, "old_passwd_lineedit")->text().isEmpty());

    // With the fault gone the logout goes through, leads to the login page and adds no notice.
    QTest::mouseClick(pageButton(account, "logout_btn"), Qt::LeftButton);
    QVERIFY(!Config::IsLogin());
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(window.findChild<EnrollStackedWidget*>()));
    QCOMPARE(answerer.Notices().size(), 2);
}

void TestAccountPage::loginThroughTheWindowShowsTheAccountPage()
{
    // The login answer names kUser, so the account page and the engine announcement carry that id.
    m_server.setScenario({{"POST /manuapi/v1/user/login",
                           FakeServer::envelope("200", QJsonObject{{"username", "n"}, {"loginid", kUser},
                                                                   {"clientid", "c1"}})},
                          {"default", FakeServer::envelope("200", false)}});
    BusObserver bus;
    MainWindow window;
    window.show();
    // The callback drains the bus observer, so messages from before that point don't count in the
    // checks below.
    QStackedWidget* stack = logInThroughWindow(&window, [&bus] { bus.takeAll(); });
    QVERIFY(stack);

    auto* account = window.findChild<AccountStackedWidget*>();
    // The login is answered asynchronously, so the check waits up to 20 s for the stack to switch.
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), static_cast<QWidget*>(account), 20000);
    QCOMPARE(figure(account, "user_account_label"), kUser);
    bool ok = false;
    const QStringList seen = bus.takeAll(&ok);
    QVERIFY(ok);
    QVERIFY2(seen.contains(QStringLiteral("engine login s:") + kUser), qPrintable(seen.join(" | ")));
    QVERIFY2(seen.contains(QStringLiteral("panel candibar_config_int s:ReloadConfig i:1")), qPrintable(seen.join(" | ")));

    // A logout leads back to the login page.
    QTest::mouseClick(pageButton(account, "logout_btn"), Qt::LeftButton);
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(window.findChild<EnrollStackedWidget*>()));
}

void TestAccountPage::loginPageIsBlankAfterEveryLogout_data()
{
    QTest::addColumn<bool>("changePassword");  // else the logout button
    QTest::newRow("logout button") << false;
    QTest::newRow("change of password") << true;
}

// An earlier attempt's message does not wait on the login page for the
// next visit, nor does the Return that closed the last message box submit it.
void TestAccountPage::loginPageIsBlankAfterEveryLogout()
{
    // There is no logIn here: the window starts logged out, so the account button leads to the
    // login page.
    QFETCH(bool, changePassword);
    m_server.setScenario({{"POST /manuapi/v1/user/changePassword", FakeServer::envelope("200")},
                          {"default", FakeServer::envelope("200", false)}});
    MainWindow window;
    window.show();
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* accountButton = window.findChild<QPushButton*>(QStringLiteral("account_option_button"));
    QTest::mouseClick(accountButton, Qt::LeftButton);
    auto* login = window.findChild<EnrollStackedWidget*>();
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(login));
    // "abc" is too short for the account pattern, so the message comes from the page's own check
    // and nothing is sent.
    fillFields(login, {{"account_lineedit", QStringLiteral("abc")}, {"password_lineedit", QStringLiteral("secret1")}});
    QTest::mouseClick(pageButton(login, "login_btn"), Qt::LeftButton);
    QCOMPARE(shownMessage(login, "tip_info_label"), QStringLiteral("用户名或密码错误"));

    // Logged in meanwhile (by an earlier run of the tool, say).
    logIn(kUser);
    QTest::mouseClick(accountButton, Qt::LeftButton);
    auto* account = window.findChild<AccountStackedWidget*>();
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(account));
    // A successful password change ends in a logout. ModalDriver clicks ok_push_button on the
    // dialog that announces it, and ActionRan confirms that such a dialog appeared.
    if (changePassword) {
        auto* change = openPasswordChange(window, account);
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(change));
        ModalDriver driver([](QWidget* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button")), Qt::LeftButton);
        });
        QTest::mouseClick(pageButton(change, "confirm_btn"), Qt::LeftButton);
        QVERIFY(driver.ActionRan());
    } else {
        QTest::mouseClick(pageButton(account, "logout_btn"), Qt::LeftButton);
    }
    QVERIFY(!Config::IsLogin());
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(login));
    // Both ways out must leave the login page with no earlier message and an empty password field.
    QVERIFY(shownMessage(login, "tip_info_label").isEmpty());
    QVERIFY(edit(login, "password_lineedit")->text().isEmpty());

    // The release of the key that closed a message box lands here.
    m_server.clearRequests();
    QTest::keyRelease(edit(login, "password_lineedit"), Qt::Key_Return);
    QVERIFY(shownMessage(login, "tip_info_label").isEmpty());
    // Neither a message nor a login request may follow a lone Return release on the password
    // field.
    QCOMPARE(m_server.requests("/manuapi/v1/user/login").size(), 0);
}

void TestAccountPage::changePasswordPageIsCleanAfterEveryWayOut_data()
{
    QTest::addColumn<QString>("wayOut");
    QTest::newRow("返回") << QStringLiteral("return");
    QTest::newRow("logout") << QStringLiteral("logout");
    QTest::newRow("successful change") << QStringLiteral("success");
}

// The change-password page puts the cursor in 旧密码 whenever it is opened,
// also after the user left it with 返回 or through another page.
void TestAccountPage::changePasswordPageStartsInTheOldPassword()
{
    logIn(kUser);
    MainWindow window;
    window.show();
    // The focus widget is only meaningful once the window is active, so the test waits for that
    // before checking focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* accountButton = window.findChild<QPushButton*>(QStringLiteral("account_option_button"));
    QTest::mouseClick(accountButton, Qt::LeftButton);
    auto* account = window.findChild<AccountStackedWidget*>();
    auto* change = window.findChild<ResetPasswdStackedWidget*>();
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("<none>");
    };
    // The three rounds differ only in how the page was left before it is opened again. While the
    // change page is open, the account button shows it again, so the "another page" round still
    // needs return_btn.
    for (const char* wayBack : {"first visit", "return", "another page"}) {
        if (qstrcmp(wayBack, "return") == 0) {
            QTest::mouseClick(pageButton(change, "return_btn"), Qt::LeftButton);
        } else if (qstrcmp(wayBack, "another page") == 0) {
            QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("config_option_button")), Qt::LeftButton);
            QTest::mouseClick(accountButton, Qt::LeftButton);
            QTest::mouseClick(pageButton(change, "return_btn"), Qt::LeftButton);
        }
        QTest::mouseClick(pageButton(account, "reset_passwd_btn"), Qt::LeftButton);
        QVERIFY(change->isVisible());
        // The cursor must be in the old-password field on every opening.
        QCOMPARE(focusName(), QStringLiteral("old_passwd_lineedit"));
        // Typing goes there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc12"));
        // Typing "abc12" must leave exactly "abc12". A field left filled from the round before
        // would read "abc12abc12".
        QCOMPARE(edit(change, "old_passwd_lineedit")->text(), QStringLiteral("abc12"));
        // Moves the focus away from the old-password field, so the next round's focus check means
        // something.
        QTest::mouseClick(edit(change, "confirm_password_lineedit"), Qt::LeftButton);
    }
    Config::SetIsLogin(0);
}

// Whatever way the user leaves the change-password page, the next visit
// (by the next account, too) finds it as new: its typing is not appended to
// an earlier attempt's.
void TestAccountPage::changePasswordPageIsCleanAfterEveryWayOut()
{
    QFETCH(QString, wayOut);
    const QString changePath = QStringLiteral("POST /manuapi/v1/user/changePassword");
    // Code "606" makes the change fail, which leaves the filled fields and the failure message
    // that the ways out must clear.
    m_server.setScenario({{changePath, FakeServer::envelope("606")},
                          {"default", FakeServer::envelope("200", false)}});
    logIn(kUser);
    MainWindow window;
    window.show();
    auto* stack = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* accountButton = window.findChild<QPushButton*>(QStringLiteral("account_option_button"));
    QTest::mouseClick(accountButton, Qt::LeftButton);
    auto* account = window.findChild<AccountStackedWidget*>();
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(account));
    // A failed attempt leaves the fields filled and a message.
    auto* change = openPasswordChange(window, account);
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(change));
    QTest::mouseClick(pageButton(change, "confirm_btn"), Qt::LeftButton);
    QCOMPARE(shownMessage(change, "tipinfo_label"), QStringLiteral("修改失败，原密码错误"));

    if (wayOut == QLatin1String("return")) {
        QTest::mouseClick(pageButton(change, "return_btn"), Qt::LeftButton);
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(account));
    } else if (wayOut == QLatin1String("logout")) {
        // Away through another side button (the page stays as it was), then
        // logged out.
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("config_option_button")), Qt::LeftButton);
        // Going to another side button leaves the change page as it was, so the later clean check
        // proves that the logout cleared it.
        QVERIFY(!changePageLeftovers(change).isEmpty());
        // Logs out from the account page while the window shows another page.
        pageButton(account, "logout_btn")->click();
        QVERIFY(!Config::IsLogin());
        // The account button now leads to the login page, since no one is logged in.
        QTest::mouseClick(accountButton, Qt::LeftButton);
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(window.findChild<EnrollStackedWidget*>()));
    } else {
        // The answer switches to success. The success dialog is closed with its OK button, and a
        // successful change logs the user out.
        m_server.setScenario({{changePath, FakeServer::envelope("200")},
                              {"default", FakeServer::envelope("200", false)}});
        ModalDriver driver([](QWidget* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button")), Qt::LeftButton);
        });
        QTest::mouseClick(pageButton(change, "confirm_btn"), Qt::LeftButton);
        QVERIFY(driver.ActionRan());
        QVERIFY(!Config::IsLogin());
    }
    // Each way out leaves the change page with no typed text, no marks and no message.
    QCOMPARE(changePageLeftovers(change), QStringList());

    // The next account opens the page: nothing of the last attempt is there.
    logIn(QStringLiteral("u2002"));
    QTest::mouseClick(accountButton, Qt::LeftButton);
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(account));
    QTest::mouseClick(pageButton(account, "reset_passwd_btn"), Qt::LeftButton);
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(change));
    QCOMPARE(changePageLeftovers(change), QStringList());
    // Typing lands in an empty field rather than being added to earlier text.
    QTest::keyClicks(edit(change, "old_passwd_lineedit"), QStringLiteral("abc12"));
    QCOMPARE(edit(change, "old_passwd_lineedit")->text(), QStringLiteral("abc12"));
    Config::SetIsLogin(0);
}

QTEST_MAIN(TestAccountPage)
#include "tst_accountpage.moc"
