// The settings tool's main window, offscreen on a private session bus:
// pages built once on the first click of their side button, the account
// button's choice of page, the page-switching signals, "to_show", and the
// new-version dot driven by the fake server's answer, and side buttons that
// keep working while a page waits for the server.
#include "../about/modalscript.h"
#include "aboutstackedwidget.h"
#include "accountstackedwidget.h"
#include "basicconfigstackedwidget.h"
#include "checkfailedstackedwidget.h"
#include "config.h"
#include "enrollstackedwidget.h"
#include "fakeserver.h"
#include "mainwindow.h"
#include "registerstackedwidget.h"
#include "resetpasswdstackedwidget.h"
#include "serverini.h"
#include "testenv.h"
#include "wrongbusarguments.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

// Builds a fresh MainWindow for each test against one FakeServer started in initTestCase, finds
// widgets by object name and identifies pages by their metaObject class name. init rewrites the
// server ini, reloads Config, logs out, resets the scenario and request log, then builds the
// window. cleanup destroys the window and logs out again, so no test sees another test's pages,
// dot or login state. Side-button icons are compared as 16x16 images against the pair in iconsOf,
// because QIcon has no equality. Bus tests send from a second named connection and use a marker
// signal to know that earlier messages were handled.
const char* const kSideButtons[] = {
    "config_option_button", "advanced_option_button", "skin_option_button", "wubi_option_button",
    "wordlib_option_button", "account_option_button", "about_option_button", "feedback_option_button",
};

// Resource paths of one side button's icons: normal while its page is not shown, checked while it
// is.
struct IconPair {
    const char* normal;
    const char* checked;
};

IconPair iconsOf(const QString& button)
{
    // Built once, on the first call; the keys are the names in kSideButtons.
    static const QMap<QString, IconPair> icons{
        {"config_option_button", {":/image/config.svg", ":/image/config_pressed.svg"}},
        {"advanced_option_button", {":/image/advanced.svg", ":/image/advanced_pressed.svg"}},
        {"skin_option_button", {":/image/skin_config.svg", ":/image/skin_config_hover.svg"}},
        {"wubi_option_button", {":/image/wubi.png", ":/image/wubi_pressed.png"}},
        {"wordlib_option_button", {":/image/wordlib.svg", ":/image/wordlib_pressed.svg"}},
        {"account_option_button", {":/image/account.svg", ":/image/account_pressed.svg"}},
        {"about_option_button", {":/image/about.svg", ":/image/about_pressed.svg"}},
        {"feedback_option_button", {":/feedback/feedback.svg", ":/feedback/feedback_pressed.svg"}},
    };
    return icons.value(button);
}

// Rendered at 16x16 so two icons can be compared pixel by pixel; an icon whose file fails to load
// gives a null image, which startsOnTheBasicPage rejects.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage();
}

// Receives a marker signal, so a test knows that everything a peer sent
// before it has been handled.
class Marker : public QObject {
    Q_OBJECT
public:
    // Counts the marker signals received; tests poll it with QTRY_COMPARE.
    int count = 0;
public slots:
    void onMarker() { ++count; }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnTheBasicPage();
    void eachPageIsBuiltOnce();
    void accountButtonFitsTheLoginState_data();
    void accountButtonFitsTheLoginState();
    void accountPagesSwitchAmongThemselves();
    void aboutPageLeadsToTheCheckFailedPage();
    void pageNamedOnTheCommandLine_data();
    void pageNamedOnTheCommandLine();
    void toShowBringsTheWindowBack();
    void newVersionDotFollowsTheAnswer_data();
    void newVersionDotFollowsTheAnswer();
    void sideButtonWorksWhileAPageWaits_data();
    void sideButtonWorksWhileAPageWaits();

private:
    // Searches for the button by object name anywhere under the window. qFatal ends the whole run
    // when the button is missing, because QVERIFY returns without a value and cannot be used in a
    // helper that returns a pointer.
    QPushButton* button(const char* name) const;
    // Returns the page shown by the window's QStackedWidget named stackedWidget; tests compare it
    // by pointer or by class name.
    QWidget* currentPage() const;
    // Polls for up to 20 s, every 50 ms, for the dot label under the about button, and returns
    // null if it never appears. The wait looks for the dot's existence, not its visibility, so a
    // hidden dot also ends it.
    QLabel* waitForDot() const;

    // Started once for the whole run; init gives it the normal scenario and an empty request log
    // before each test.
    FakeServer m_server;
    // Rebuilt by init and destroyed by cleanup; newVersionDotFollowsTheAnswer also replaces it in
    // the middle of the test.
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // If the start fails, the server's error string becomes the failure message.
    QVERIFY2(m_server.start(FakeServer::devScenario()), qPrintable(m_server.errorString()));
    // The client reads the server address through Config, so the ini is written before LoadConfig.
    QVERIFY(writeServerIni(m_server.port()));
    Config::Instance()->LoadConfig();
}

void TestMainWindow::init()
{
    // Written again for every test because newVersionDotFollowsTheAnswer may have pointed the ini
    // at an unreachable server.
    QVERIFY(writeServerIni(m_server.port()));
    Config::Instance()->LoadConfig();
    // Starts logged out; tests that need a login set it themselves.
    Config::SetIsLogin(0);
    m_server.setScenario(FakeServer::devScenario());
    // Cleared before the window is built, so the window's own startup request is the first entry
    // in the log.
    m_server.clearRequests();
    // Built last, once the server and config are ready, because the version check starts together
    // with the window.
    m_window = std::make_unique<MainWindow>();
}

void TestMainWindow::cleanup()
{
    // Destroying the window here means the pages, the stack count and the dot all start fresh in
    // the next init.
    m_window.reset();
    Config::SetIsLogin(0);
}

QPushButton* TestMainWindow::button(const char* name) const
{
    auto* found = m_window->findChild<QPushButton*>(QLatin1String(name));
    if (!found)
        qFatal("no button %s", name);
    return found;
}

QWidget* TestMainWindow::currentPage() const
{
    return m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->currentWidget();
}

QLabel* TestMainWindow::waitForDot() const
{
    QPushButton* about = button("about_option_button");
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (auto* dot = about->findChild<QLabel*>(QStringLiteral("new_version_dot")))
            return dot;
        QTest::qWait(50);
    }
    return nullptr;
}

void TestMainWindow::startsOnTheBasicPage()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("设置中心"));
    // Equal minimum and maximum sizes keep the window fixed at 750x550.
    QCOMPARE(m_window->minimumSize(), QSize(750, 550));
    QCOMPARE(m_window->maximumSize(), QSize(750, 550));
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(qobject_cast<BasicConfigStackedWidget*>(currentPage()) != nullptr);
    // Only the basic page exists at the start; eachPageIsBuiltOnce counts the other pages, which
    // are built on the first click of their button.
    QCOMPARE(m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->count(), 1);
    QVERIFY(button("miniBtn")->isHidden());
    // A listener only: no object and no name of its own on the bus.
    QVERIFY(!QDBusConnection::sessionBus().objectRegisteredAt(QStringLiteral("/")));
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("com.corvane.quillon")));

    for (const char* name : kSideButtons) {
        QPushButton* side = button(name);
        // Only the basic page's button starts checked, so only that button shows its checked icon.
        const bool basic = qstrcmp(name, "config_option_button") == 0;
        QCOMPARE(side->isChecked(), basic);
        QCOMPARE(side->property("type").toString(), QStringLiteral("sidebtn"));
        const IconPair icons = iconsOf(QLatin1String(name));
        const QImage expected = iconImage(QIcon(QLatin1String(basic ? icons.checked : icons.normal)));
        // This is the other icon of the pair. If the two rendered alike, the comparison below
        // could not tell checked from unchecked, so that case is rejected first, and so is a
        // failed load.
        const QImage other = iconImage(QIcon(QLatin1String(basic ? icons.normal : icons.checked)));
        QVERIFY2(!expected.isNull() && expected != other, name);
        QVERIFY2(iconImage(side->icon()) == expected, name);
    }
}

void TestMainWindow::eachPageIsBuiltOnce()
{
    // Describes one click: the button, the class name of the page it must show, and how many pages
    // its first click adds to the stack.
    struct Step {
        const char* button;
        const char* page;
        int newPages;
    };
    // The account click adds 4 pages because that one click builds all four account pages that
    // accountPagesSwitchAmongThemselves finds. The basic button comes last and adds 0, since its
    // page exists from the start.
    const Step steps[] = {
        {"advanced_option_button", "AdvancedConfigStackedWidget", 1},
        {"skin_option_button", "SkinStackedWidget", 1},
        {"wubi_option_button", "wubistackedwidght", 1},
        {"wordlib_option_button", "WordlibMainWidget", 1},
        {"account_option_button", "EnrollStackedWidget", 4},
        {"about_option_button", "AboutStackedWidget", 1},
        {"feedback_option_button", "FeedbackStackedWidget", 1},
        {"config_option_button", "BasicConfigStackedWidget", 0},
    };
    auto* stack = m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QMap<QString, QWidget*> firstSeen;
    // The second round must add no pages and must show the very same widget as the first round,
    // which proves each page is built once and then kept.
    for (int round = 0; round < 2; ++round) {
        for (const Step& step : steps) {
            const int before = stack->count();
            QTest::mouseClick(button(step.button), Qt::LeftButton);
            QCOMPARE(stack->count(), before + (round == 0 ? step.newPages : 0));
            QCOMPARE(QString::fromLatin1(currentPage()->metaObject()->className()), QString::fromLatin1(step.page));
            if (round == 0)
                firstSeen.insert(QLatin1String(step.button), currentPage());
            else
                QCOMPARE(currentPage(), firstSeen.value(QLatin1String(step.button)));
            QVERIFY(button(step.button)->isChecked());
            const IconPair icons = iconsOf(QLatin1String(step.button));
            // The clicked button switches to the checked icon of its pair.
            QVERIFY(iconImage(button(step.button)->icon()) == iconImage(QIcon(QLatin1String(icons.checked))));
        }
    }
    // 1 basic page + 6 single pages + 4 account pages = 11.
    QCOMPARE(stack->count(), 11);
    const IconPair advanced = iconsOf(QStringLiteral("advanced_option_button"));
    // After the full round the basic button is the checked one, so the advanced button, checked
    // earlier, has gone back to its normal icon.
    QVERIFY(iconImage(button("advanced_option_button")->icon()) == iconImage(QIcon(QLatin1String(advanced.normal))));
}

void TestMainWindow::accountButtonFitsTheLoginState_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("changingPassword");
    QTest::addColumn<QString>("page");
    // Once the change-password page is marked as shown, it wins whatever the login state;
    // otherwise the login flag chooses between the login page and the account page.
    QTest::newRow("logged out") << false << false << "EnrollStackedWidget";
    QTest::newRow("logged in") << true << false << "AccountStackedWidget";
    QTest::newRow("changing password, logged in") << true << true << "ResetPasswdStackedWidget";
    QTest::newRow("changing password, logged out") << false << true << "ResetPasswdStackedWidget";
}

void TestMainWindow::accountButtonFitsTheLoginState()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, changingPassword);
    QFETCH(QString, page);
    // A login id is stored so that the account page has one to show.
    QVERIFY(Config::SetLoginId(QStringLiteral("user.one")));
    Config::SetIsLogin(loggedIn ? 1 : 0);
    QTest::mouseClick(button("account_option_button"), Qt::LeftButton);
    if (changingPassword) {
        // Marks the change-password page as shown without any signal, then leaves and comes back,
        // so that the account button's own choice of page is what gets tested.
        m_window->findChild<ResetPasswdStackedWidget*>()->SetShow();
        QTest::mouseClick(button("about_option_button"), Qt::LeftButton);
        QTest::mouseClick(button("account_option_button"), Qt::LeftButton);
    }
    QCOMPARE(QString::fromLatin1(currentPage()->metaObject()->className()), page);
    QVERIFY(button("account_option_button")->isChecked());
}

void TestMainWindow::accountPagesSwitchAmongThemselves()
{
    QVERIFY(Config::SetLoginId(QStringLiteral("user.one")));
    QTest::mouseClick(button("account_option_button"), Qt::LeftButton);
    // All four account pages exist after the single click, so the test can find them and drive
    // them through their signals directly.
    auto* login = m_window->findChild<EnrollStackedWidget*>();
    auto* registration = m_window->findChild<RegisterStackedWidget*>();
    auto* account = m_window->findChild<AccountStackedWidget*>();
    auto* password = m_window->findChild<ResetPasswdStackedWidget*>();
    QCOMPARE(currentPage(), login);

    // The test emits each signal as if the page had sent it. The page is compared with no wait, so
    // each switch happens inside the emit.
    emit login->switchToRegister();
    QCOMPARE(currentPage(), registration);
    emit registration->RegisterSucceed();
    QCOMPARE(currentPage(), login);
    emit login->switchToRegister();
    // switchToLogin from the registration page also leads back to the login page.
    emit registration->switchToLogin();
    QCOMPARE(currentPage(), login);

    // A login shows the account page with the login id.
    Config::SetIsLogin(1);
    // The login flag is set before the signal arrives.
    emit login->loginSucceeded();
    QCOMPARE(currentPage(), account);
    QCOMPARE(account->findChild<QLabel*>(QStringLiteral("user_account_label"))->text(), QStringLiteral("user.one"));

    emit account->toResetPasswd();
    QCOMPARE(currentPage(), password);
    // Reaching the page through toResetPasswd sets its shown flag, and the logout below must clear
    // that flag.
    QVERIFY(password->IsShow());
    emit password->switchToAccountWidget();
    QCOMPARE(currentPage(), account);
    emit password->switchToLogin();
    QCOMPARE(currentPage(), login);

    // After a logout the account button decides again; the logout also
    // took back the change-password page's flag (set by the signals above
    // without the page's own 返回).
    Config::SetIsLogin(0);
    emit account->logoutSucceed();
    QVERIFY(!password->IsShow());
    QCOMPARE(currentPage(), login);
    // The account button stays checked after the logout switches back to the login page.
    QVERIFY(button("account_option_button")->isChecked());
}

void TestMainWindow::aboutPageLeadsToTheCheckFailedPage()
{
    QTest::mouseClick(button("about_option_button"), Qt::LeftButton);
    auto* about = qobject_cast<AboutStackedWidget*>(currentPage());
    QVERIFY(about);
    // The check-failed page is built at the first failure and kept.
    auto* stack = m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    // The about click does not build this page; only a failure does.
    QVERIFY(!m_window->findChild<CheckFailedStackedWidget*>());
    const int pages = stack->count();
    QWidget* failedPage = nullptr;
    // Two failures: the first builds the page, and the second must reuse it while the stack stays
    // exactly one page larger.
    for (int failure = 0; failure < 2; ++failure) {
        emit about->checkfailed();
        QCOMPARE(QString::fromLatin1(currentPage()->metaObject()->className()),
                 QStringLiteral("CheckFailedStackedWidget"));
        QCOMPARE(stack->count(), pages + 1);
        if (failure == 0)
            failedPage = currentPage();
        QCOMPARE(currentPage(), failedPage);
        // The about button stays checked while its failure page is shown.
        QVERIFY(button("about_option_button")->isChecked());
        // reupdate is invoked by name through the meta-object, and it must switch back to the same
        // about page.
        QMetaObject::invokeMethod(currentPage(), "reupdate");
        QCOMPARE(currentPage(), about);
    }
}

void TestMainWindow::pageNamedOnTheCommandLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("page");
    // login_page and update_page each choose their own page and button; any other name falls back
    // to the basic page.
    QTest::newRow("login page") << "login_page" << "account_option_button" << "EnrollStackedWidget";
    QTest::newRow("update page") << "update_page" << "about_option_button" << "AboutStackedWidget";
    QTest::newRow("anything else") << "feedback_page" << "config_option_button" << "BasicConfigStackedWidget";
}

void TestMainWindow::pageNamedOnTheCommandLine()
{
    QFETCH(QString, name);
    QFETCH(QString, checked);
    QFETCH(QString, page);
    m_window->OnSideButtonClick(name);
    // The temporary byte array lives until the call ends, which is as long as button needs the
    // char pointer.
    QVERIFY(button(checked.toLatin1().constData())->isChecked());
    QCOMPARE(QString::fromLatin1(currentPage()->metaObject()->className()), page);
}

void TestMainWindow::toShowBringsTheWindowBack()
{
    // A second connection, so the signals come from a sender other than the window's own
    // connection.
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("peer"));
    QVERIFY(peer.isConnected());
    Marker marker;
    // The window's connection listens for the marker from any sender and any path. D-Bus keeps one
    // sender's messages in order, so once the marker arrives, everything the peer sent before it
    // has been delivered.
    QVERIFY(QDBusConnection::sessionBus().connect(QString(), QString(), QStringLiteral("com.corvane.test"),
                                                  QStringLiteral("marker"), &marker, SLOT(onMarker())));
    auto send = [&](const QString& path, const QString& interface, const QString& member) {
        QVERIFY(peer.send(QDBusMessage::createSignal(path, interface, member)));
    };

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->showMinimized();
    // Minimising takes effect asynchronously, hence the QTRY wait.
    QTRY_VERIFY(m_window->isMinimized());
    // Sent on /x/y here and on / further down, and both bring the window back, so the object path
    // is not matched.
    send(QStringLiteral("/x/y"), QStringLiteral("com.corvane.quillon"), QStringLiteral("to_show"));
    QTRY_VERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());

    // The same member on another interface is not for the window.
    m_window->hide();
    send(QStringLiteral("/"), QStringLiteral("com.corvane.other"), QStringLiteral("to_show"));
    send(QStringLiteral("/"), QStringLiteral("com.corvane.test"), QStringLiteral("marker"));
    // Without the marker, isHidden could pass only because the stray signal had not been delivered
    // yet.
    QTRY_COMPARE(marker.count, 1);
    QVERIFY(m_window->isHidden());

    // "to_show" with arguments of any shape is not for the window either.
    for (const BusArguments& wrong : WrongBusArguments(QString())) {
        QDBusMessage other = QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("com.corvane.quillon"),
                                                        QStringLiteral("to_show"));
        other.setArguments(wrong.values);
        QVERIFY(peer.send(other));
    }
    send(QStringLiteral("/"), QStringLiteral("com.corvane.test"), QStringLiteral("marker"));
    QTRY_COMPARE(marker.count, 2);
    QVERIFY(m_window->isHidden());

    // A to_show with no arguments still works, which shows that the listener survived the signals
    // it rejected.
    send(QStringLiteral("/"), QStringLiteral("com.corvane.quillon"), QStringLiteral("to_show"));
    QTRY_VERIFY(m_window->isVisible());
    // Drops the named peer connection so that the next test can create it again.
    QDBusConnection::disconnectFromBus(QStringLiteral("peer"));
}

void TestMainWindow::newVersionDotFollowsTheAnswer_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("dot");
    QTest::newRow("newer version")
        << FakeServer::envelope("200", QJsonObject{{"update", "true"}, {"version", "9.9.9"}}) << true << true;
    QTest::newRow("no newer version")
        << FakeServer::envelope("200", QJsonObject{{"update", "false"}}) << true << false;
    // A failed check and an unreachable server both still create the dot, only hidden, so that
    // waitForDot returns in every row.
    QTest::newRow("failed check") << FakeServer::status(500) << true << false;
    QTest::newRow("server unreachable") << QJsonObject() << false << false;
}

void TestMainWindow::newVersionDotFollowsTheAnswer()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, reachable);
    QFETCH(bool, dot);
    // The check starts with the window, so the window of init() is replaced
    // once its own check has ended.
    QVERIFY(waitForDot());
    // Waiting first also keeps the old window's request out of the log that is cleared below.
    m_window.reset();
    QJsonObject scenario = FakeServer::devScenario();
    // Only the update answer changes; every other route of devScenario stays as it was.
    scenario.insert(QStringLiteral("/manuapi/v1/update"), reply);
    m_server.setScenario(scenario);
    m_server.clearRequests();
    if (!reachable) {
        // Points the client at an unreachable server; init rewrites the ini for the next test.
        QVERIFY(writeServerIniUnreachable());
        Config::Instance()->LoadConfig();
    }
    m_window = std::make_unique<MainWindow>();

    QLabel* label = waitForDot();
    QVERIFY2(label, "the version check never reported");
    // The dot exists in every row; its visibility carries the answer.
    QCOMPARE(!label->isHidden(), dot);
    QCOMPARE(label->parentWidget(), button("about_option_button"));
    // The dot is a 5x5 pixmap with a red centre and a near-transparent corner.
    const QImage pixel = label->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(pixel.size(), QSize(5, 5));
    QCOMPARE(QColor(pixel.pixel(2, 2)), QColor(Qt::red));
    QVERIFY(qAlpha(pixel.pixel(0, 0)) < 64);  // only the circle is painted

    if (reachable) {
        // The check sends exactly one GET to the update path, with its query names in this order
        // and fixed frame and optype values.
        const QList<RecordedRequest> sent = m_server.requests(QStringLiteral("/manuapi/v1/update"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method(), QStringLiteral("GET"));
        QCOMPARE(sent.first().queryNames(),
                 (QStringList{"version", "os", "cpu", "frame", "optype", "fromos", "clientid"}));
        QCOMPARE(sent.first().query(QStringLiteral("frame")), QStringLiteral("fcitx"));
        QCOMPARE(sent.first().query(QStringLiteral("optype")), QStringLiteral("2"));
        // A total count of 1 means the new window sent nothing else to the server.
        QCOMPARE(m_server.requestCount(), 1);
    }
}

void TestMainWindow::sideButtonWorksWhileAPageWaits_data()
{
    QTest::addColumn<QString>("pageButton");
    QTest::addColumn<QString>("requestButton");
    QTest::addColumn<QString>("scenarioKey");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("message");
    // Long enough for the clicks below, short of the pages' time limits.
    const int delayMs = 2500;
    // Each row gives the side button of the waiting page, the page button that sends the request,
    // the scenario key, the delayed reply and the dialog text expected.
    QTest::newRow("feedback submit")
        << "feedback_option_button" << "feedback_submit_btn" << "POST /manuapi/v1/feedback/submitfeedback"
        << FakeServer::delayed(FakeServer::envelope("200"), delayMs) << "反馈成功";
    QTest::newRow("update now")
        << "about_option_button" << "update_now_btn" << "/manuapi/v1/update"
        << FakeServer::delayed(FakeServer::envelope("200", QJsonObject{{"update", "false"}}), delayMs)
        << "已经是最新版本";
}

void TestMainWindow::sideButtonWorksWhileAPageWaits()
{
    QFETCH(QString, pageButton);
    QFETCH(QString, requestButton);
    QFETCH(QString, scenarioKey);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, message);
    QJsonObject scenario = FakeServer::devScenario();
    // Only the chosen route is slowed down; the rest of devScenario is unchanged.
    scenario.insert(scenarioKey, reply);
    m_server.setScenario(scenario);
    m_window->show();
    QTest::mouseClick(button(qPrintable(pageButton)), Qt::LeftButton);
    QWidget* waitingPage = currentPage();
    // Filled when the page has this text box, as the feedback page does, so the submit carries
    // some text.
    if (auto* text = waitingPage->findChild<QTextEdit*>(QStringLiteral("textEdit")))
        text->setPlainText(QStringLiteral("慢一点的服务器"));

    QStringList messages;
    // Answers every modal dialog while the script lives: it records the dialog's content_label
    // text and presses its ok button, so the test never blocks on a dialog.
    ModalScript script([&](QWidget* dialog) {
        messages << dialog->findChild<QLabel*>(QStringLiteral("content_label"))->text();
        dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button"))->click();
    });
    auto* request = waitingPage->findChild<QPushButton*>(requestButton);
    QTest::mouseClick(request, Qt::LeftButton);
    // Busy: no second request can be started from the page.
    QVERIFY(!request->isEnabled());

    // Switching pages while the request is pending must take effect at once.
    QTest::mouseClick(button("config_option_button"), Qt::LeftButton);
    QVERIFY(qobject_cast<BasicConfigStackedWidget*>(currentPage()) != nullptr);
    QVERIFY(button("config_option_button")->isChecked());
    // The request must still be pending here; if the reply had already come, the 2500 ms delay was
    // shorter than the clicks took, and the test would prove nothing.
    QVERIFY2(!request->isEnabled() && messages.isEmpty(), "the click came after the answer");

    // 30 s covers the 2500 ms delay. The request counts as finished once the dialog has been
    // answered and the button is enabled again.
    QVERIFY(QTest::qWaitFor([&] { return !messages.isEmpty() && request->isEnabled(); }, 30000));
    // Exactly one dialog appeared, and it carried the expected text.
    QCOMPARE(messages, QStringList{message});
    // The late answer is reported without switching back to the waiting page.
    QVERIFY(qobject_cast<BasicConfigStackedWidget*>(currentPage()) != nullptr);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
