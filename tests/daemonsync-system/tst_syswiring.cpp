// The daemon as it starts: the system word-library task runs its rounds on
// its own thread, and the cloud downloader exists but sends nothing.

#include "fakeserver.h"
#include "maincontroller.h"
#include "syscloudwordlibdownloader.h"
#include "sysfixture.h"
#include "testenv.h"
#include "wordlibcontroller.h"

#include <QtTest>

class TstSysWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::requireIsolation(); }

    void daemonRunsTheTaskAndLeavesTheCloudDownloaderIdle()
    {
        FakeServer server;
        const QString why = SysFixture::StartServer(server, FakeServer::devScenario());
        QVERIFY2(why.isEmpty(), qPrintable(why));

        auto* controller = new MainController(nullptr);
        const auto* cloud = qobject_cast<SyscloudWordlibDownloader*>(
            controller->GetWordlibController()->CloudDownloader());
        QVERIFY(cloud);
        QVERIFY(!cloud->IsWorking());

        // Nobody typed today: the first round logs that and sends nothing.
        const QString log = QStringLiteral("logs/quillon-syswordlibupdate-log");
        QTRY_VERIFY_WITH_TIMEOUT(
            TestEnv::readConfigFile(log).contains("today input count is 0 user is InActive User"), 60000);
        QVERIFY(TestEnv::readConfigFile(log).contains("sys wordlib increase task interval:240min"));
        delete controller;
        QCOMPARE(server.requests("/taskapi/v1/dict/mainincrement").size(), 0);
        QCOMPARE(server.requests("/taskapi/v1/dict/update").size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstSysWiring)
#include "tst_syswiring.moc"
