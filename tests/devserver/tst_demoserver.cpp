// The development server that scripts/run starts: it must load, build its
// libraries with our word-library tool, and answer the settings tool's real
// client code as a product server would.

#include "../account/accountpagetest.h"
#include "config.h"
#include "enrollstackedwidget.h"
#include "fakeserver.h"
#include "networkhandler.h"
#include "testenv.h"
#include "userwordlibtransfer.h"
#include "utils.h"
#include "wordlibnetworker.h"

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

} // namespace

class TestDemoServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void librariesDownloadAndVerify();
    void userLibraryIsKeptBetweenSessions();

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

QTEST_MAIN(TestDemoServer)
#include "tst_demoserver.moc"
