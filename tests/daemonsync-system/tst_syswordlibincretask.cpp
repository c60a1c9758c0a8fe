// The system word-library increment task against the fake server and the real
// merge tool: both block roads and the full download end byte-identical to
// the expected library; every injected fault leaves the user's sys.uwl (and
// its backup) byte-identical and announces nothing; a kill at any step of the
// replacement leaves the old or the new library, whole.

#include "leftoversweep.h"
#include "messagecapture.h"
#include "notafile.h"
#include "programrun.h"
#include "serverini.h"
#include "serverrequest.h"
#include "takenworkfolder.h"
#include "sysfixture.h"
#include "syswordlibincretask.h"
#include "fakeserver.h"
#include "config.h"
#include "librarylock.h"
#include "testenv.h"
#include "utils.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <sys/resource.h>
#include <csignal>

using namespace SysFixture;

namespace {

// Drives SysWordlibIncreTask one round at a time against a FakeServer whose routes come from a
// scenario object, then checks sys.uwl, sys.uwl.bak, the captured engine notices, the update log
// and the requests the server recorded. initTestCase builds one chain of libraries (a base, three
// blocks and the library after each merge) and a separate whole library; init writes the base and
// an old backup before each row, and cleanup checks that the round removed its run directories.
// Each test calls StartServer before setScenario, and any step hook set on the task is cleared
// again once its round has run.
const char kIncrement[] = "/taskapi/v1/dict/mainincrement";
// Route that answers the blockList query with one zip of all the requested blocks; the CDN road
// never asks for it.
const char kBlocks[] = "/taskapi/v1/dict/downloadmainincrement";
const char kFullQuery[] = "/taskapi/v1/dict/main";
// Written as sys.uwl.bak before each row, so a backup still equal to it shows that no replacement
// moved the old library into the backup's place.
const QByteArray kOldBackup("an older backup, kept until a new one exists");

// Block numbers as the server lists them (not in order) and their files.
const int kNumbers[] = {7, 5, 6};

// For example, 6 gives "b6.uwl"; the same name is used for the reply's fileName, the zip entry and
// the CDN path, so all three always match.
QString BlockName(int number)
{
    return QStringLiteral("b%1.uwl").arg(number);
}

// Reply to the full-library query that offers nothing, so a round that falls back to that query
// ends without a download.
QJsonObject NoFullUpdate()
{
    return FakeServer::json(QJsonObject{{"code", "200"}, {"result", QJsonObject{{"update", "false"}}}});
}

// Restores the soft file-size limit when a row ends, also a failing one.
struct FileSizeLimit {
    // Limits as read at construction; set() changes only the soft limit and keeps this hard limit,
    // and the destructor puts both back when the scope ends.
    rlimit saved{};
    FileSizeLimit() { getrlimit(RLIMIT_FSIZE, &saved); }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
    void set(rlim_t bytes) const
    {
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
};

} // namespace

// QtTest runs initTestCase once, then init, the slot (once per _data row) and cleanup around every
// test.
class TstSysWordlibIncre : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serverBlocksMergedInOrder();
    void cdnBlocksMergedInOrder();
    void fullDownloadReplacesLibrary();
    void fullDownloadLeavesLibraryOfAnotherWriter_data();
    void fullDownloadLeavesLibraryOfAnotherWriter();
    void inactiveUserSendsNothing();
    void otherServerCodeWithoutInstalledLibraryAsksForFull();
    void faultsLeaveLibraryAsItWas_data();
    void faultsLeaveLibraryAsItWas();
    void diskFullLeavesLibraryAsItWas_data();
    void diskFullLeavesLibraryAsItWas();
    void killedAtEachStepLeavesAWholeLibrary_data();
    void killedAtEachStepLeavesAWholeLibrary();
    void hostileArchiveNamesStayInside();
    void blocksMergedBesideAnotherUsersWorkFolder();
    void noWorkFolderRoundGoesOn();
    void libraryNotAFileIsLeft_data();
    void libraryNotAFileIsLeft();

private:
    // The reply elements of the three blocks, in the server's order; a CDN
    // block named in `blockMd5` is announced with that MD5 instead of its own.
    QJsonArray Elements(bool cdn, const QStringList& fullMd5, const QJsonObject& blockMd5 = {}) const;
    // Routes for the server road: the increment reply listing the blocks, the zip for the block
    // download and a full query that offers nothing.
    QJsonObject ServerScenario(const QStringList& fullMd5) const;
    // Routes for the CDN road: the increment reply carries one address per block and no zip route
    // exists.
    QJsonObject CdnScenario(const QStringList& fullMd5, const QJsonObject& blockMd5 = {}) const;
    QByteArray ServerZip() const;
    void StartServer(const QJsonObject& scenario);
    // A lockWaitMs below zero keeps the task's own wait for the library lock; an empty mergeTool
    // keeps its own tool.
    void RunRound(const QString& mergeTool = QString(), int lockWaitMs = -1);
    QJsonObject FullScenario() const;
    // Fails the row unless the library, the backup and the notices are exactly as init left them
    // and the wordlib folder holds nothing but the two files and the lock.
    void VerifyUntouched();
    QString CdnUrl(const QString& name) const { return m_server->url(QStringLiteral("/cdn/") + name); }

    // base, blocks, results and fullMd5 share one index: index 0 is block 5, and results[i] and
    // fullMd5[i] describe the library after merging blocks 5 through 5+i.
    Chain m_chain;
    QByteArray m_full;      // a whole library for the full download
    // Replaced by each StartServer call and destroyed in cleanup.
    std::unique_ptr<FakeServer> m_server;
    // Collects debug messages of the current row; LoadWordlibNotices counts the engine
    // announcements among them.
    std::unique_ptr<MessageCapture> m_debug;
};

void TstSysWordlibIncre::initTestCase()
{
    // Fails early unless the test's configuration and data folders are isolated from the user's
    // own.
    TestEnv::requireIsolation();
    // The task sends nothing for a user not active today, so every row starts from an active user;
    // inactiveUserSendsNothing restores this mark after removing it.
    QVERIFY(MarkActiveToday());
    const QByteArray base = Library({{"你好", "ni'hao", 10}, {"中国", "zhong'guo", 90}});
    // In merge order: blocks 5, 6, 7.
    m_chain = MakeChain(base, {Library({{"南海", "nan'hai", 5}}), Library({{"银行", "yin'hang", 7}}),
                               Library({{"西安", "xi'an", 600}, {"你好", "ni'hao", 50}})});
    QCOMPARE(m_chain.results.size(), 3);
    // A round that left the base in place must never pass for a merged one, so no intermediate or
    // final result may equal the base.
    for (const QByteArray& result : m_chain.results)
        QVERIFY(result != base);
    m_full = Library({{"长城", "chang'cheng", 30}, {"北京", "bei'jing", 80}});
    QVERIFY(!m_full.isEmpty());
}

void TstSysWordlibIncre::init()
{
    // Every row starts from the base library, which is what the increment query's md5 and the
    // first fulldictmd5 are built on.
    QVERIFY(TestEnv::writeFile(UserLibrary(), m_chain.base));
    QVERIFY(TestEnv::writeFile(UserBackup(), kOldBackup));
    // Removing the update log makes each row's log checks see only lines written during that row.
    QFile::remove(TestEnv::configDir() + QStringLiteral("logs/quillon-syswordlibupdate-log"));
    // The previous capture is destroyed before the new one is made, so at most one capture exists
    // at a time.
    m_debug.reset();
    m_debug = std::make_unique<MessageCapture>(QtDebugMsg);
}

void TstSysWordlibIncre::cleanup()
{
    m_debug.reset();
    m_server.reset();
    // Rows with a silent reply shorten the request wait; zero puts the task back on its normal
    // wait for later rows.
    ServerRequest::SetWaitCapForTesting(0);
    // Every round removes its own run directories.
    const QRegularExpression ownRuns(QStringLiteral("^(sysincre|sysfull)-"));
    const QStringList left = Entries(WorkDir::defaultPath()).filter(ownRuns);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

QJsonArray TstSysWordlibIncre::Elements(bool cdn, const QStringList& fullMd5, const QJsonObject& blockMd5) const
{
    // Blocks are listed as 7, 5, 6, so the task has to order them itself;
    // serverBlocksMergedInOrder checks that blockList comes back as "5,6,7".
    QJsonArray elements;
    for (int number : kNumbers) {
        // Maps block 5 to index 0 and block 7 to index 2 of the chain's lists.
        const int i = number - 5;
        QJsonObject element{{"block", number}, {"fileName", BlockName(number)}, {"fulldictmd5", fullMd5.at(i)}};
        if (cdn) {
            element.insert("addrtype", "cdn");
            element.insert("addr", CdnUrl(BlockName(number)));
            // toString's argument is the fallback, so a block absent from blockMd5 is announced
            // with its real MD5; for example blockMd5 {"b6.uwl": Md5("")} announces only b6 as an
            // empty file.
            element.insert("md5", blockMd5.value(BlockName(number)).toString(Md5(m_chain.blocks.at(i))));
        }
        elements.append(element);
    }
    return elements;
}

QByteArray TstSysWordlibIncre::ServerZip() const
{
    // Entries in merge order, each holding the block that turns results[i-1] into results[i].
    return Zip({{BlockName(5), m_chain.blocks.at(0)},
                {BlockName(6), m_chain.blocks.at(1)},
                {BlockName(7), m_chain.blocks.at(2)}});
}

QJsonObject TstSysWordlibIncre::ServerScenario(const QStringList& fullMd5) const
{
    return QJsonObject{{kIncrement, FakeServer::envelope("200", Elements(false, fullMd5))},
                       {kBlocks, FakeServer::bytes(ServerZip())},
                       {kFullQuery, NoFullUpdate()}};
}

QJsonObject TstSysWordlibIncre::CdnScenario(const QStringList& fullMd5, const QJsonObject& blockMd5) const
{
    // No kBlocks route is present, so a request for the zip on this road would get no planned
    // reply.
    QJsonObject scenario{{kIncrement, FakeServer::envelope("200", Elements(true, fullMd5, blockMd5))},
                         {kFullQuery, NoFullUpdate()}};
    for (int i = 0; i < 3; ++i)
        scenario.insert(QStringLiteral("/cdn/") + BlockName(5 + i), FakeServer::bytes(m_chain.blocks.at(i)));
    return scenario;
}

void TstSysWordlibIncre::StartServer(const QJsonObject& scenario)
{
    m_server = std::make_unique<FakeServer>();
    // The shared helper returns an empty string when the server runs, and otherwise the reason it
    // could not start.
    const QString why = SysFixture::StartServer(*m_server, scenario);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void TstSysWordlibIncre::RunRound(const QString& mergeTool, int lockWaitMs)
{
    SysWordlibIncreTask task;
    if (!mergeTool.isEmpty())
        task.SetMergeToolPath(mergeTool);
    if (lockWaitMs >= 0)
        task.SetLockWaitMs(lockWaitMs);
    // Whatever the outcome of the round, success or any fault, the task must ask for the next
    // round after its interval and never for an earlier retry.
    QCOMPARE(task.RunRound(), TaskThread::NextRound::AfterInterval);
}

void TstSysWordlibIncre::VerifyUntouched()
{
    QCOMPARE(TestEnv::readFile(UserLibrary()), m_chain.base);
    QCOMPARE(TestEnv::readFile(UserBackup()), kOldBackup);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 0);
    // Any leftover temporary or partial file in the wordlib folder would show up here and fail the
    // comparison below.
    QStringList wordlibDir = Entries(TestEnv::configDir() + QStringLiteral("wordlib"));
    // The library's lock file stays beside it for the next writer.
    wordlibDir.removeAll(QStringLiteral(".sys.uwl.lock"));
    QCOMPARE(wordlibDir, (QStringList{"sys.uwl", "sys.uwl.bak"}));
}

void TstSysWordlibIncre::serverBlocksMergedInOrder()
{
    // Started with no routes; the scenario is set afterwards because the block routes need
    // m_server for their addresses.
    StartServer(QJsonObject());
    QVERIFY(m_server->setScenario(ServerScenario(m_chain.fullMd5)));
    RunRound();

    // All three blocks merged: the library equals the last result and the backup holds the base it
    // replaced, announced exactly once.
    QCOMPARE(TestEnv::readFile(UserLibrary()), m_chain.results.last());
    QCOMPARE(TestEnv::readFile(UserBackup()), m_chain.base);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 1);

    const QList<RecordedRequest> query = m_server->requests(kIncrement);
    QCOMPARE(query.size(), 1);
    // Checks both the names and their order in the increment query string.
    QCOMPARE(query.first().queryNames(),
             (QStringList{"md5", "fromos", "reqver", "version", "clientid", "optype"}));
    // The query carries the MD5 of the library as it stood before the round, here the base.
    QCOMPARE(query.first().query("md5"), Md5(m_chain.base));
    QCOMPARE(query.first().query("reqver"), QString("2"));
    QCOMPARE(query.first().query("optype"), QString("1"));
    const QList<RecordedRequest> blocks = m_server->requests(kBlocks);
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.first().query("blockList"), QString("5,6,7"));
    // A successful merge never falls back to the full-library query.
    QCOMPARE(m_server->requests(kFullQuery).size(), 0);

    const QString log = QString::fromUtf8(TestEnv::readConfigFile("logs/quillon-syswordlibupdate-log"));
    // Each line is looked up on its own, so their order in the log is not checked.
    for (const char* line : {"get block succeed the wordlib block count is 3", "Start Download Wordlib Block From Server",
                             "download sys wordlib block succeed", "mergeSyswordlib return 0"})
        QVERIFY2(log.contains(QLatin1String(line)), line);
}

void TstSysWordlibIncre::cdnBlocksMergedInOrder()
{
    StartServer(QJsonObject());
    QVERIFY(m_server->setScenario(CdnScenario(m_chain.fullMd5)));
    RunRound();

    QCOMPARE(TestEnv::readFile(UserLibrary()), m_chain.results.last());
    QCOMPARE(TestEnv::readFile(UserBackup()), m_chain.base);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 1);
    QStringList fetched;
    // Collects every CDN path in the order the server received it, which must be merge order, not
    // the order of the reply.
    for (const RecordedRequest& r : m_server->requests())
        if (r.path().startsWith("/cdn/"))
            fetched << r.path();
    QCOMPARE(fetched, (QStringList{"/cdn/b5.uwl", "/cdn/b6.uwl", "/cdn/b7.uwl"}));
    QCOMPARE(m_server->requests(kBlocks).size(), 0);
    const QString log = QString::fromUtf8(TestEnv::readConfigFile("logs/quillon-syswordlibupdate-log"));
    QVERIFY(log.contains("MergeSysWordlibCdnBlock succeed"));
}

QJsonObject TstSysWordlibIncre::FullScenario() const
{
    // Offered as a CDN download, announced with the MD5 of m_full so a correct download passes the
    // check.
    const QJsonObject full{{"update", "true"}, {"addrtype", "cdn"}, {"addr", CdnUrl("full.uwl")}, {"md5", Md5(m_full)}};
    // Code "1101" on the increment query is what sends the task on to the full-library query.
    return QJsonObject{{kIncrement, FakeServer::envelope("1101")},
                       {kFullQuery, FakeServer::envelope("200", full)},
                       {"/cdn/full.uwl", FakeServer::bytes(m_full)}};
}

void TstSysWordlibIncre::fullDownloadReplacesLibrary()
{
    StartServer(QJsonObject());
    QVERIFY(m_server->setScenario(FullScenario()));
    RunRound();
    QCOMPARE(TestEnv::readFile(UserLibrary()), m_full);
    QCOMPARE(TestEnv::readFile(UserBackup()), m_chain.base);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 1);
    // The full query carries the MD5 of the library before the round, like the increment query.
    QCOMPARE(m_server->requests(kFullQuery).first().query("md5"), Md5(m_chain.base));
}

void TstSysWordlibIncre::fullDownloadLeavesLibraryOfAnotherWriter_data()
{
    QTest::addColumn<QString>("writer");
    // Between the read of the library's MD5 (sent with the query) and the
    // replacement, across both network waits.
    QTest::newRow("library written during the network wait") << "changed";
    // The other writer holds the library's lock for the whole round, so the task's lock wait runs
    // out.
    QTest::newRow("another program keeps the library's lock") << "locked";
}

// The full download replaces sys.uwl only under its lock and only while it
// is still the library whose MD5 was read before the network waits; a later
// round, once the library is free again, replaces it.
void TstSysWordlibIncre::fullDownloadLeavesLibraryOfAnotherWriter()
{
    QFETCH(QString, writer);
    StartServer(QJsonObject());
    QVERIFY(m_server->setScenario(FullScenario()));
    // The first intermediate result, known from initTestCase to differ from the base.
    const QByteArray written = m_chain.results.first();
    LibraryLock other(UserLibrary());
    if (writer == "locked")
        QVERIFY(other.Acquire(0));
    // "full-found" is reached after the full query answered and before the download, so the write
    // falls inside both network waits; the hook is static and is cleared again after the round.
    SysWordlibIncreTask::SetStepHookForTesting([&](const QString& step) {
        if (step == "full-found" && writer == "changed")
            QVERIFY(TestEnv::writeFile(UserLibrary(), written));
    });
    // A 200 ms lock wait keeps the locked row short while still letting the task try for the lock.
    RunRound(QString(), 200);
    SysWordlibIncreTask::SetStepHookForTesting({});
    // Both rows download the whole library once; only the replacement is refused.
    QCOMPARE(m_server->requests("/cdn/full.uwl").size(), 1);
    QCOMPARE(TestEnv::readFile(UserLibrary()), writer == "changed" ? written : m_chain.base);
    QCOMPARE(TestEnv::readFile(UserBackup()), kOldBackup);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 0);
    const QString log = QString::fromUtf8(TestEnv::readConfigFile("logs/quillon-syswordlibupdate-log"));
    // Both rows end in the same logged return value, whether the library changed or the lock could
    // not be had.
    QVERIFY2(log.contains("download sys wordlib return:99"), qPrintable(log));

    // Freeing the lock and leaving the library as it stands lets the second round replace it; the
    // backup then holds whichever library stood before that round.
    other.Release();
    RunRound();
    QCOMPARE(TestEnv::readFile(UserLibrary()), m_full);
    QCOMPARE(TestEnv::readFile(UserBackup()), writer == "changed" ? written : m_chain.base);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 1);
}

void TstSysWordlibIncre::inactiveUserSendsNothing()
{
    StartServer(ServerScenario(m_chain.fullMd5));
    // Without this stats file the user counts as inactive today.
    QFile::remove(Config::GetStatsDir() + QStringLiteral("quillon-stats-default"));
    RunRound();
    // Marked active again at once, so a failing comparison below cannot leave later rows with an
    // inactive user.
    QVERIFY(MarkActiveToday());
    // Not even the increment query is sent.
    QCOMPARE(m_server->requestCount(), 0);
    VerifyUntouched();
}

void TstSysWordlibIncre::otherServerCodeWithoutInstalledLibraryAsksForFull()
{
    // The row needs the installed library to be absent, which is what turns code "605" into a full
    // query.
    QVERIFY(!QFileInfo::exists(SysWordlibIncreTask::InstalledLibraryPath()));
    // Code "605" with the installed library absent leads to the full query, and NoFullUpdate ends
    // it there.
    StartServer(QJsonObject{{kIncrement, FakeServer::envelope("605")}, {kFullQuery, NoFullUpdate()}});
    RunRound();
    VerifyUntouched();
    QCOMPARE(m_server->requests(kFullQuery).size(), 1);
    const QString log = QString::fromUtf8(TestEnv::readConfigFile("logs/quillon-syswordlibupdate-log"));
    QVERIFY(log.contains(QStringLiteral("ERROR-----------------安装目录系统词库丢失！")));
    QVERIFY(log.contains("full sys wordlib dosen't exist update"));
}

void TstSysWordlibIncre::faultsLeaveLibraryAsItWas_data()
{
    // "server", "cdn" or "full" selects the scenario the row starts from before its routes are
    // applied.
    QTest::addColumn<QString>("road");       // "server", "cdn" or "full"
    QTest::addColumn<QJsonObject>("routes"); // replace the road's routes
    QTest::addColumn<int>("badMd5");         // block index whose fulldictmd5 is wrong, -1 none
    QTest::addColumn<QByteArray>("tool");    // a fake merge tool's script, empty: the real one
    QTest::addColumn<bool>("slow");          // a reply never comes

    // Unused by the rows below.
    const QStringList none;
    const QJsonObject noRoutes;
    // Index 1: the MD5 after merging block 6 does not match, so the merge stops halfway through
    // the chain.
    QTest::newRow("block md5 mismatch") << "server" << noRoutes << 1 << QByteArray() << false;
    // Index 2: all blocks merge but the final library's MD5 does not match, so nothing may be
    // installed.
    QTest::newRow("final md5 mismatch") << "server" << noRoutes << 2 << QByteArray() << false;
    // On the CDN road the bad fulldictmd5 is that of block 5, the first merge.
    QTest::newRow("cdn block md5 mismatch, then no full update") << "cdn" << noRoutes << 0 << QByteArray() << false;
    QTest::newRow("query 404") << "server" << QJsonObject{{kIncrement, FakeServer::status(404)}} << -1 << QByteArray()
                               << false;
    QTest::newRow("query 500") << "server" << QJsonObject{{kIncrement, FakeServer::status(500)}} << -1 << QByteArray()
                               << false;
    // slow marks rows whose reply never comes; the test then shortens the wait cap so the row ends
    // within seconds.
    QTest::newRow("query silent") << "server" << QJsonObject{{kIncrement, FakeServer::silence()}} << -1
                                  << QByteArray() << true;
    QTest::newRow("query not json") << "server" << QJsonObject{{kIncrement, FakeServer::text("{\"code\":")}} << -1
                                    << QByteArray() << false;
    QTest::newRow("zip 404") << "server" << QJsonObject{{kBlocks, FakeServer::status(404)}} << -1 << QByteArray()
                             << false;
    QTest::newRow("zip 500") << "server" << QJsonObject{{kBlocks, FakeServer::status(500)}} << -1 << QByteArray()
                             << false;
    QTest::newRow("zip silent") << "server" << QJsonObject{{kBlocks, FakeServer::silence()}} << -1 << QByteArray()
                                << true;
    // Flags like "drop" and "truncate" are passed to the route as they stand; "truncate" is turned
    // into a shortened zip by the test itself.
    QTest::newRow("zip dropped") << "server" << QJsonObject{{kBlocks, QJsonObject{{"drop", true}}}} << -1
                                 << QByteArray() << false;
    QTest::newRow("zip truncated") << "server" << QJsonObject{{kBlocks, QJsonObject{{"truncate", true}}}} << -1
                                   << QByteArray() << false;
    QTest::newRow("zip not a zip") << "server" << QJsonObject{{kBlocks, FakeServer::bytes("PK not really")}} << -1
                                   << QByteArray() << false;
    // The scripts below take the same arguments as the real tool; as they use them, $1 is the
    // first input and $3 the file to write.
    QTest::newRow("merge tool fails, writes nothing") << "server" << noRoutes << -1 << QByteArray("exit 1\n") << false;
    QTest::newRow("merge tool succeeds, writes nothing") << "server" << noRoutes << -1 << QByteArray("exit 0\n")
                                                         << false;
    QTest::newRow("merge tool copies its first input") << "server" << noRoutes << -1
                                                       << QByteArray("cp \"$1\" \"$3\"\n") << false;
    // Writes only the first 3500 bytes of the first input, a file cut off midway.
    QTest::newRow("merge tool writes half a library") << "server" << noRoutes << -1
                                                      << QByteArray("head -c 3500 \"$1\" > \"$3\"\n") << false;
    // A marker, not a script: the test turns it into a path where no tool exists.
    QTest::newRow("merge tool missing") << "server" << noRoutes << -1 << QByteArray("missing") << false;
    QTest::newRow("cdn block 404") << "cdn" << QJsonObject{{"/cdn/b6.uwl", FakeServer::status(404)}} << -1
                                   << QByteArray() << false;
    QTest::newRow("cdn block 500") << "cdn" << QJsonObject{{"/cdn/b6.uwl", FakeServer::status(500)}} << -1
                                   << QByteArray() << false;
    // Neither answer carries the block, even where its body has the MD5 the
    // block was announced with: an empty 204 for a block announced as
    // empty, a redirect (never followed) whose page is the block itself.
    QTest::newRow("cdn block 204")
        << "cdn"
        << QJsonObject{{"/cdn/b6.uwl", FakeServer::status(204)}, {"blockMd5", QJsonObject{{"b6.uwl", Md5("")}}}}
        << -1 << QByteArray() << false;
    QTest::newRow("cdn block 302")
        << "cdn"
        << QJsonObject{{"/cdn/b6.uwl", FakeServer::bytes(m_chain.blocks.at(1), {{"Location", "/cdn/moved/b6.uwl"}}, 302)}}
        << -1 << QByteArray() << false;
    QTest::newRow("cdn block silent") << "cdn" << QJsonObject{{"/cdn/b6.uwl", FakeServer::silence()}} << -1
                                      << QByteArray() << true;
    // A block whose bytes are another library, which fails the MD5 announced for b5.
    QTest::newRow("cdn block of another library") << "cdn"
                                                  << QJsonObject{{"/cdn/b5.uwl", FakeServer::bytes(m_full)}} << -1
                                                  << QByteArray() << false;
    // Keys without a leading slash are flags the test reads itself and never routes; "md5"
    // replaces the MD5 announced for the full download.
    QTest::newRow("full download md5 mismatch") << "full" << QJsonObject{{"md5", Md5("other")}} << -1 << QByteArray()
                                                << false;
    QTest::newRow("full download 404") << "full" << QJsonObject{{"/cdn/full.uwl", FakeServer::status(404)}} << -1
                                       << QByteArray() << false;
    QTest::newRow("full download silent") << "full" << QJsonObject{{"/cdn/full.uwl", FakeServer::silence()}} << -1
                                          << QByteArray() << true;
    // Same size as m_full and announced with its own MD5, so only the check that it is a library
    // can turn it down.
    QTest::newRow("full download not a library") << "full" << QJsonObject{{"notLibrary", true}} << -1 << QByteArray()
                                                 << false;
    // The address is rewritten from https to http, and the download must still leave the library
    // untouched.
    QTest::newRow("full download over http") << "full" << QJsonObject{{"http", true}} << -1 << QByteArray() << false;
}

void TstSysWordlibIncre::faultsLeaveLibraryAsItWas()
{
    QFETCH(QString, road);
    QFETCH(QJsonObject, routes);
    QFETCH(int, badMd5);
    QFETCH(QByteArray, tool);
    QFETCH(bool, slow);

    StartServer(QJsonObject());
    if (slow)
        ServerRequest::SetWaitCapForTesting(3000);
    QStringList md5 = m_chain.fullMd5;
    if (badMd5 >= 0)
        md5[badMd5] = Md5("not the merged library");

    QJsonObject scenario;
    if (road == "full") {
        // "notLibrary" swaps the body for the same number of 'x' bytes.
        QByteArray body = routes.contains("notLibrary") ? QByteArray(m_full.size(), 'x') : m_full;
        QString addr = CdnUrl("full.uwl");
        if (routes.contains("http"))
            addr.replace("https://", "http://");
        // Without an "md5" flag the body's own MD5 is announced, so only the flagged row has a
        // mismatch.
        const QString named = routes.value("md5").toString(Md5(body));
        const QJsonObject full{{"update", "true"}, {"addrtype", "cdn"}, {"addr", addr}, {"md5", named}};
        scenario = QJsonObject{{kIncrement, FakeServer::envelope("1101")},
                               {kFullQuery, FakeServer::envelope("200", full)},
                               {"/cdn/full.uwl", FakeServer::bytes(body)}};
        for (auto it = routes.begin(); it != routes.end(); ++it)
            if (it.key().startsWith('/'))
                scenario.insert(it.key(), it.value());
    } else {
        // "blockMd5" is read here as an override for the CDN announcement and is skipped as a
        // route below, since it has no leading slash.
        scenario = road == "cdn" ? CdnScenario(md5, routes.value("blockMd5").toObject()) : ServerScenario(md5);
        for (auto it = routes.begin(); it != routes.end(); ++it) {
            if (!it.key().startsWith('/'))
                continue;
            if (it.value().toObject().contains("truncate")) {
                const QByteArray zip = ServerZip();
                // Two thirds of the zip, for example 600 of 900 bytes, so the archive's end is
                // missing.
                scenario.insert(it.key(), FakeServer::bytes(zip.left(zip.size() * 2 / 3)));
            } else {
                scenario.insert(it.key(), it.value());
            }
        }
    }
    QVERIFY(m_server->setScenario(scenario));

    QString toolPath;
    if (tool == "missing")
        toolPath = TestEnv::tmpDir() + QStringLiteral("/bin/no-such-merge-tool");
    else if (!tool.isEmpty())
        toolPath = WriteScript(QStringLiteral("fake-merge"), tool);
    // An empty toolPath makes RunRound keep the real merge tool.
    RunRound(toolPath);
    VerifyUntouched();
    // Only the roads that reach a merge fall back to the full query.
    if (road == "server" && badMd5 >= 0)
        QCOMPARE(m_server->requests(kFullQuery).size(), 1);
    // A block that did not arrive ends the round before any merge.
    if (road == "cdn" && badMd5 < 0) {
        const QString log = QString::fromUtf8(TestEnv::readConfigFile("logs/quillon-syswordlibupdate-log"));
        QVERIFY2(log.contains("download wordlib block from cdn failed"), qPrintable(log));
        QVERIFY2(!log.contains("MergeSysWordlibCdnBlock"), qPrintable(log));
        QCOMPARE(m_server->requests(kFullQuery).size(), 0);
    }
}

// "round" limits the file size for the whole round; "merged" limits it only after the third block
// has merged, so the merge succeeds and the replacement write fails.
void TstSysWordlibIncre::diskFullLeavesLibraryAsItWas_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("when");   // "round": the whole round; else the step after which the disk is full
    QTest::newRow("server blocks, whole round") << "server" << "round";
    QTest::newRow("server blocks, while replacing") << "server" << "merged";
    QTest::newRow("full download") << "full" << "round";
}

void TstSysWordlibIncre::diskFullLeavesLibraryAsItWas()
{
    QFETCH(QString, road);
    QFETCH(QString, when);
    StartServer(QJsonObject());
    // Same routes as FullScenario.
    if (road == "full") {
        const QJsonObject full{{"update", "true"}, {"addrtype", "cdn"}, {"addr", CdnUrl("full.uwl")},
                               {"md5", Md5(m_full)}};
        QVERIFY(m_server->setScenario(QJsonObject{{kIncrement, FakeServer::envelope("1101")},
                                                  {kFullQuery, FakeServer::envelope("200", full)},
                                                  {"/cdn/full.uwl", FakeServer::bytes(m_full)}}));
    } else {
        QVERIFY(m_server->setScenario(ServerScenario(m_chain.fullMd5)));
    }

    // A write beyond the limit fails with EFBIG instead of ending the test.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    {
        FileSizeLimit limit;
        // One kilobyte below the base's size, for example 3976 bytes for a 5000-byte base, so no
        // whole library can be written.
        const rlim_t tooSmall = rlim_t(m_chain.base.size() - 1024);
        if (when == "round") {
            limit.set(tooSmall);
        } else {
            int merged = 0;
            SysWordlibIncreTask::SetStepHookForTesting([&](const QString& step) {
                // Counts "merged" steps and applies the limit only at the third, after the last
                // block.
                if (step == when && ++merged == 3)
                    limit.set(tooSmall);
            });
        }
        RunRound();
        // Cleared inside the scope, before FileSizeLimit's destructor restores the limit.
        SysWordlibIncreTask::SetStepHookForTesting({});
    }
    // Restored only after the limit is back, so no write is exposed to the default signal action
    // under the small limit.
    std::signal(SIGXFSZ, previous);
    VerifyUntouched();
}

void TstSysWordlibIncre::killedAtEachStepLeavesAWholeLibrary_data()
{
    // Step name passed to the round program, which is killed there; replaced says whether the new
    // library is expected in place.
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("while the merge tool runs") << "merge-tool" << false;
    QTest::newRow("after a block") << "merged" << false;
    QTest::newRow("new library written beside the old") << "replace-written" << false;
    QTest::newRow("new library in place") << "replaced" << true;
    QTest::newRow("engine told") << "announced" << true;
}

void TstSysWordlibIncre::killedAtEachStepLeavesAWholeLibrary()
{
    QFETCH(QString, step);
    QFETCH(bool, replaced);
    StartServer(ServerScenario(m_chain.fullMd5));

    // The step is the program's first argument; for "merge-tool" a wrapper path follows it.
    QStringList args{step};
    if (step == "merge-tool") {
        // The second merge ends the round's process, as the session's end would.
        const QString counter = TestEnv::tmpDir() + QStringLiteral("/merge-count");
        QFile::remove(counter);
        // The wrapper appends a line to the counter on each call; from the second call on it kills
        // its parent, the round process, with SIGKILL, and otherwise runs the real tool with the
        // same arguments.
        args << WriteScript(QStringLiteral("killing-merge"),
                            QStringLiteral("echo x >> '%1'\n"
                                           "if [ $(wc -l < '%1') -ge 2 ]; then kill -KILL $PPID; fi\n"
                                           "exec '%2' \"$@\"\n")
                                .arg(counter, TestEnv::program("quillon-merge-wordlib"))
                                .toUtf8());
    }
    // Runs the round in its own process, waiting up to 120000 ms, so the kill ends only that
    // process.
    const ProgramRun run = runProgram(QStringLiteral(SYSROUND_PATH), args, 120000);
    // The row counts only if the program started and was killed.
    QVERIFY2(run.started && run.crashed, run.err.constData());

    const QByteArray library = TestEnv::readFile(UserLibrary());
    QCOMPARE(library, replaced ? m_chain.results.last() : m_chain.base);
    // The library in place must be a complete word library, whichever one the kill left.
    QVERIFY(Utils::IsWholeWordLibFile(UserLibrary()));
    QCOMPARE(TestEnv::readFile(UserBackup()), replaced ? m_chain.base : kOldBackup);
    // A kill between writing and renaming leaves the unfinished file beside
    // the library, under a name the engine never loads.
    const QString wordlib = TestEnv::configDir() + QStringLiteral("wordlib/");
    QStringList extra = Entries(wordlib);
    extra.removeAll("sys.uwl");
    extra.removeAll("sys.uwl.bak");
    extra.removeAll(".sys.uwl.lock");
    // Only a kill after the new file is written and before its rename may leave one extra entry.
    QVERIFY2(extra.size() <= (step == "replace-written" ? 1 : 0), qPrintable(extra.join(' ')));
    for (const QString& name : extra)
        QVERIFY(QFile::remove(wordlib + name));

    // The next round finishes the job from whatever the kill left.
    init();
    RunRound();
    QCOMPARE(TestEnv::readFile(UserLibrary()), m_chain.results.last());
    // The killed round's run directory stays; it is no concern of later rounds.
    WorkDir work;
    // Removes the killed round's run directories so cleanup's check sees only those of rounds that
    // finished.
    for (const QString& entry : QDir(work.path()).entryList({"sysincre-*"}, QDir::Dirs))
        QVERIFY(work.removeRunDir(work.filePath(entry)));
}

void TstSysWordlibIncre::hostileArchiveNamesStayInside()
{
    StartServer(QJsonObject());
    QJsonArray elements;
    // Block 5 is named with a parent-folder step; block 6 keeps a plain name.
    elements.append(QJsonObject{{"block", 5}, {"fileName", "../b5.uwl"}, {"fulldictmd5", m_chain.fullMd5.at(0)}});
    elements.append(QJsonObject{{"block", 6}, {"fileName", "b6.uwl"}, {"fulldictmd5", m_chain.fullMd5.at(1)}});
    // Archive names that climb out of the run directory, use an absolute path, or aim at the
    // user's sys.uwl with a whole other library.
    const QByteArray zip = Zip({{"../b5.uwl", m_chain.blocks.at(0)},
                                {"/tmp/b6.uwl", m_chain.blocks.at(1)},
                                {"../../.config/fcitx-quillon/wordlib/sys.uwl", m_full}});
    QVERIFY(m_server->setScenario(QJsonObject{{kIncrement, FakeServer::envelope("200", elements)},
                                              {kBlocks, FakeServer::bytes(zip)},
                                              {kFullQuery, NoFullUpdate()}}));
    RunRound();
    VerifyUntouched();
    // "../b5.uwl" from a run directory would land in the work folder itself.
    QVERIFY(!QFileInfo::exists(WorkDir::defaultPath() + "b5.uwl"));
    // /tmp/b6.uwl may exist for other reasons, so only its content as block 6 is ruled out.
    QVERIFY(!QFileInfo::exists("/tmp/b6.uwl") || TestEnv::readFile("/tmp/b6.uwl") != m_chain.blocks.at(1));
    // The unusable blocks end the increment road, and the round falls back to the full query once.
    QCOMPARE(m_server->requests(kFullQuery).size(), 1);
}

// Another user made the shared work folder first: the round downloads and
// merges its blocks in this user's fallback and leaves nothing there.
void TstSysWordlibIncre::blocksMergedBesideAnotherUsersWorkFolder()
{
    if (!TakenWorkFolder::possible())
        QSKIP("needs root to give the work folder to another user");
    TakenWorkFolder taken;
    QVERIFY2(taken.error().isEmpty(), qPrintable(taken.error()));
    StartServer(ServerScenario(m_chain.fullMd5));
    const QString calls = TestEnv::tmpDir() + QStringLiteral("/merge-calls");
    QFile::remove(calls);
    // Wraps the real tool and appends each call's arguments as one line to the calls file.
    const QString recording = WriteScript(QStringLiteral("recording-merge"),
                                          QStringLiteral("echo \"$@\" >> '%1'\nexec '%2' \"$@\"\n")
                                              .arg(calls, TestEnv::program("quillon-merge-wordlib"))
                                              .toUtf8());
    RunRound(recording);

    QCOMPARE(TestEnv::readFile(UserLibrary()), m_chain.results.last());
    QCOMPARE(TestEnv::readFile(UserBackup()), m_chain.base);
    const QStringList merges = QString::fromUtf8(TestEnv::readFile(calls)).split('\n', Qt::SkipEmptyParts);
    // One merge per block.
    QCOMPARE(merges.size(), 3);
    for (const QString& merge : merges)
        QVERIFY2(merge.contains(TakenWorkFolder::fallback() + QStringLiteral("sysincre-")), qPrintable(merge));
    // Both the fallback and the shared folder must be empty after the round.
    QCOMPARE(Entries(TakenWorkFolder::fallback()), QStringList());
    QCOMPARE(TakenWorkFolder::sharedEntries(), QStringList());
}

// The shared work folder and this user's fallback are both taken: the start
// sweep and the round say so in the logs, with the folder and the reason,
// download nothing they could not keep, leave the library as it was and
// end as a round does. One server for all roads: each start of it costs
// more than a round.
void TstSysWordlibIncre::noWorkFolderRoundGoesOn()
{
    if (!TakenWorkFolder::possible())
        QSKIP("needs root to give the work folders to another user");
    using F = TakenWorkFolder::Fallback;
    struct Road {
        const char* name;
        F fallback;
        const char* why;
    };
    // One way each to spoil this user's fallback, paired with the reason the log must name for it.
    const Road roads[] = {{"server", F::OtherUsers, "belongs to another user"},
                          {"cdn", F::Link, "is a symbolic link"},
                          {"full", F::File, "is not a directory"}};
    StartServer(QJsonObject());
    for (const Road& road : roads) {
        const QString name = QLatin1String(road.name);
        // Spoils the folders for this road only; they are given back when taken leaves scope at
        // the end of the iteration.
        TakenWorkFolder taken{road.fallback};
        QVERIFY2(taken.error().isEmpty(), qPrintable(taken.error()));
        const QString toolLogPath = TestEnv::configDir() + QStringLiteral("config_tools.log");
        const QString taskLogPath = TestEnv::configDir() + QStringLiteral("logs/quillon-syswordlibupdate-log");
        // Both logs are removed so this road's checks see only its own lines.
        QFile::remove(toolLogPath);
        QFile::remove(taskLogPath);
        // The start sweep writes its "nothing swept" line to the tool log.
        LeftoverSweep::AtDaemonStart();
        // Requests of earlier roads are forgotten, so the checks below see only this road's.
        m_server->clearRequests();
        QVERIFY(m_server->setScenario(name == QLatin1String("full") ? FullScenario()
                                      : name == QLatin1String("cdn")  ? CdnScenario(m_chain.fullMd5)
                                                                      : ServerScenario(m_chain.fullMd5)));
        RunRound();

        VerifyUntouched();
        QCOMPARE(m_server->requests(kBlocks).size(), 0);
        for (const RecordedRequest& r : m_server->requests())
            QVERIFY2(!r.path().startsWith(QLatin1String("/cdn/")), qPrintable(name + QLatin1Char(' ') + r.path()));
        // Built from the cleaned fallback path and the road's reason; both the sweep line and the
        // round's line must contain it.
        const QString refused = QStringLiteral("work directory unusable:refusing work directory %1: it %2")
                                    .arg(QDir::cleanPath(TakenWorkFolder::fallback()), QLatin1String(road.why));
        const QString toolLog = QString::fromUtf8(TestEnv::readFile(toolLogPath));
        QVERIFY2(toolLog.contains(QStringLiteral("nothing swept, ") + refused), qPrintable(toolLog));
        // The full road reports its refusal in the tool log; the block roads report it in the task
        // log.
        if (name == QLatin1String("full")) {
            QVERIFY2(toolLog.contains(QStringLiteral("sys.uwl not downloaded, ") + refused), qPrintable(toolLog));
        } else {
            const QString taskLog = QString::fromUtf8(TestEnv::readFile(taskLogPath));
            QVERIFY2(taskLog.contains(refused), qPrintable(name + QLatin1Char('\n') + taskLog));
        }
        // Nothing may have been left in the shared folder either.
        QCOMPARE(TakenWorkFolder::sharedEntries(), QStringList());
    }
}

void TstSysWordlibIncre::libraryNotAFileIsLeft_data()
{
    // "blocks": the server offers increment blocks; "full": a whole library.
    QTest::addColumn<QString>("offer");
    QTest::addColumn<QString>("kind");
    // Gives four rows, one per offer and kind, each named like "full: a FIFO".
    for (const char* offer : {"blocks", "full"}) {
        // (A link to a device would be locked where it leads.)
        for (const char* kind : {"FIFO", "link to a FIFO"})
            QTest::addRow("%s: a %s", offer, kind) << QString::fromLatin1(offer) << QString::fromLatin1(kind);
    }
}

// Something that is no regular file stands in sys.uwl's place (a FIFO nobody
// writes into, or a link to one): the round never waits on it, sends an empty
// digest, merges and installs nothing, says why in its log, tells the engine
// nothing, and leaves the place and the backup as they were.
void TstSysWordlibIncre::libraryNotAFileIsLeft()
{
    QFETCH(QString, offer);
    QFETCH(QString, kind);
    // Puts a FIFO or a link to one in sys.uwl's place for the row; standing's lifetime is the
    // row's.
    const notafile::InPlace standing(UserLibrary(), kind);
    QVERIFY(standing.made());
    StartServer(QJsonObject());
    QVERIFY(m_server->setScenario(offer == QLatin1String("full")
                                      ? FullScenario()
                                      : ServerScenario(m_chain.fullMd5)));
    RunRound();
    // The thing in sys.uwl's place must still be of the same kind after the round.
    QCOMPARE(notafile::What(UserLibrary()), kind);
    QCOMPARE(TestEnv::readFile(UserBackup()), kOldBackup);
    QCOMPARE(LoadWordlibNotices(m_debug->texts()), 0);
    const QString log = QString::fromUtf8(TestEnv::readConfigFile("logs/quillon-syswordlibupdate-log"));
    QVERIFY2(log.contains(UserLibrary() + QStringLiteral(" is no regular file")), qPrintable(log));
    // The query the offer starts with: the full query for "full", the increment query for
    // "blocks".
    const QList<RecordedRequest> queries = m_server->requests(offer == QLatin1String("full") ? kFullQuery : kIncrement);
    QVERIFY(!queries.isEmpty());
    // The library's MD5 is sent empty because no regular file could be read.
    QCOMPARE(queries.first().query("md5"), QString());
}

QTEST_GUILESS_MAIN(TstSysWordlibIncre)
#include "tst_syswordlibincretask.moc"
