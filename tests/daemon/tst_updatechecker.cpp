/*
 * Tests UpdateChecker by running single rounds against a shared FakeServer and then checking what
 * each round left behind: the request it sent, the task log, the saved version-info file, the
 * package directory and the recorded launches of a fake updater. A typical test serves a scenario,
 * builds a checker, points it at the fake updater and calls RunRound; the one test that calls
 * start() awaits its first round instead. The fake updater is a shell loop that waits for a marker
 * file under the test root, which lets tests hold it open to check that only one runs at a time.
 * cleanup restores the lowered wait and size caps and deletes the config directory after every
 * test, so no test sees another's files or calls.
 */
#include "atomicfile.h"
#include "config.h"
#include "forkedholder.h"
#include "launchtoken.h"
#include "replyreceiver.h"
#include "serverfixture.h"
#include "serverrequest.h"
#include "tasklog.h"
#include "testenv.h"
#include "updatechecker.h"
#include "utils.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QSettings>
#include <QtTest>

namespace {

// Route of the check request; scenarios key their replies by it and requests are filtered by it.
const QString kUpdate = QStringLiteral("/taskapi/v1/update");
const QString kUpdater = QStringLiteral("quillon-updater-fcitx");
// 14 prefix bytes plus 3000 'p' bytes, so 3014 bytes in all, which is long enough for the stalled
// reply to cut it after 10 bytes.
const QByteArray kPackage = QByteArray("package bytes ") + QByteArray(3000, 'p');

// Lower-case hex digest; the upper-case row of the mismatch test shows that a digest in another
// case is not accepted as equal.
QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// The date gate reads next_check_time/date from this file, and a successful round writes the
// new_version_info group into it.
QString InfoPath()
{
    return Config::GetSaveNewVersionInfoPath();
}

// A new QSettings is built on each call, so it reads the file as the checker last wrote it.
QVariant Info(const QString& key)
{
    return QSettings(InfoPath(), QSettings::IniFormat).value(key);
}

// The whole update task log, read again on each call; tests search it for expected lines.
QString Log()
{
    return QString::fromUtf8(TestEnv::readFile(TaskLog::FilePath(QString::fromLatin1(TaskLog::kUpdateTask))));
}

QStringList PackageFiles()
{
    // Hidden and system files are listed so leftovers such as ".partial" and temporary download
    // files count, while directories are left out, which is why the squatting pkg.deb folder does
    // not appear.
    return QDir(UpdateChecker::PackageDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QJsonObject Answer(const QJsonObject& result)
{
    // The code is the string "200"; the "numeric code" row shows a number 200 is rejected.
    return FakeServer::envelope(QStringLiteral("200"), result);
}

int UpdaterStarts()
{
    return TestEnv::fakeCalls(kUpdater).size();
}

} // namespace

// Test functions share one server, and each one serves its own scenario before building a checker.
class TestUpdateChecker : public QObject
{
    Q_OBJECT

private:
    FakeServer m_server;


    // A checker that starts the test's fake updater instead of the bin dir's.
    void UseFakeUpdater(UpdateChecker& checker)
    {
        // Without this the checker starts the updater from the bin directory, as
        // updaterComesFromTheBinDir shows.
        checker.SetUpdaterProgram(TestEnv::fakeBinDir() + QLatin1Char('/') + kUpdater);
    }

    // A new package at `path` on the fake server, named with `addrtype`.
    QJsonObject Offer(const QString& path, const QString& addrtype, const QString& md5)
    {
        // The path may carry a query; "server" and "cdn" are accepted address types, while "ftp"
        // fails parsing with result 4.
        return Answer(QJsonObject{{"update", "true"}, {"version", "2.0.0"}, {"addr", m_server.url(path)},
                                  {"addrtype", addrtype}, {"md5", md5}});
    }

private slots:
    void initTestCase()
    {
        // The script checks for the marker every 0.1 s at most 600 times, so a fake updater left
        // waiting exits by itself after about 60 seconds.
        TestEnv::requireIsolation();
        // The fake updater records its call, then stays until told to go.
        QVERIFY(TestEnv::installFakeProgram(
            kUpdater, QStringLiteral("i=0\nwhile [ ! -e \"$QUILLON_TEST_ROOT/updater-may-go\" ] && [ $i -lt 600 ]; do "
                                     "sleep 0.1; i=$((i+1)); done\n")));
    }

    void cleanup()
    {
        // Undoes the caps that checkFailures, stalledPackageDownloadEnds and
        // endlessOrEncodedPackageLeavesNothing lower, so they do not carry into later tests.
        ServerRequest::SetWaitCapForTesting(0);
        ReplyReceiver::SetSizeCapForTesting(0);
        // Removes whatever the round wrote under the config directory, so the next test starts
        // without an info file.
        QDir(TestEnv::configDir()).removeRecursively();
        TestEnv::clearFakeCalls();
    }

    void updaterComesFromTheBinDir()
    {
        UpdateChecker checker;
        QCOMPARE(checker.UpdaterProgram(), Utils::GetBinFilePath() + kUpdater);
    }

    void checkRequestIsExact()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Answer(QJsonObject{{"update", "false"}})}}));
        UpdateChecker checker;
        checker.RunRound();
        const QList<RecordedRequest> requests = m_server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path(), kUpdate);
        QSettings package(Config::GetUpdaterIniPath(), QSettings::IniFormat);
        // Compared as an ordered list of pairs, so the query must carry exactly these items in
        // exactly this order.
        const QList<QPair<QString, QString>> expected{
            {"version", package.value("package_info/version").toString()},
            {"os", package.value("package_info/os_type").toString()},
            {"cpu", TestEnv::debianArchitecture()},
            {"frame", "fcitx"},
            {"optype", "1"},
            {"reqver", "2"},
            {"clientid", ServerFixture::ClientId()},
            {"fromos", QString::number(Utils::GetOSTypeIndex())}};
        QCOMPARE(requests.first().queryItems(), expected);
        // An "update":"false" answer ends parsing with result 3, the same result as an answer with
        // no update key.
        QVERIFY(Log().contains(QStringLiteral("server don't have new veriosn")));
        QVERIFY(Log().contains(QStringLiteral("parser check request failed return:3")));
    }

    void dateGate_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("asks");
        // Empty when the row's log text is not checked.
        QTest::addColumn<QString>("logLine");
        const QDate today = QDate::currentDate();
        // Read with the other rows: the check is sent with no file, no date, an unreadable date,
        // today or a past day, and skipped for a day in the future.
        QTest::newRow("no file") << false << "" << true << "";
        QTest::newRow("no date") << true << "" << true << "tochek day is empty";
        QTest::newRow("today") << true << today.toString(Qt::ISODate) << true << "time interval is 0 days";
        QTest::newRow("yesterday") << true << today.addDays(-1).toString(Qt::ISODate) << true << "time interval is -1 days";
        QTest::newRow("tomorrow") << true << today.addDays(1).toString(Qt::ISODate) << false
                                  << "time interval is 1 days";
        QTest::newRow("in a week") << true << today.addDays(7).toString(Qt::ISODate) << false
                                   << "has canceled the update window isnot time to check";
        // "soon" is not a date, yet it is logged as a zero-day interval and the check goes ahead.
        QTest::newRow("not a date") << true << "soon" << true << "time interval is 0 days";
    }

    void dateGate()
    {
        QFETCH(bool, fileThere);
        QFETCH(QString, date);
        QFETCH(bool, asks);
        QFETCH(QString, logLine);
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Answer(QJsonObject{{"update", "false"}})}}));
        if (fileThere) {
            // Written first so the file holds a new_version_info group; the date, if any, is then
            // added through QSettings.
            QVERIFY(TestEnv::writeFile(InfoPath(), "[new_version_info]\nversion=1.9\n"));
            if (!date.isEmpty()) {
                QSettings info(InfoPath(), QSettings::IniFormat);
                info.setValue("next_check_time/date", date);
            }
        }
        UpdateChecker checker;
        checker.RunRound();
        QCOMPARE(m_server.requestCount(), asks ? 1 : 0);
        if (!logLine.isEmpty())
            QVERIFY2(Log().contains(logLine), qPrintable(Log()));
    }

    void answerThatNamesNoPackage_data()
    {
        // Each row pairs a bad answer with the parse result the log must report.
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("result");
        // A complete offer that the variants below change by one field each; its address is never
        // fetched, because parsing fails first.
        const QJsonObject full{{"update", "true"}, {"version", "2"}, {"addr", "https://127.0.0.1:1/p=x.deb"},
                               {"addrtype", "server"}, {"md5", "abc"}};
        QJsonObject noMd5 = full;
        noMd5.remove("md5");
        QJsonObject emptyVersion = full;
        emptyVersion.insert("version", "");
        QJsonObject otherType = full;
        otherType.insert("addrtype", "ftp");
        QTest::newRow("not JSON") << ServerFixture::Malformed() << 1;
        // Both a numeric code and a non-200 code give result 2, as does an envelope without a
        // result.
        QTest::newRow("numeric code") << FakeServer::json(QJsonObject{{"code", 200}, {"result", full}}) << 2;
        QTest::newRow("code 500") << FakeServer::envelope("500", full) << 2;
        QTest::newRow("no result") << FakeServer::envelope("200") << 2;
        QTest::newRow("no update key") << Answer(QJsonObject{{"version", "2"}}) << 3;
        QTest::newRow("no md5") << Answer(noMd5) << 4;
        QTest::newRow("empty version") << Answer(emptyVersion) << 4;
        QTest::newRow("unknown address type") << Answer(otherType) << 4;
    }

    void answerThatNamesNoPackage()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, result);
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, reply}}));
        UpdateChecker checker;
        UseFakeUpdater(checker);
        checker.RunRound();
        // A failed parse must not notify, write the info file, send a second request or start the
        // updater.
        QVERIFY2(Log().contains(QStringLiteral("parser check request failed return:%1").arg(result)), qPrintable(Log()));
        QVERIFY(!Log().contains(QStringLiteral("notify the candibar")));
        QVERIFY(!QFileInfo::exists(InfoPath()));
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(UpdaterStarts(), 0);
    }

    void checkFailures_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("logLine");
        // With the 1500 ms wait set below, a silent server ends in a timeout rather than holding
        // the test.
        QTest::newRow("silence") << FakeServer::silence() << "check package new version timeout";
        QTest::newRow("dropped") << ServerFixture::Dropped() << "check server version return error:2";
        QTest::newRow("404") << FakeServer::status(404) << "check server version return error:203";
    }

    void checkFailures()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, logLine);
        ServerRequest::SetWaitCapForTesting(1500);
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, reply}}));
        UpdateChecker checker;
        checker.RunRound();
        QVERIFY2(Log().contains(logLine), qPrintable(Log()));
        QVERIFY(!QFileInfo::exists(InfoPath()));
    }

    void newPackageIsVerifiedRecordedAndHandedToTheUpdater_data()
    {
        QTest::addColumn<QString>("addrtype");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        // For "server" the stored name comes from the file= value with directory parts dropped, so
        // "../x.deb" becomes "x.deb"; for "cdn" it is the last path segment.
        QTest::newRow("server") << "server" << "/pkg/get?id=1&file=pkg_2.0_arm64.deb" << "pkg_2.0_arm64.deb";
        QTest::newRow("cdn") << "cdn" << "/cdn/pkg_2.0_arm64.deb" << "pkg_2.0_arm64.deb";
        QTest::newRow("server, directories in the name") << "server" << "/pkg/get?file=../x.deb" << "x.deb";
    }

    void newPackageIsVerifiedRecordedAndHandedToTheUpdater()
    {
        QFETCH(QString, addrtype);
        QFETCH(QString, path);
        QFETCH(QString, stored);
        // Serving an empty scenario first starts the server, so the URL that Offer builds for the
        // next call names it.
        QVERIFY(ServerFixture::Serve(m_server, QJsonObject()));
        // "/pkg/get?id=1&file=pkg_2.0_arm64.deb" gives "/pkg/get"; a path without '?' makes
        // indexOf return -1, and left(-1) returns the whole string.
        const QString route = path.left(path.indexOf(QLatin1Char('?')));
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Offer(path, addrtype, Md5(kPackage))}, {route, FakeServer::bytes(kPackage)}}));
        // An older package and a hidden leftover go before the download.
        QVERIFY(TestEnv::writeFile(UpdateChecker::PackageDir() + "old_1.0.deb", "old"));
        QVERIFY(TestEnv::writeFile(UpdateChecker::PackageDir() + ".partial", "x"));
        // A past date lets the check go ahead; the round keeps it unchanged, as the comparison
        // below requires.
        QVERIFY(TestEnv::writeFile(InfoPath(), "[next_check_time]\ndate=2000-01-01\n"));

        UpdateChecker checker;
        UseFakeUpdater(checker);
        checker.RunRound();

        QCOMPARE(PackageFiles(), QStringList{stored});
        QCOMPARE(TestEnv::readFile(UpdateChecker::PackageDir() + stored), kPackage);
        QCOMPARE(Info("new_version_info/version").toString(), QStringLiteral("2.0.0"));
        // The address is stored percent-encoded from its local 8-bit form.
        QCOMPARE(Info("new_version_info/path").toString(),
                 QString::fromLatin1(m_server.url(path).toLocal8Bit().toPercentEncoding()));
        QCOMPARE(Info("new_version_info/os_type").toString(),
                 QSettings(Config::GetUpdaterIniPath(), QSettings::IniFormat).value("package_info/os_type").toString());
        QCOMPARE(Info("new_version_info/addr_type").toString(), addrtype);
        QCOMPARE(Info("new_version_info/md5").toString(), Md5(kPackage));
        QCOMPARE(Info("next_check_time/date").toString(), QStringLiteral("2000-01-01"));

        // The updater starts asynchronously, so the count is polled for up to 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(UpdaterStarts(), 1, 20000);
        QCOMPARE(TestEnv::fakeCalls(kUpdater).first().args,
                 (QStringList{QString::fromLatin1(quillon::kLaunchToken), "3", "1"}));
        // Still running, because the fake updater waits for the marker file.
        QVERIFY(checker.IsUpdaterRunning());
        QVERIFY(Log().contains(QStringLiteral("download package:%1 succeed").arg(stored)));
        QVERIFY(Log().contains(QStringLiteral("notify the candibar")));
    }

    void mismatchKeepsNothingAndStartsNothing_data()
    {
        QTest::addColumn<QString>("md5");
        QTest::newRow("other digest") << "0123456789abcdef0123456789abcdef";
        QTest::newRow("upper-case digest") << Md5(kPackage).toUpper();
    }

    void mismatchKeepsNothingAndStartsNothing()
    {
        QFETCH(QString, md5);
        QVERIFY(ServerFixture::Serve(m_server, QJsonObject()));
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Offer("/cdn/pkg.deb", "cdn", md5)}, {"/cdn/pkg.deb", FakeServer::bytes(kPackage)}}));
        QVERIFY(TestEnv::writeFile(UpdateChecker::PackageDir() + "old_1.0.deb", "old"));
        UpdateChecker checker;
        UseFakeUpdater(checker);
        checker.RunRound();
        // Both the older package and the rejected download are gone.
        QCOMPARE(PackageFiles(), QStringList());
        QVERIFY(!Info("new_version_info/md5").isValid());
        QVERIFY2(Log().contains(QStringLiteral("dwonload file md5 are different from server,localmd5:%1,servermd5:%2")
                                    .arg(Md5(kPackage), md5)),
                 qPrintable(Log()));
        QVERIFY(Log().contains(QStringLiteral("remove local package file")));
        // Gives a wrongly started updater time to record its call before zero is asserted.
        QTest::qWait(200);
        QCOMPARE(UpdaterStarts(), 0);
        QVERIFY(!checker.IsUpdaterRunning());
    }

    // The installation window or the updater downloads a package while the
    // daemon empties the cache for its own: their file stays and takes its
    // name once complete; what a killed download left goes.
    void emptyingKeepsALiveDownloadOfAnotherProgram()
    {
        QVERIFY(ServerFixture::Serve(m_server, QJsonObject()));
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Offer("/cdn/pkg.deb", "cdn", Md5(kPackage))}, {"/cdn/pkg.deb", FakeServer::bytes(kPackage)}}));
        // Named like the temporary file of a download that was killed; the round must delete it.
        QVERIFY(TestEnv::writeFile(UpdateChecker::PackageDir() + ".window.deb.Dead0123", "half a package"));
        QVERIFY(TestEnv::writeFile(InfoPath(), "[next_check_time]\ndate=2000-01-01\n"));
        std::unique_ptr<AtomicFile> download;
        // The first callable opens window.deb through AtomicFile, writes its 14 bytes and returns
        // the temporary file's name, or an empty array if that fails; the second commits the file.
        ForkedHolder window(
            [&] {
                download = std::make_unique<AtomicFile>(UpdateChecker::PackageDir() + "window.deb");
                if (!download->open() || download->device()->write("window package") != 14)
                    return QByteArray();
                return QFileInfo(QFile::decodeName(download->nativeTempPath())).fileName().toUtf8();
            },
            [&] { return download->commit(); });
        const QString live = QString::fromUtf8(window.report());
        QVERIFY(!live.isEmpty());

        UpdateChecker checker;
        UseFakeUpdater(checker);
        checker.RunRound();

        // During the round the live temporary file stays beside the daemon's pkg.deb while the
        // dead one is removed.
        QCOMPARE(PackageFiles(), (QStringList{live, QStringLiteral("pkg.deb")}));
        QVERIFY(window.finish());
        // After the commit the other program's file has its final name and its own content.
        QCOMPARE(PackageFiles(), (QStringList{QStringLiteral("pkg.deb"), QStringLiteral("window.deb")}));
        QCOMPARE(TestEnv::readFile(UpdateChecker::PackageDir() + "window.deb"), QByteArray("window package"));
    }

    void unusablePackageNameTouchesNothing()
    {
        // file=".." leaves no usable package name, so the round stops before downloading.
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Answer(QJsonObject{{"update", "true"}, {"version", "2"}, {"addr", "https://127.0.0.1:1/get?file=.."},
                                                    {"addrtype", "server"}, {"md5", "abc"}})}}));
        QVERIFY(TestEnv::writeFile(UpdateChecker::PackageDir() + "keep.deb", "keep"));
        UpdateChecker checker;
        UseFakeUpdater(checker);
        checker.RunRound();
        QVERIFY(Log().contains(QStringLiteral("create package file failed")));
        QCOMPARE(PackageFiles(), QStringList{"keep.deb"});
        QCOMPARE(m_server.requestCount(), 1);
    }

    void cachedPackageIsNotFetchedAgainAndOneUpdaterRunsAtATime()
    {
        QVERIFY(ServerFixture::Serve(m_server, QJsonObject()));
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Offer("/cdn/pkg.deb", "cdn", Md5(kPackage))}, {"/cdn/pkg.deb", FakeServer::bytes(kPackage)}}));
        // The cached file already has the offered digest, so the round must use it rather than
        // fetch it.
        QVERIFY(TestEnv::writeFile(UpdateChecker::PackageDir() + "pkg.deb", kPackage));
        // Without the marker the fake updater stays open for the second round.
        QFile::remove(TestEnv::root() + "/updater-may-go");
        UpdateChecker checker;
        UseFakeUpdater(checker);
        checker.RunRound();
        QCOMPARE(m_server.requests("/cdn/pkg.deb").size(), 0);
        QVERIFY(Log().contains(QStringLiteral("local exist package dont't need to download")));
        QCOMPARE(Info("new_version_info/md5").toString(), Md5(kPackage));
        QTRY_COMPARE_WITH_TIMEOUT(UpdaterStarts(), 1, 20000);

        // The updater's window is still open: the next cycle starts none.
        checker.RunRound();
        // The second round still sends the check, but it starts no updater while one runs.
        QCOMPARE(m_server.requests(kUpdate).size(), 2);
        QVERIFY(checker.IsUpdaterRunning());
        QTest::qWait(300);
        QCOMPARE(UpdaterStarts(), 1);

        // Once it has gone, the next cycle shows it again.
        QVERIFY(TestEnv::writeFile(TestEnv::root() + "/updater-may-go", ""));
        QTRY_VERIFY_WITH_TIMEOUT(!checker.IsUpdaterRunning(), 20000);
        checker.RunRound();
        QTRY_COMPARE_WITH_TIMEOUT(UpdaterStarts(), 2, 20000);
        // The marker lies under the test root, which cleanup does not clear, so it is removed here
        // to keep later fake updaters waiting.
        QFile::remove(TestEnv::root() + "/updater-may-go");
    }

    void stalledPackageDownloadEnds()
    {
        ServerRequest::SetWaitCapForTesting(1500);
        QVERIFY(ServerFixture::Serve(m_server, QJsonObject()));
        QJsonObject stalled = FakeServer::bytes(kPackage);
        // The reply stops after 10 of its 3014 bytes; with the 1500 ms wait the download ends and
        // logs status code 0.
        stalled.insert("stallAfterBytes", 10);
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Offer("/cdn/pkg.deb", "cdn", Md5(kPackage))}, {"/cdn/pkg.deb", stalled}}));
        UpdateChecker checker;
        UseFakeUpdater(checker);
        checker.RunRound();
        QVERIFY2(Log().contains(QStringLiteral("ondownload finished status not valid code:0")), qPrintable(Log()));
        QCOMPARE(PackageFiles(), QStringList());
        QCOMPARE(UpdaterStarts(), 0);
    }

    // A body without end, whatever its status, streams to disk until the
    // size limit (lowered here) cuts it off, and leaves nothing behind; so
    // does a gzip-encoded body sent although the request asked for none
    // (a few megabytes that would inflate to gigabytes).
    void endlessOrEncodedPackageLeavesNothing_data()
    {
        QTest::addColumn<QJsonObject>("package");
        QTest::newRow("endless 200") << FakeServer::endless("package bytes ");
        QTest::newRow("endless 404") << FakeServer::endless("package bytes ", 404);
        // 512 << 20 is 536870912 bytes once inflated.
        QTest::newRow("gzip, 512 MiB inflated") << FakeServer::gzipZeros(qint64(512) << 20);
    }

    void endlessOrEncodedPackageLeavesNothing()
    {
        QFETCH(QJsonObject, package);
        // 1 << 20 is a 1 MiB cap, far below what either endless reply or the inflated body would
        // reach.
        ReplyReceiver::SetSizeCapForTesting(1 << 20);
        QVERIFY(ServerFixture::Serve(m_server, QJsonObject()));
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Offer("/cdn/pkg.deb", "cdn", Md5(kPackage))},
                                                {"/cdn/pkg.deb", package}}));
        UpdateChecker checker;
        UseFakeUpdater(checker);
        checker.RunRound();
        QVERIFY2(Log().contains(QStringLiteral("ondownload finished status not valid code:0")), qPrintable(Log()));
        QCOMPARE(m_server.requests("/cdn/pkg.deb").size(), 1);
        // Both requests ask for the identity encoding, yet the gzip row is sent encoded anyway and
        // must still be cut off.
        QCOMPARE(m_server.requests("/cdn/pkg.deb").first().header("accept-encoding"), QString("identity"));
        QCOMPARE(m_server.requests(kUpdate).first().header("accept-encoding"), QString("identity"));
        QCOMPARE(PackageFiles(), QStringList());
        QVERIFY(!Info("new_version_info/md5").isValid());
        QCOMPARE(UpdaterStarts(), 0);
    }

    // A package whose digest is right but that cannot take its name (a
    // folder took it while the package arrived) is logged as what it is,
    // not as a digest that differs, and nothing of it stays.
    void matchedPackageThatCannotBePutInPlaceSaysWhy()
    {
        QVERIFY(ServerFixture::Serve(m_server, QJsonObject()));
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Offer("/cdn/pkg.deb", "cdn", Md5(kPackage))},
                                                {"/cdn/pkg.deb", FakeServer::dripped(FakeServer::bytes(kPackage), 100, 300)}}));
        UpdateChecker checker;
        UseFakeUpdater(checker);
        // The round waits for the package in an event loop of this thread.
        bool folderMade = false;
        QTimer squatter;
        // Polls every 20 ms; once the package request has arrived it creates pkg.deb/inside, so
        // pkg.deb becomes a directory and the finished download cannot take that name.
        connect(&squatter, &QTimer::timeout, this, [&] {
            if (!folderMade && m_server.requests("/cdn/pkg.deb").size() == 1)
                folderMade = TestEnv::writeFile(UpdateChecker::PackageDir() + "pkg.deb/inside", "x");
        });
        squatter.start(20);
        checker.RunRound();
        squatter.stop();
        QVERIFY(folderMade);
        QCOMPARE(m_server.requests("/cdn/pkg.deb").size(), 1);
        const QString log = Log();
        QVERIFY2(log.contains(QStringLiteral("download package:pkg.deb md5 matched but the file could not be put in place:")),
                 qPrintable(log));
        QVERIFY2(log.contains(UpdateChecker::PackageDir() + "pkg.deb"), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("md5 are different")), qPrintable(log));
        QCOMPARE(PackageFiles(), QStringList());
        // The squatting directory and its file are left as they were.
        QCOMPARE(QDir(UpdateChecker::PackageDir() + "pkg.deb").entryList(QDir::Files), QStringList{"inside"});
        QVERIFY(!Info("new_version_info/md5").isValid());
        QTest::qWait(200);
        QCOMPARE(UpdaterStarts(), 0);
    }

    void intervalIsReadOnceAtStart()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{kUpdate, Answer(QJsonObject{{"update", "false"}})}}));
        QVERIFY(TestEnv::writeConfigFile("config.ini", "[timer]\ntime_interval=7\n"));
        UpdateChecker checker;
        // start() runs rounds by itself; the first is awaited for up to 30 s before the config is
        // changed.
        checker.start();
        QTRY_COMPARE_WITH_TIMEOUT(checker.RoundsRun(), 1, 30000);
        QVERIFY(Log().contains(QStringLiteral("update task initialized time_interval:7")));
        QVERIFY(TestEnv::writeConfigFile("config.ini", "[timer]\ntime_interval=9\n"));
        // Still 7 after the file now says 9, because the interval was read only once, at start.
        QCOMPARE(checker.IntervalMinutes(), 7);
        // Stops the checker's rounds and waits for them to end before the checker is destroyed.
        checker.StopAndWait();
    }
};

QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
