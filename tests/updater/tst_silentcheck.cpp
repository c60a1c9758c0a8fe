// The silent update check in this process against the fake server: the
// request it makes, the status each answer gives as an observer on the
// session bus sees it, what is written to "new_version_info.ini", and where
// a package is stored (and when it is not).
#include "checkupdateorvik.h"
#include "fakeserver.h"
#include "msgtodaemon.h"
#include "notafile.h"
#include "packagecache.h"
#include "packagedownloader.h"
#include "replyreceiver.h"
#include "statusobserver.h"
#include "testenv.h"
#include "workdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

// Each repeat is 8 + 20 = 28 bytes, so the body is 28 × 200 = 5600 bytes; that stays well under
// the 1 MiB cap that packageNotStored sets, so the cap only cuts off the endless and gzip bodies.
const QByteArray kPackage = QByteArray("!<arch>\ndebian-binary   2.0\n").repeated(200);
// The longest any wait on a download may take, in milliseconds, which is one minute.
const int kWait = 60000;

QString infoPath()
{
    // No separator is added here, so the result is only a path inside configDir when configDir
    // ends in one.
    return TestEnv::configDir() + QStringLiteral("new_version_info.ini");
}

QJsonObject newVersion(const QString& addr, const QString& update = QStringLiteral("true"))
{
    // The code is the text "200" and `update` is text as well; passing "yes" instead of the
    // default "true" lets a row show that any text other than "false" counts as a new version.
    return FakeServer::envelope("200", QJsonObject{{"update", update}, {"version", "1.1.0"}, {"addr", addr}});
}

// Every file below `dir`, hidden ones too.
QStringList filesBelow(const QString& dir)
{
    // QDir::System also lists FIFOs and sockets, and recursion reaches nested folders; folders
    // themselves are never listed, so an empty tree or a missing folder compares equal to an empty
    // list.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

// The server and the observer are made once for the whole case, while init() resets the files,
// folders and records they touch before every test function.
class TestSilentCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requestAddress_data();
    void requestAddress();
    void noInstalledVersion_data();
    void noInstalledVersion();
    void checkReplies_data();
    void checkReplies();
    void newVersionIsRecordedAndStored_data();
    void newVersionIsRecordedAndStored();
    void newerCheckReplacesThePackage();
    void packageNotStored_data();
    void packageNotStored();

private:
    // Runs one check and returns the statuses the observer saw, the
    // download's included when `waitForDownload`.
    QStringList runCheck(CheckUpdateOrvik& check, const QByteArray& imFrame = "1", bool waitForDownload = false);
    void writeUpdaterIni(const QByteArray& content);

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<StatusObserver> m_observer;
    QString m_updaterIni;
};

void TestSilentCheck::initTestCase()
{
    TestEnv::requireIsolation();
    // The server starts with no routes; each test installs its own with setScenario, against the
    // same server and port.
    m_server = std::make_unique<FakeServer>(QJsonObject{});
    // A failure here aborts every test, because nothing below can work without the server.
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    QVERIFY(m_server->writeServerIni());
    m_observer = std::make_unique<StatusObserver>();
    QVERIFY(m_observer->isConnected());
    m_updaterIni = TestEnv::root() + QStringLiteral("/updater.ini");
}

void TestSilentCheck::init()
{
    // These three values are the ones requestAddress expects in its query, as
    // version=3.6.1&os=uos&cpu=arm64, so changing them means changing every expected query.
    writeUpdaterIni("[package_info]\nversion=3.6.1\ncpu_type=arm64\nos_type=uos\n");
    // The record and both folders go, so each test's filesBelow and exists checks start from
    // nothing; removeRecursively on a missing folder does no harm.
    QFile::remove(infoPath());
    QDir(WorkDir::defaultPath()).removeRecursively();
    QDir(PackageCache::DirPath()).removeRecursively();
    // Request counts and observed statuses start at zero for every test.
    m_server->clearRequests();
    m_observer->clear();
}

void TestSilentCheck::writeUpdaterIni(const QByteArray& content)
{
    // On failure QVERIFY returns only from this helper; the calling test records the failure but
    // goes on.
    QVERIFY(TestEnv::writeFile(m_updaterIni, content));
}

QStringList TestSilentCheck::runCheck(CheckUpdateOrvik& check, const QByteArray& imFrame, bool waitForDownload)
{
    check.SetUpdaterIniPath(m_updaterIni);
    // The spy is made before CheckUpdate, so it catches a status emitted during the call itself.
    QSignalSpy sent(&check, &CheckUpdateOrvik::statusSent);
    check.CheckUpdate(imFrame);
    // The wait happens only when a download is already running after CheckUpdate returns; with no
    // download there is nothing to wait for.
    if (waitForDownload && check.Downloader()->IsRunning())
        [&] { QVERIFY(QTest::qWaitFor([&] { return !check.Downloader()->IsRunning(); }, kWait)); }();
    // takeUntil collects statuses up to this marker, so every status the check sent before it is
    // among those returned.
    MsgToDaemon::SendMsgToDaemon(QStringLiteral("end"));
    bool ok = false;
    const QStringList seen = m_observer->takeUntil(QStringLiteral("end"), &ok);
    [&] { QVERIFY2(ok, "the marker never came back over the bus"); }();
    QStringList emitted;
    for (const QList<QVariant>& args : sent)
        emitted << args.first().toString();
    // The bus must show exactly what was emitted, in the same order and with nothing extra; the
    // bus side is returned.
    [&] { QCOMPARE(seen, emitted); }();
    return seen;
}

void TestSilentCheck::requestAddress_data()
{
    // Only "1" selects fcitx; "2" and any other value both give ibus. The query is compared as raw
    // text, so the order of its parameters matters too.
    QTest::addColumn<QByteArray>("imFrame");
    QTest::addColumn<QString>("query");
    QTest::newRow("fcitx") << QByteArray("1") << "version=3.6.1&os=uos&cpu=arm64&frame=fcitx";
    QTest::newRow("ibus") << QByteArray("2") << "version=3.6.1&os=uos&cpu=arm64&frame=ibus";
    QTest::newRow("anything else") << QByteArray("x") << "version=3.6.1&os=uos&cpu=arm64&frame=ibus";
}

void TestSilentCheck::requestAddress()
{
    QFETCH(QByteArray, imFrame);
    QFETCH(QString, query);
    QVERIFY(m_server->setScenario({{"/api/v1/update", FakeServer::envelope("200", QJsonObject{{"update", "false"}})}}));
    CheckUpdateOrvik check;
    QCOMPARE(runCheck(check, imFrame), QStringList{"1"});
    const QList<RecordedRequest> requests = m_server->requests();
    // Exactly one request means no retry and no package request.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method(), QStringLiteral("GET"));
    QCOMPARE(requests.first().path(), QStringLiteral("/api/v1/update"));
    QCOMPARE(requests.first().rawQuery(), query);
    // Up to date: nothing recorded.
    QVERIFY(!QFileInfo::exists(infoPath()));
}

void TestSilentCheck::noInstalledVersion_data()
{
    // A null array means the file is deleted and nothing is written; an empty but non-null array
    // would write an empty file instead.
    QTest::addColumn<QByteArray>("updaterIni");
    // What stands in the file's place instead (notafile::Make), if anything.
    QTest::addColumn<QString>("standing");
    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("version 0") << QByteArray("[package_info]\nversion=0\nos_type=uos\n") << QString();
    QTest::newRow("no version key") << QByteArray("[package_info]\nos_type=uos\n") << QString();
    // Read at once as missing, never waited on.
    for (const char* kind : {"FIFO", "socket", "device", "folder"})
        QTest::addRow("a %s", kind) << QByteArray() << QString::fromLatin1(kind);
}

void TestSilentCheck::noInstalledVersion()
{
    QFETCH(QByteArray, updaterIni);
    QFETCH(QString, standing);
    // init() wrote the file just before, so removing it must succeed.
    if (updaterIni.isNull())
        QVERIFY(QFile::remove(m_updaterIni));
    else
        writeUpdaterIni(updaterIni);
    if (!standing.isEmpty())
        QVERIFY(notafile::Make(m_updaterIni, standing));
    // The guard runs even when a check fails, so the next init can write a plain file at this path
    // again, whatever kind of thing stood there.
    const auto clear = qScopeGuard([&] {
        QFile::remove(m_updaterIni);
        QDir(m_updaterIni).removeRecursively();
    });
    CheckUpdateOrvik check;
    QCOMPARE(runCheck(check), QStringList{"2"});
    // Without an installed version the check sends status "2" and makes no request at all.
    QCOMPARE(m_server->requestCount(), 0);
    if (!standing.isEmpty())
        QCOMPARE(notafile::What(m_updaterIni), standing);
}

void TestSilentCheck::checkReplies_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QStringList>("statuses");

    // Rows ending in "2" report a failure; rows with an empty list expect the check to send no
    // status at all.
    const QJsonObject upToDate{{"update", "false"}};
    QTest::newRow("up to date") << FakeServer::envelope("200", upToDate) << QStringList{"1"};
    QTest::newRow("code is a number")
        << FakeServer::json(QJsonObject{{"code", 200}, {"message", "ok"}, {"result", upToDate}}) << QStringList{"2"};
    QTest::newRow("no code") << FakeServer::json(QJsonObject{{"message", "ok"}, {"result", upToDate}})
                             << QStringList{"2"};
    QTest::newRow("not json") << FakeServer::text("<html>busy</html>") << QStringList{"2"};
    QTest::newRow("code 500: nothing") << FakeServer::envelope("500", upToDate) << QStringList{};
    QTest::newRow("no result: nothing") << FakeServer::envelope("200") << QStringList{};
    QTest::newRow("update not a text: nothing")
        << FakeServer::envelope("200", QJsonObject{{"update", false}}) << QStringList{};
    QTest::newRow("new version without addr: nothing")
        << FakeServer::envelope("200", QJsonObject{{"update", "true"}, {"version", "1.1.0"}}) << QStringList{};
    QTest::newRow("404") << FakeServer::status(404) << QStringList{"2"};
    // The added "status" key sets the HTTP status to 500, while the body alone would say the
    // program is up to date; the expected "2" shows the status decides.
    QJsonObject failedWithBody = FakeServer::envelope("200", upToDate);
    failedWithBody.insert("status", 500);
    QTest::newRow("500 with an up-to-date body") << failedWithBody << QStringList{"2"};
    QTest::newRow("silence") << FakeServer::silence() << QStringList{"2"};
    // A NUL would cut the text short: the whole answer is refused.
    const QString nul(QChar(0));
    QTest::newRow("NUL in the package address")
        << FakeServer::envelope("200", QJsonObject{{"update", "true"}, {"version", "1.1.0"},
                                                   {"addr", "https://127.0.0.1:1/pkg?f=a" + nul + "b.deb"}})
        << QStringList{"2"};
    QTest::newRow("NUL in the version")
        << FakeServer::envelope("200", QJsonObject{{"update", "true"}, {"version", "1.1" + nul + ".0"},
                                                   {"addr", "https://127.0.0.1:1/pkg?f=a.deb"}})
        << QStringList{"2"};
    QTest::newRow("NUL in the message") << FakeServer::envelope("200", upToDate, "o" + nul + "k") << QStringList{"2"};
}

void TestSilentCheck::checkReplies()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QStringList, statuses);
    QVERIFY(m_server->setScenario({{"/api/v1/update", reply}}));
    CheckUpdateOrvik check;
    QCOMPARE(runCheck(check), statuses);
    // One request and no more, even after an error or silence, so nothing is retried.
    QCOMPARE(m_server->requests("/api/v1/update").size(), 1);
    QVERIFY(!QFileInfo::exists(infoPath()));
    // None of these replies may start a download, even the one that names a new version without an
    // address.
    QVERIFY(!check.Downloader()->IsRunning());
}

void TestSilentCheck::newVersionIsRecordedAndStored_data()
{
    QTest::addColumn<QString>("update");
    // A null QString means no addr_type line is written at all, which differs from an empty value.
    QTest::addColumn<QString>("addrType");   // what the daemon recorded; null for nothing
    QTest::addColumn<QString>("name");       // the package's name in the cache
    // The address type is the daemon's and stays; the package is named by
    // it as the daemon and the window name it.
    QTest::newRow("recorded cdn") << "true" << "cdn" << "pkg?id=7&file=quillon_1.1.0.deb";
    QTest::newRow("recorded server, any text but false") << "yes" << "server" << "quillon_1.1.0.deb";
    QTest::newRow("nothing recorded") << "true" << QString() << "quillon_1.1.0.deb";
}

void TestSilentCheck::newVersionIsRecordedAndStored()
{
    QFETCH(QString, update);
    QFETCH(QString, addrType);
    QFETCH(QString, name);
    // What the daemon and the tip wrote earlier, for an older package.
    QByteArray record("[new_version_info]\nversion=1.0.9\npath=old\nos_type=uos\n");
    if (!addrType.isNull())
        record += "addr_type=" + addrType.toUtf8() + "\n";
    record += "md5=0123456789abcdef0123456789abcdef\n[next_check_time]\ndate=2024-01-01\n";
    QVERIFY(TestEnv::writeFile(infoPath(), record));
    const QString addr = m_server->url(QStringLiteral("/pkg?id=7&file=quillon_1.1.0.deb"));
    QVERIFY(m_server->setScenario({{"/api/v1/update", newVersion(addr, update)}, {"/pkg", FakeServer::bytes(kPackage)}}));

    CheckUpdateOrvik check;
    // "3" comes only once the download has ended, so the wait for the downloader is turned on.
    QCOMPARE(runCheck(check, "1", true), QStringList{"3"});
    QCOMPARE(m_server->requests("/pkg").size(), 1);
    QCOMPARE(m_server->requests("/pkg").first().query("file"), QStringLiteral("quillon_1.1.0.deb"));

    QSettings info(infoPath(), QSettings::IniFormat);
    QCOMPARE(info.value("new_version_info/version").toString(), QStringLiteral("1.1.0"));
    // Every reserved character is encoded, so "/pkg?id=7" is stored as "%2Fpkg%3Fid%3D7" inside
    // the path value.
    QCOMPARE(info.value("new_version_info/path").toString(), QString::fromLatin1(QUrl::toPercentEncoding(addr)));
    QCOMPARE(info.value("new_version_info/os_type").toString(), QStringLiteral("uos"));
    QCOMPARE(info.value("next_check_time/date").toString(), QStringLiteral("2024-01-01"));
    QCOMPARE(info.value("new_version_info/addr_type").toString(), addrType);
    // value() gives an empty string both for a missing key and for an empty one, so contains() is
    // what tells a kept addr_type from one that was never written.
    QCOMPARE(info.contains("new_version_info/addr_type"), !addrType.isNull());
    // The daemon's digest was for another package; the digest now is that
    // of the stored package.
    QCOMPARE(info.value("new_version_info/md5").toString(), PackageCache::FileMd5(check.StoredPackagePath()));

    // Stored in the package cache, and nothing in the work directory.
    QCOMPARE(check.StoredPackagePath(), PackageCache::DirPath() + name);
    QCOMPARE(TestEnv::readFile(check.StoredPackagePath()), kPackage);
    // One file only: no partial copy and no older package is left beside it.
    QCOMPARE(filesBelow(PackageCache::DirPath()), QStringList{check.StoredPackagePath()});
    QCOMPARE(filesBelow(WorkDir::defaultPath()), QStringList());
}

void TestSilentCheck::newerCheckReplacesThePackage()
{
    // What an earlier check stored, and a half-written one of a run that died.
    QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral("quillon_1.0.9.deb"), "older package"));
    // The dot name is hidden, and filesBelow would still list it, so the check below fails if it
    // is not cleared away.
    QVERIFY(TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral(".quillon_1.0.9.deb.Ab3dEf9h"), "older"));
    // The 5 extra bytes give a different MD5, so the second round can tell whether the stored
    // digest was refreshed.
    const QByteArray newer = kPackage + "newer";
    // Both rounds store under the same name; the second must overwrite the first round's package
    // rather than add another file.
    for (const QByteArray& package : {kPackage, newer}) {
        const QString addr = m_server->url(QStringLiteral("/pkg?file=quillon_1.1.0.deb"));
        QVERIFY(m_server->setScenario({{"/api/v1/update", newVersion(addr)}, {"/pkg", FakeServer::bytes(package)}}));
        CheckUpdateOrvik check;
        QCOMPARE(runCheck(check, "1", true), QStringList{"3"});
        // One package, the newest, under its one name, with its digest.
        QCOMPARE(filesBelow(PackageCache::DirPath()), QStringList{check.StoredPackagePath()});
        QCOMPARE(TestEnv::readFile(check.StoredPackagePath()), package);
        // The digest is computed here from the bytes that were served, independently of
        // PackageCache::FileMd5.
        QCOMPARE(QSettings(infoPath(), QSettings::IniFormat).value("new_version_info/md5").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex()));
    }
}

void TestSilentCheck::packageNotStored_data()
{
    QTest::addColumn<QString>("addr");
    // The number of requests other than the update check that reach the fake server; 0 when the
    // address is rejected or points elsewhere.
    QTest::addColumn<int>("downloads");
    QTest::newRow("404 with a body") << "/missing?file=quillon_1.1.0.deb" << 1;
    // Bodies without end, cut off at the size limit (lowered below).
    QTest::newRow("endless") << "/endless?file=quillon_1.1.0.deb" << 1;
    QTest::newRow("endless 404") << "/endless404?file=quillon_1.1.0.deb" << 1;
    // Encoded although the request asked for none; inflated it would be
    // far beyond the limit.
    QTest::newRow("gzip") << "/gzip?file=quillon_1.1.0.deb" << 1;
    QTest::newRow("refused connection") << "https://127.0.0.1:1/pkg?file=quillon_1.1.0.deb" << 0;
    QTest::newRow("plain http") << "http://127.0.0.1:%1/pkg?file=quillon_1.1.0.deb" << 0;
    QTest::newRow("no file name") << "/pkg?file=.." << 0;
}

void TestSilentCheck::packageNotStored()
{
    QFETCH(QString, addr);
    QFETCH(int, downloads);
    // A leading '/' marks a route on the fake server, "%1" takes the fake server's port, and any
    // other address is used as written.
    if (addr.startsWith('/'))
        addr = m_server->url(addr);
    else if (addr.contains("%1"))
        addr = addr.arg(m_server->port());
    QVERIFY(m_server->setScenario({{"/api/v1/update", newVersion(addr)},
                                   {"/pkg", FakeServer::bytes(kPackage)},
                                   {"/missing", FakeServer::text("no such package", 404)},
                                   {"/endless", FakeServer::endless("!<arch>\n")},
                                   {"/endless404", FakeServer::endless("<html>", 404)},
                                   {"/gzip", FakeServer::gzipZeros(qint64(512) << 20)}}));
    // 1 << 20 is 1048576 bytes; the gzip route sends 512 << 20 = 536870912 bytes of zeros once
    // inflated.
    ReplyReceiver::SetSizeCapForTesting(1 << 20);
    CheckUpdateOrvik check;
    const QStringList statuses = runCheck(check, "1", true);
    // The cap is restored before any comparison that could return early, and runCheck never
    // returns early, so later tests always see the normal limit.
    ReplyReceiver::SetSizeCapForTesting(0);
    QCOMPARE(statuses, QStringList{"2"});
    // Subtracting the update requests leaves only the package downloads.
    QCOMPARE(m_server->requestCount() - m_server->requests("/api/v1/update").size(), downloads);
    // The check and the package both ask for the body as it is.
    for (const RecordedRequest& request : m_server->requests())
        QCOMPARE(request.header("accept-encoding"), QString("identity"));
    // An empty stored path means no package was kept for a later install.
    QVERIFY(check.StoredPackagePath().isEmpty());
    // Nothing left anywhere: no package, no part of one.
    QCOMPARE(filesBelow(WorkDir::defaultPath()), QStringList());
    QCOMPARE(filesBelow(PackageCache::DirPath()), QStringList());
    // The address itself is recorded all the same.
    QCOMPARE(QSettings(infoPath(), QSettings::IniFormat).value("new_version_info/version").toString(),
             QStringLiteral("1.1.0"));
}

// The application object supplies the event loop that the network replies, the bus signals, the
// spy and qWaitFor all depend on.
QTEST_MAIN(TestSilentCheck)
#include "tst_silentcheck.moc"
