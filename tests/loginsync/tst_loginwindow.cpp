// The login and logout runs as the settings tool's window starts them from
// the real account pages against the fake server: the login run in the
// background, ending with the engine's three messages in order; the logout
// run before the window goes on, with its line in the tool log; and a
// damaged library that neither run sends, which the user is told of.
#include "../account/accountpagetest.h"
#include "../notify/busobserver.h"
#include "accountstackedwidget.h"
#include "config.h"
#include "enrollstackedwidget.h"
#include "fakeserver.h"
#include "forkedholder.h"
#include "librarylock.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "serverini.h"
#include "testenv.h"
#include "userwordlibsync.h"
#include "utils.h"
#include "uwlfixture.h"
#include "wayout.h"

#include <QDir>
#include <QFutureWatcherBase>
#include <QStackedWidget>
#include <QtTest>

namespace {

const QString kUser = QStringLiteral("u1001");
const QString kUpload = QStringLiteral("/manuapi/v1/dict/customupload");

QString toolLog()
{
    return QString::fromUtf8(TestEnv::readFile(Utils::GetConfigDirPath() + QStringLiteral("config_tools.log")));
}

} // namespace

class TestLoginWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void loginAndLogoutThroughTheWindow();
    void reloadIsOwedUntilTheRunsEndIsHandled();
    void damagedLibraryIsNotSentAndTheUserIsTold();

private:
    FakeServer m_server;
};

void TestLoginWindow::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY2(m_server.start(QJsonObject()), qPrintable(m_server.errorString()));
    QVERIFY(writeServerIni(m_server.port()));
    Config::SetIsLogin(0);
    Config::Instance()->LoadConfig();
}

void TestLoginWindow::loginAndLogoutThroughTheWindow()
{
    const QByteArray local = uwlfixture::Build(QStringLiteral("用户词库"), {{QStringLiteral("你好"), QStringLiteral("ni'hao")}});
    const QByteArray remote = uwlfixture::Build(QStringLiteral("用户词库"), {{QStringLiteral("中国"), QStringLiteral("zhong'guo")}});
    QVERIFY(!local.isEmpty() && !remote.isEmpty());
    const QString userLibrary = UserWordlibSync::LibraryPath(kUser);
    const QString loggedOutLibrary = UserWordlibSync::LibraryPath(QString());
    QVERIFY(TestEnv::writeFile(userLibrary, local));
    QVERIFY(TestEnv::writeFile(loggedOutLibrary, local));

    QVERIFY(m_server.setScenario({
        {"POST /manuapi/v1/user/login",
         FakeServer::envelope("200", QJsonObject{{"username", "n"}, {"loginid", kUser}, {"clientid", "c1"}})},
        {kUpload, QJsonArray{FakeServer::envelope("200", QJsonObject{{"md5", "x"}}),
                             FakeServer::envelope("600")}},
        {"/manuapi/v1/dict/customdownload", FakeServer::envelope("200", m_server.url("/files/user.uwl"))},
        {"/files/user.uwl", FakeServer::bytes(remote)},
        {"default", FakeServer::envelope("200", false)},
    }));

    BusObserver bus;
    QVERIFY(bus.isConnected());
    MainWindow window;
    window.show();
    QStackedWidget* stack = logInThroughWindow(&window, [&bus] { bus.takeAll(); });
    QVERIFY(stack);

    // The run ends in the background; the engine is then told to reload.
    QStringList seen;
    const QStringList reload{QStringLiteral("engine userWordlibCanSave i:0"), QStringLiteral("engine loadWordlib s:"),
                             QStringLiteral("engine userWordlibCanSave i:1")};
    QTRY_VERIFY2_WITH_TIMEOUT((seen += bus.takeAll(), seen.contains(reload.last())), qPrintable(seen.join(" | ")),
                              60000);
    const int first = seen.indexOf(reload.first());
    QVERIFY2(first >= 0 && seen.mid(first, 3) == reload, qPrintable(seen.join(" | ")));
    QVERIFY2(seen.indexOf(QStringLiteral("engine login s:") + kUser) >= 0, qPrintable(seen.join(" | ")));
    QCOMPARE(TestEnv::readFile(userLibrary), remote);
    QCOMPARE(TestEnv::readFile(userLibrary + ".bak.tools"), local);
    QCOMPARE(m_server.requests(kUpload).size(), 1);
    QCOMPARE(QString::fromUtf8(m_server.requests(kUpload).first().partData("loginid")), kUser);

    // The logout sends the library of the logged-out state before the
    // click returns; the server refuses it with 600.
    auto* account = window.findChild<AccountStackedWidget*>();
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(account));
    QTest::mouseClick(pageButton(account, "logout_btn"), Qt::LeftButton);
    QCOMPARE(m_server.requests(kUpload).size(), 2);
    QCOMPARE(QString::fromUtf8(m_server.requests(kUpload).last().partData("loginid")), QString());
    QCOMPARE(m_server.requests(kUpload).last().partData("dict"), local);
    QVERIFY2(toolLog().contains(QStringLiteral("服务器返回失败，错误码600\r\n")), qPrintable(toolLog()));
    QCOMPARE(TestEnv::readFile(loggedOutLibrary), local);
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(window.findChild<EnrollStackedWidget*>()));

    // Logged out, the logout slot brings the login page back and has the
    // engine reload the library.
    stack->setCurrentIndex(0);
    bus.takeAll();
    window.OnUserLogoutSlot();
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(window.findChild<EnrollStackedWidget*>()));
    seen.clear();
    QTRY_VERIFY2_WITH_TIMEOUT((seen += bus.takeAll(), seen.contains(reload.last())), qPrintable(seen.join(" | ")),
                              10000);
    QVERIFY2(seen.mid(seen.indexOf(reload.first()), 3) == reload, qPrintable(seen.join(" | ")));
}

// A login run that has finished, its end not yet handled on the GUI thread,
// still owes the engine its reload: a way out taken then (the window's
// buttons, a signal) pays it. Once the end is handled it is paid, once.
// Another program holds the library meanwhile, so the run is surely under
// way until the test lets it go.
void TestLoginWindow::reloadIsOwedUntilTheRunsEndIsHandled()
{
    Config::SetIsLogin(0);
    const QString library = UserWordlibSync::LibraryPath(kUser);
    QVERIFY(TestEnv::writeFile(library, uwlfixture::Build(QStringLiteral("用户词库"),
                                                          {{QStringLiteral("你好"), QStringLiteral("ni'hao")}})));
    QVERIFY(m_server.setScenario({
        {"POST /manuapi/v1/user/login",
         FakeServer::envelope("200", QJsonObject{{"username", "n"}, {"loginid", kUser}, {"clientid", "c1"}})},
        {kUpload, FakeServer::envelope("200", QJsonObject{{"md5", "x"}})},
        {"/manuapi/v1/dict/customdownload", FakeServer::envelope("200", m_server.url("/files/user.uwl"))},
        {"/files/user.uwl", FakeServer::bytes(TestEnv::readFile(library))},
        {"default", FakeServer::envelope("200", false)},
    }));
    const std::unique_ptr<ForkedHolder> other = ForkedHolder::HoldingLibraryLock(library);
    QCOMPARE(other->report(), QByteArray("held"));

    BusObserver bus;
    QVERIFY(bus.isConnected());
    MainWindow window;
    window.show();
    QVERIFY(logInThroughWindow(&window, [&bus] { bus.takeAll(); }));
    QTRY_COMPARE_WITH_TIMEOUT(WayOut::Instance()->OpenDebts().size(), 1, 30000);

    // The run ends; no event of this thread is handled meanwhile.
    QVERIFY(other->kill());
    for (QFutureWatcherBase* watcher : window.findChildren<QFutureWatcherBase*>())
        watcher->waitForFinished();
    QCOMPARE(WayOut::Instance()->OpenDebts().size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(WayOut::Instance()->OpenDebts().isEmpty(), 10000);
    const QStringList seen = bus.takeAll().filter(QRegularExpression(QStringLiteral("userWordlibCanSave|loadWordlib")));
    QCOMPARE(seen, (QStringList{QStringLiteral("engine userWordlibCanSave i:0"), QStringLiteral("engine loadWordlib s:"),
                                QStringLiteral("engine userWordlibCanSave i:1")}));
    Config::SetIsLogin(0);
}

// The user's library and the library of the logged-out state are both
// damaged (a sound header over a page that is not): the login run sends
// nothing and takes the server's copy, the logout sends nothing; each says
// why in the tool log, and the user is told.
void TestLoginWindow::damagedLibraryIsNotSentAndTheUserIsTold()
{
    Config::SetIsLogin(0);
    QByteArray damaged = uwlfixture::Build(QStringLiteral("用户词库"), {{QStringLiteral("你好"), QStringLiteral("ni'hao")}});
    const char tooLong[4] = {char(0xff), char(0x7f), 0, 0};
    damaged.replace(3072 + 12, 4, tooLong, 4);   // the first page's data length
    const QByteArray remote = uwlfixture::Build(QStringLiteral("用户词库"), {{QStringLiteral("中国"), QStringLiteral("zhong'guo")}});
    const QString userLibrary = UserWordlibSync::LibraryPath(kUser);
    const QString loggedOutLibrary = UserWordlibSync::LibraryPath(QString());
    QVERIFY(TestEnv::writeFile(userLibrary, damaged));
    QVERIFY(TestEnv::writeFile(loggedOutLibrary, damaged));
    QFile::remove(Utils::GetConfigDirPath() + QStringLiteral("config_tools.log"));
    QVERIFY(m_server.setScenario({
        {"POST /manuapi/v1/user/login",
         FakeServer::envelope("200", QJsonObject{{"username", "n"}, {"loginid", kUser}, {"clientid", "c1"}})},
        {kUpload, FakeServer::envelope("200", QJsonObject{{"md5", "x"}})},
        {"/manuapi/v1/dict/customdownload", FakeServer::envelope("200", m_server.url("/files/user.uwl"))},
        {"/files/user.uwl", FakeServer::bytes(remote)},
        {"default", FakeServer::envelope("200", false)},
    }));
    m_server.clearRequests();
    const QString told = QStringLiteral("用户词库已损坏，未上传到服务器");

    ModalAnswerer answerer;
    MainWindow window;
    window.show();
    QStackedWidget* stack = logInThroughWindow(&window, [] {});
    QVERIFY(stack);
    QVERIFY2(answerer.WaitForNotices(1), qPrintable(toolLog()));
    QCOMPARE(answerer.Notices(), QStringList{told});
    QCOMPARE(m_server.requests(kUpload).size(), 0);
    QCOMPARE(TestEnv::readFile(userLibrary), remote);
    QCOMPARE(TestEnv::readFile(userLibrary + ".bak.tools"), damaged);
    QVERIFY2(toolLog().contains(told + QStringLiteral("\r\n")), qPrintable(toolLog()));
    QTRY_VERIFY_WITH_TIMEOUT(WayOut::Instance()->OpenDebts().isEmpty(), 10000);

    auto* account = window.findChild<AccountStackedWidget*>();
    QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(account));
    QTest::mouseClick(pageButton(account, "logout_btn"), Qt::LeftButton);
    QVERIFY(answerer.WaitForNotices(2));
    QCOMPARE(answerer.Notices(), (QStringList{told, told}));
    QCOMPARE(m_server.requests(kUpload).size(), 0);
    QCOMPARE(TestEnv::readFile(loggedOutLibrary), damaged);
    QCOMPARE(toolLog().count(told + QStringLiteral("\r\n")), 2);
    Config::SetIsLogin(0);
}

QTEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
