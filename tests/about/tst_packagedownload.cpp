// The package download against the fake server: a whole body replaces the
// target; a refused, interrupted, stalled or untrusted download leaves the
// target as it was and no partial file behind; only https is fetched.
#include "fakeserver.h"
#include "packagecache.h"
#include "packagedownloader.h"
#include "testenv.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   ").repeated(400);
// The size limit of the failure rows: well above the package.
const qint64 kMaxBytes = 256 * 1024;

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestPackageDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storesAWholeBody();
    void failuresLeaveTheTargetAlone_data();
    void failuresLeaveTheTargetAlone();
    void refusesPlainHttp();

private:
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<FakeServer> m_otherCaServer;
};

void TestPackageDownload::initTestCase()
{
    TestEnv::requireIsolation();
}

void TestPackageDownload::init()
{
    QDir(PackageCache::DirPath()).removeRecursively();
    QVERIFY(PackageCache::EnsureDir());
}

void TestPackageDownload::storesAWholeBody()
{
    FakeServer server(QJsonObject{{"/files/quillon.deb", FakeServer::bytes(kPackage)}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString target = PackageCache::PathFor(QStringLiteral("quillon.deb"));
    QVERIFY(TestEnv::writeFile(target, "older package"));

    PackageDownloader downloader;
    QSignalSpy done(&downloader, &PackageDownloader::finished);
    QSignalSpy progress(&downloader, &PackageDownloader::progress);
    QVERIFY(downloader.Start(QUrl(server.url("/files/quillon.deb")), target));
    QVERIFY(done.wait(30000));
    QCOMPARE(done.first().first().toInt(), int(PackageDownloader::Stored));
    QCOMPARE(downloader.HttpStatus(), 200);
    QCOMPARE(TestEnv::readFile(target), kPackage);
    QCOMPARE(filesIn(PackageCache::DirPath()), QStringList{QStringLiteral("quillon.deb")});
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toLongLong(), qint64(kPackage.size()));
}

void TestPackageDownload::failuresLeaveTheTargetAlone_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("otherCa");
    QTest::addColumn<int>("result");

    QTest::newRow("404") << FakeServer::bytes("not here", {}, 404) << false << int(PackageDownloader::HttpError);
    QTest::newRow("500") << FakeServer::bytes(kPackage, {}, 500) << false << int(PackageDownloader::HttpError);
    // The connection closes after part of the announced body.
    QTest::newRow("interrupted")
        << FakeServer::bytes(kPackage.left(100), {{"Content-Length", QString::number(kPackage.size())},
                                                  {"Connection", "close"}})
        << false << int(PackageDownloader::NoResponse);
    // Part of the body, then nothing: the stall bound ends it.
    QJsonObject stalled = FakeServer::bytes(kPackage);
    stalled.insert("stallAfterBytes", 100);
    QTest::newRow("stalls mid-body") << stalled << false << int(PackageDownloader::NoResponse);
    QTest::newRow("silent") << FakeServer::silence() << false << int(PackageDownloader::NoResponse);
    // More than any package, with no length to refuse it by in advance.
    QTest::newRow("too large, no length") << FakeServer::repeated("!<arch>\n", "x", 4 * kMaxBytes, "", false) << false
                                          << int(PackageDownloader::NoResponse);
    QTest::newRow("too large, announced") << FakeServer::repeated("!<arch>\n", "x", 4 * kMaxBytes, "") << false
                                          << int(PackageDownloader::NoResponse);
    QTest::newRow("untrusted certificate") << FakeServer::bytes(kPackage) << true << int(PackageDownloader::NoResponse);
}

void TestPackageDownload::failuresLeaveTheTargetAlone()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, otherCa);
    QFETCH(int, result);

    // One server per certificate for all rows; each row sets its reply.
    std::unique_ptr<FakeServer>& shared = otherCa ? m_otherCaServer : m_server;
    if (!shared)
        shared = std::make_unique<FakeServer>(QJsonObject{}, otherCa ? FakeServer::Cert::Other : FakeServer::Cert::Dev);
    FakeServer& server = *shared;
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.setScenario(QJsonObject{{"/files/quillon.deb", reply}}));
    const QString target = PackageCache::PathFor(QStringLiteral("quillon.deb"));
    QVERIFY(TestEnv::writeFile(target, "older package"));

    PackageDownloader downloader;
    // Short enough for a test; the programs keep the 60 s bound and the
    // size of the largest package.
    downloader.SetStallTimeoutMs(1500);
    downloader.SetMaxBytes(kMaxBytes);
    QSignalSpy done(&downloader, &PackageDownloader::finished);
    QVERIFY(downloader.Start(QUrl(server.url("/files/quillon.deb")), target));
    QVERIFY(done.wait(60000));
    QCOMPARE(done.first().first().toInt(), result);
    QVERIFY(!downloader.ErrorString().isEmpty());
    QCOMPARE(TestEnv::readFile(target), QByteArray("older package"));
    QCOMPARE(filesIn(PackageCache::DirPath()), QStringList{QStringLiteral("quillon.deb")});
}

void TestPackageDownload::refusesPlainHttp()
{
    FakeServer::Options plain;
    plain.plain = true;
    FakeServer server(QJsonObject{{"/files/quillon.deb", FakeServer::bytes(kPackage)}}, plain);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PackageDownloader downloader;
    QSignalSpy done(&downloader, &PackageDownloader::finished);
    const QString target = PackageCache::PathFor(QStringLiteral("quillon.deb"));
    QVERIFY(!downloader.Start(QUrl(server.url("/files/quillon.deb")), target));
    QVERIFY(!downloader.Start(QUrl(QStringLiteral("ftp://127.0.0.1/quillon.deb")), target));
    QVERIFY(!downloader.IsRunning());
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(done.count(), 0);
    QVERIFY(!QFileInfo::exists(target));
}

QTEST_GUILESS_MAIN(TestPackageDownload)
#include "tst_packagedownload.moc"
