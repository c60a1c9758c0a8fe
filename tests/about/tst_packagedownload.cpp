// The package download against the fake server: a whole body replaces the
// target, also one many times the read buffer; a refused, interrupted,
// stalled, endless or untrusted download leaves the target as it was and no
// partial file behind; only https is fetched.
#include "fakeserver.h"
#include "forkedholder.h"
#include "packagecache.h"
#include "packagedownloader.h"
#include "testenv.h"

#include <QCryptographicHash>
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
    void bodiesBeyondTheReadBufferArriveWhole_data();
    void bodiesBeyondTheReadBufferArriveWhole();
    void failuresLeaveTheTargetAlone_data();
    void failuresLeaveTheTargetAlone();
    void refusesPlainHttp();
    void refusesATargetItCannotWrite();
    void emptyingTheCacheKeepsALiveDownload();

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
    QCOMPARE(int(downloader.LastResult()), int(PackageDownloader::Stored));
    QCOMPARE(downloader.HttpStatus(), 200);
    QCOMPARE(TestEnv::readFile(target), kPackage);
    QCOMPARE(filesIn(PackageCache::DirPath()), QStringList{QStringLiteral("quillon.deb")});
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toLongLong(), qint64(kPackage.size()));
}

// The reply buffers a bounded part of the body only: every piece must still
// reach the file (or, for an error answer, the digest), the last ones too.
void TestPackageDownload::bodiesBeyondTheReadBufferArriveWhole_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("result");
    QTest::newRow("200") << 200 << true << int(PackageDownloader::Stored);
    QTest::newRow("200, no length") << 200 << false << int(PackageDownloader::Stored);
    QTest::newRow("404") << 404 << true << int(PackageDownloader::HttpError);
}

void TestPackageDownload::bodiesBeyondTheReadBufferArriveWhole()
{
    QFETCH(int, status);
    QFETCH(bool, announced);
    QFETCH(int, result);
    const QByteArray fill("0123456789abcdef");
    const int count = 6 * 1024 * 1024 / fill.size();   // six read buffers
    const QByteArray body = "!<arch>\n" + fill.repeated(count) + "end";
    QJsonObject reply = FakeServer::repeated("!<arch>\n", QString::fromLatin1(fill), count, "end", announced);
    reply.insert("status", status);
    FakeServer server(QJsonObject{{"/files/quillon.deb", reply}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString target = PackageCache::PathFor(QStringLiteral("quillon.deb"));

    PackageDownloader downloader;
    QSignalSpy done(&downloader, &PackageDownloader::finished);
    QVERIFY(downloader.Start(QUrl(server.url("/files/quillon.deb")), target));
    QVERIFY(done.wait(60000));
    QCOMPARE(int(downloader.LastResult()), result);
    QCOMPARE(downloader.BodyMd5(), QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()));
    if (result == PackageDownloader::Stored) {
        QCOMPARE(QFileInfo(target).size(), qint64(body.size()));
        QVERIFY(TestEnv::readFile(target) == body);
    }
    QCOMPARE(filesIn(PackageCache::DirPath()),
             result == PackageDownloader::Stored ? QStringList{QStringLiteral("quillon.deb")} : QStringList());
}

void TestPackageDownload::failuresLeaveTheTargetAlone_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("otherCa");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("cutAtLimit");   // ended by the size limit, not by the peer

    QTest::newRow("404") << FakeServer::bytes("not here", {}, 404) << false << int(PackageDownloader::HttpError) << false;
    QTest::newRow("500") << FakeServer::bytes(kPackage, {}, 500) << false << int(PackageDownloader::HttpError) << false;
    // The connection closes after part of the announced body.
    QTest::newRow("interrupted")
        << FakeServer::bytes(kPackage.left(100), {{"Content-Length", QString::number(kPackage.size())},
                                                  {"Connection", "close"}})
        << false << int(PackageDownloader::NoResponse) << false;
    // Part of the body, then nothing: the stall bound ends it.
    QJsonObject stalled = FakeServer::bytes(kPackage);
    stalled.insert("stallAfterBytes", 100);
    QTest::newRow("stalls mid-body") << stalled << false << int(PackageDownloader::NoResponse) << false;
    QTest::newRow("silent") << FakeServer::silence() << false << int(PackageDownloader::NoResponse) << false;
    // More than any package, with no length to refuse it by in advance.
    QTest::newRow("too large, no length") << FakeServer::repeated("!<arch>\n", "x", 4 * kMaxBytes, "", false) << false
                                          << int(PackageDownloader::NoResponse) << true;
    QTest::newRow("too large, announced") << FakeServer::repeated("!<arch>\n", "x", 4 * kMaxBytes, "") << false
                                          << int(PackageDownloader::NoResponse) << true;
    // A body that never ends, under either status, is cut off at the limit.
    QTest::newRow("endless, 200") << FakeServer::endless("!<arch>\n") << false << int(PackageDownloader::NoResponse) << true;
    QTest::newRow("endless, 404") << FakeServer::endless("<html>", 404) << false << int(PackageDownloader::NoResponse) << true;
    // Encoded although the request asked for none: a small body that would
    // inflate far beyond the limit is refused before it is read.
    QTest::newRow("gzip, far beyond the limit inflated")
        << FakeServer::gzipZeros(512 * kMaxBytes) << false << int(PackageDownloader::NoResponse) << false;
    QTest::newRow("untrusted certificate") << FakeServer::bytes(kPackage) << true << int(PackageDownloader::NoResponse) << false;
}

void TestPackageDownload::failuresLeaveTheTargetAlone()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, otherCa);
    QFETCH(int, result);
    QFETCH(bool, cutAtLimit);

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
    QCOMPARE(int(downloader.LastResult()), result);
    QVERIFY(!downloader.ErrorString().isEmpty());
    QCOMPARE(downloader.ErrorString().startsWith(QLatin1String("more than")), cutAtLimit);
    QCOMPARE(TestEnv::readFile(target), QByteArray("older package"));
    QCOMPARE(filesIn(PackageCache::DirPath()), QStringList{QStringLiteral("quillon.deb")});
    if (server.requestCount() > 0)
        QCOMPARE(server.requests().last().header("accept-encoding"), QString("identity"));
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

void TestPackageDownload::refusesATargetItCannotWrite()
{
    FakeServer server(QJsonObject{{"/files/quillon.deb", FakeServer::bytes(kPackage)}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PackageDownloader downloader;
    QSignalSpy done(&downloader, &PackageDownloader::finished);
    // Nothing is fetched that could not be kept.
    const QString target = PackageCache::DirPath() + QStringLiteral("missing/quillon.deb");
    QVERIFY(!downloader.Start(QUrl(server.url("/files/quillon.deb")), target));
    QVERIFY(!downloader.ErrorString().isEmpty());
    QVERIFY(!downloader.IsRunning());
    QTest::qWait(200);
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(done.count(), 0);
}

// Another program empties the cache (the installation window after a
// package that does not match, the updater's silent check) while this one
// downloads: its file stays and takes the package's name when the body is
// complete; what a killed download left goes, as do older packages.
void TestPackageDownload::emptyingTheCacheKeepsALiveDownload()
{
    FakeServer server(QJsonObject{{"/files/quillon.deb", FakeServer::dripped(FakeServer::bytes(kPackage), 20, 2048)}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QString target = PackageCache::PathFor(QStringLiteral("quillon.deb"));
    QVERIFY(TestEnv::writeFile(PackageCache::PathFor(QStringLiteral("older.deb")), "older package"));
    QVERIFY(TestEnv::writeFile(PackageCache::PathFor(QStringLiteral(".quillon.deb.Dead0123")), "half a package"));

    PackageDownloader downloader;
    QSignalSpy done(&downloader, &PackageDownloader::finished);
    QVERIFY(downloader.Start(QUrl(server.url("/files/quillon.deb")), target));
    // Under way: its file is made when it starts and renamed once the body
    // is complete.
    QCOMPARE(filesIn(PackageCache::DirPath()).size(), 3);
    ForkedHolder otherProgram([] { return PackageCache::RemoveFiles().join(',').toUtf8(); });
    QStringList removed = QString::fromUtf8(otherProgram.report()).split(',');
    QVERIFY(otherProgram.finish());
    removed.sort();
    QCOMPARE(removed, (QStringList{QStringLiteral(".quillon.deb.Dead0123"), QStringLiteral("older.deb")}));

    QVERIFY(done.wait(30000));
    QCOMPARE(int(downloader.LastResult()), int(PackageDownloader::Stored));
    QCOMPARE(TestEnv::readFile(target), kPackage);
    QCOMPARE(filesIn(PackageCache::DirPath()), QStringList{QStringLiteral("quillon.deb")});
}

QTEST_GUILESS_MAIN(TestPackageDownload)
#include "tst_packagedownload.moc"
