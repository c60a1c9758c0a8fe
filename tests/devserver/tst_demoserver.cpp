// The development server that scripts/run starts: it must load, build its
// libraries with our word-library tool, and answer the settings tool's real
// client code as a product server would.

#include "../account/accountpagetest.h"
#include "config.h"
#include "enrollstackedwidget.h"
#include "fakeserver.h"
#include "modalanswerer.h"
#include "networkhandler.h"
#include "newversionchecker.h"
#include "serverrequest.h"
#include "testenv.h"
#include "userwordlibsync.h"
#include "userwordlibtransfer.h"
#include "utils.h"
#include "wordlibnetworker.h"
#include "wordlibshowwidget.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

const QString kAccount = QStringLiteral("demo@quillon.test");
const QString kPassword = QStringLiteral("quillon2026");
const int kWaitMs = 60000;

bool isLibrary(const QByteArray& data)
{
    return data.size() >= 4096 && data.startsWith(QByteArray::fromHex("94190914"));
}

// One GET of the development server through the product's TLS set-up; the
// body, or an empty one when the request failed.
QByteArray fetch(const FakeServer& server, const QString& pathAndQuery)
{
    QNetworkRequest request(QUrl(server.url(pathAndQuery)));
    request.setSslConfiguration(Utils::GetQsslConfig());
    QByteArray body;
    ServerRequest::Get(request, kWaitMs, [&body](QNetworkReply* reply) { body = reply->readAll(); });
    return body;
}

} // namespace

class TestDemoServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void librariesDownloadAndVerify();
    void userLibraryIsKeptBetweenSessions();
    void updateOffersThePackageOfTheArchitecture_data();
    void updateOffersThePackageOfTheArchitecture();
    void versionCheckFindsThePackageOfThisMachine();
    void clearedLibraryStaysGoneAfterLogoutAndLogin();

private:
    QTemporaryDir m_state;
    std::unique_ptr<FakeServer> m_server;
};

void TestDemoServer::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(m_state.isValid());
    FakeServer::Options options;
    options.lifetimeSec = 600;
    options.extraArguments = QStringList{QStringLiteral("--state-dir"), m_state.path(), QStringLiteral("--wl-tool"),
                                         TestEnv::program(QStringLiteral("quillon-wl-tool"))};
    m_server = std::make_unique<FakeServer>(FakeServer::demoScenario(), options);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QVERIFY(m_server->writeServerIni());
    Config::Instance();
}

void TestDemoServer::login_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("demo account") << kAccount << kPassword << QString();
    QTest::newRow("wrong password") << kAccount << QStringLiteral("quillon2025") << QStringLiteral("账号或密码错误");
    QTest::newRow("unknown account") << QStringLiteral("nobody@quillon.test") << kPassword
                                     << QStringLiteral("账号或密码错误");
}

void TestDemoServer::login()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, message);
    Config::SetIsLogin(0);
    EnrollStackedWidget page;
    QSignalSpy succeeded(&page, &EnrollStackedWidget::loginSucceeded);
    fillFields(&page, {{"account_lineedit", account}, {"password_lineedit", password}});
    pageButton(&page, "login_btn")->click();
    QVERIFY(QTest::qWaitFor([&] { return pageButton(&page, "login_btn")->isEnabled(); }, kWaitMs));
    QCOMPARE(succeeded.count(), message.isEmpty() ? 1 : 0);
    if (message.isEmpty()) {
        QVERIFY(Config::IsLogin());
        QCOMPARE(Config::GetLoginId(), kAccount);
    } else {
        QCOMPARE(shownMessage(&page, "tip_info_label"), message);
    }
}

void TestDemoServer::librariesDownloadAndVerify()
{
    WordlibNetworker networker;
    QCOMPARE(QtConcurrent::run([&networker] { return networker.GetWordlibInfoFromServer(); }).result(),
             int(WordlibNetworker::kListFetched));
    const WordlibList list = networker.GetWordlibInfo();
    QCOMPARE(list.keys(), (QStringList{"cities.uwl", "computer.uwl", "food.uwl"}));
    for (const tagWORDLIB_INFO& info : list) {
        QSignalSpy done(&networker, &WordlibNetworker::WordlibDownloadDone);
        networker.DownloadWordlib(info);
        QVERIFY(done.wait(kWaitMs) || done.count() == 1);
        QCOMPARE(done.first().first().toInt(), 0);  // arrived and matched the list's MD5
        QVERIFY(isLibrary(TestEnv::readFile(WordlibNetworker::DownloadedFilePath(info.fileName))));
    }
}

// What the login and logout sync do with the server: an upload, then at the
// next login the server's copy comes back into an empty library directory.
void TestDemoServer::userLibraryIsKeptBetweenSessions()
{
    QTemporaryDir local;
    const QByteArray library = TestEnv::readFile(m_state.filePath(QStringLiteral("libraries/food.uwl")));
    QVERIFY(isLibrary(library));
    const QString source = local.filePath(QStringLiteral("user.uwl"));
    QVERIFY(TestEnv::writeFile(source, library));

    NetworkHandler handler;
    const QString client = Utils::GethostMac();
    QString address;
    QCOMPARE(handler.DownloadCustomWordlib(kAccount, client, address), 701);  // nothing stored yet
    QString md5;
    QCOMPARE(handler.UploadCustomWordlib(kAccount, client, source, md5, 20), 0);
    QCOMPARE(md5, QString::fromLatin1(QCryptographicHash::hash(library, QCryptographicHash::Md5).toHex()));

    QCOMPARE(handler.DownloadCustomWordlib(kAccount, client, address), 0);
    QTemporaryDir next;
    QString installed;
    QCOMPARE(UserWordlibTransfer::DownloadFileFromWeb(handler, address, next.path(), installed,
                                                      QStringLiteral("user.uwl")),
             0);
    QCOMPARE(TestEnv::readFile(next.filePath(QStringLiteral("user.uwl"))), library);
    // The logged-out state's library is the client's own, apart from the account's.
    QCOMPARE(handler.DownloadCustomWordlib(QString(), client, address), 701);
}

void TestDemoServer::updateOffersThePackageOfTheArchitecture_data()
{
    QTest::addColumn<QString>("cpu");
    QTest::addColumn<QString>("package");   // empty: no update offered
    QTest::newRow("amd64") << "amd64" << "quillon_1.1.0_amd64.deb";
    QTest::newRow("arm64") << "arm64" << "quillon_1.1.0_arm64.deb";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("not an architecture") << "..%2Fx" << "";
}

// A package is offered for the architecture the client names, and none
// when it names none; the offered package downloads and matches its MD5.
void TestDemoServer::updateOffersThePackageOfTheArchitecture()
{
    QFETCH(QString, cpu);
    QFETCH(QString, package);
    const QByteArray body = fetch(*m_server, "/manuapi/v1/update?version=1.0.0&os=uos&cpu=" + cpu
                                                 + "&frame=fcitx&optype=2");
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    QCOMPARE(reply.value("code").toString(), QStringLiteral("200"));
    const QJsonObject result = reply.value("result").toObject();
    if (package.isEmpty()) {
        QVERIFY2(result.value("update").toString() == QLatin1String("false"), body.constData());
        return;
    }
    QCOMPARE(result.value("update").toString(), QStringLiteral("true"));
    const QString address = result.value("addr").toString();
    QVERIFY2(address.endsWith("?file=" + package), qPrintable(address));
    const QByteArray data = fetch(*m_server, QUrl(address).path() + "?" + QUrl(address).query());
    QVERIFY2(data.contains(cpu.toUtf8()), data.constData());
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()),
             result.value("md5").toString());
}

// The About page's check, with the installed updater.ini: this machine's
// architecture is asked for and its package offered.
void TestDemoServer::versionCheckFindsThePackageOfThisMachine()
{
    const QString arch = TestEnv::debianArchitecture();
    QVERIFY(!arch.isEmpty());
    m_server->clearRequests();
    NewVersionChecker checker;
    QSignalSpy succeeded(&checker, &NewVersionChecker::checkSucceed);
    checker.CheckTheVersion();
    QCOMPARE(succeeded.count(), 1);
    QCOMPARE(succeeded.first().first().toInt(), 1);
    QCOMPARE(m_server->requests("/manuapi/v1/update").value(0).query("cpu"), arch);
    QVERIFY2(checker.GetDownloadUrl().endsWith(QStringLiteral("quillon_1.1.0_%1.deb").arg(arch)),
             qPrintable(checker.GetDownloadUrl()));
}

// 清空词库 while logged in deletes the server's copy too: the words do not
// come back with the next login.
void TestDemoServer::clearedLibraryStaysGoneAfterLogoutAndLogin()
{
    const QString account = QStringLiteral("cleared@quillon.test");
    const QString stored = m_state.filePath(QStringLiteral("userlibs/") + account + QStringLiteral(".uwl"));
    const QByteArray library = TestEnv::readFile(m_state.filePath(QStringLiteral("libraries/food.uwl")));
    QVERIFY(isLibrary(library));
    QVERIFY(Config::SetLoginId(account));
    Config::SetIsLogin(1);
    Config::Instance()->LoadConfig();
    const QString path = UserWordlibSync::LibraryPath(account);
    QCOMPARE(QDir::cleanPath(path), QDir::cleanPath(Config::GetUserUwlPath()));
    QVERIFY(TestEnv::writeFile(path, library));
    // The login run sends the library; the server keeps it.
    QCOMPARE(UserWordlibSync::UpdateUserWordlib(path, account), 0);
    QVERIFY(QFileInfo::exists(stored));

    {
        WordlibShowWidget page;
        ModalAnswerer answerer;
        page.findChild<QPushButton*>(QStringLiteral("clear_wordlib_push_button"))->click();
        QVERIFY(answerer.WaitForNotices(2, kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return !page.IsClearing(); }, kWaitMs));
        QCOMPARE(answerer.Notices(), (QStringList{QStringLiteral("确定要清空用户词库吗？"), QStringLiteral("清空成功！")}));
        // The page sends the delete and does not wait for it; it stays
        // until the server has answered.
        QVERIFY2(QTest::qWaitFor([&] { return !QFileInfo::exists(stored); }, kWaitMs),
                 "the server kept the cleared library");
    }
    QVERIFY(!QFileInfo::exists(path));

    // Log out (the logged-out library was cleared too), then in again.
    Config::SetIsLogin(0);
    Config::Instance()->LoadConfig();
    QCOMPARE(UserWordlibSync::QuitUploadUserlib(), UserWordlibSync::kNoLibrary);
    Config::SetIsLogin(1);
    Config::Instance()->LoadConfig();
    QCOMPARE(UserWordlibSync::UpdateUserWordlib(path, account), 0);
    QVERIFY2(!QFileInfo::exists(path), "the cleared words came back at the login");
    Config::SetIsLogin(0);
}

QTEST_MAIN(TestDemoServer)
#include "tst_demoserver.moc"
