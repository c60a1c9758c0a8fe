// The daemon's library tasks against other writers of the same library: the
// real word-library tool appending words, and a clear, let in at each step
// of a user-library round and once with natural timing. Afterwards every
// word that was in user.uwl, came from the server or was added by a writer
// that reported success is in user.uwl (read by tests/pyuwl); a cleared
// library stays cleared; the work directory keeps only its lock files. A
// round through a link pointed elsewhere while it holds the lock merges into
// the library it locked; a library behind a link restored from its backup is
// marked beside the file the link leads to.

#include "config.h"
#include "fakeserver.h"
#include "libraryclear.h"
#include "programrun.h"
#include "librarylock.h"
#include "serverfixture.h"
#include "serverrequest.h"
#include "syswordlibblockmerger.h"
#include "testenv.h"
#include "userwltest.h"
#include "userwordlibupdatetask.h"
#include "utils.h"
#include "writerstest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <thread>

using namespace userwl;
using namespace writers;

namespace {

QSet<QString> PlainSet(const QStringList& words)
{
    return QSet<QString>(words.begin(), words.end());
}

} // namespace

class TestDaemonWriters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolAppendDuringRound_data();
    void toolAppendDuringRound();
    void toolAppendNaturalTiming();
    void clearDuringRound_data();
    void clearDuringRound();
    void backupIsMergedBeforeUpload_data();
    void backupIsMergedBeforeUpload();
    void restoredMarkerBesideLinkedLibrary_data();
    void restoredMarkerBesideLinkedLibrary();
    void systemMergeHoldsTheLock();
    void roundThroughLinkMovedWhileHeld();

private:
    std::unique_ptr<UserWordlibUpdateTask> MakeTask(std::function<void(const char*)> step = {});
    void Round(UserWordlibUpdateTask& task);
    void CheckWorkDir();

    FakeServer m_server;
    QByteArray m_local;
    QByteArray m_serverLib;
};

void TestDaemonWriters::initTestCase()
{
    FakeServer::Options options;
    options.lifetimeSec = 1800;
    QVERIFY2(m_server.start(FakeServer::devScenario(), options), qPrintable(m_server.errorString()));
    QVERIFY(ServerFixture::Use(m_server));
    m_local = Lib(LocalWords());
    m_serverLib = Lib(ServerWords());
    QVERIFY(!m_local.isEmpty() && !m_serverLib.isEmpty());
    ServerRequest::SetWaitCapForTesting(3000);
}

void TestDaemonWriters::init()
{
    QDir(Config::configDirPath() + "wordlib").removeRecursively();
    LogIn("alice");
    QVERIFY(m_server.setScenario(Scenario(m_server, m_serverLib, OtherMachine())));
    m_server.clearRequests();
    QVERIFY(Write(UserPath(), m_local));
}

void TestDaemonWriters::cleanup()
{
    LogOut();
}

std::unique_ptr<UserWordlibUpdateTask> TestDaemonWriters::MakeTask(std::function<void(const char*)> step)
{
    auto task = std::make_unique<UserWordlibUpdateTask>();
    UserWordlibUpdateTask::Hooks hooks;
    hooks.saveWaitMs = 0;
    hooks.recheckPauseMs = 0;
    hooks.notify = [](const QString&, const QVariant&) {};
    hooks.step = std::move(step);
    task->SetHooks(hooks);
    return task;
}

void TestDaemonWriters::Round(UserWordlibUpdateTask& task)
{
    task.BeginRound();
    task.RestoreUserWordlib();
    task.update_user_wordlib();
}

void TestDaemonWriters::CheckWorkDir()
{
    QCOMPARE(WorkDirLeftovers().join(' '), QString());
    // Beside the library: its one lock file, however many runs used it, and
    // nothing hidden that a replacement left.
    QCOMPARE(HiddenBeside(UserPath()).join(' '), QStringLiteral(".user.uwl.lock"));
}

// ---------------------------------------------------------------- tool -append

void TestDaemonWriters::toolAppendDuringRound_data()
{
    QTest::addColumn<QByteArray>("step");
    for (const char* step : {"download", "copy", "merge", "replace", "upload"})
        QTest::newRow(step) << QByteArray(step);
}

// The round merges the server's copy (uploaded from another machine) into
// user.uwl; the tool appends words at one of its steps. While the round holds
// the library the tool must wait; outside that it runs to its end at once.
void TestDaemonWriters::toolAppendDuringRound()
{
    QFETCH(QByteArray, step);
    const QString path = UserPath();
    const QStringList added = MadeWords(0, 150);
    AppendAtStep append(step, added, path);
    auto task = MakeTask([&](const char* at) { append(at); });
    Round(*task);
    QVERIFY2(append.tool(), "the round never reached the step");
    QVERIFY2(Finish(*append.tool()) == 0, qPrintable(Described(*append.tool())));
    QCOMPARE(append.lockWasFree(), !LockedStep(step.constData()));
    if (!LockedStep(step.constData()))
        QCOMPARE(append.statusInStep(), 0);
    QCOMPARE(userwl::Missing(NameSet(LocalWords()) + NameSet(ServerWords()) + PlainSet(added), path), QStringList());
    CheckWorkDir();
}

// No forced order: the tool appends while rounds run, several times over,
// on a library of a few hundred words.
void TestDaemonWriters::toolAppendNaturalTiming()
{
    const QString path = UserPath();
    const QStringList base = MadeWords(0, 300);
    auto seed = StartAppend(base, path);
    QVERIFY(seed);
    QVERIFY2(Finish(*seed) == 0, qPrintable(Described(*seed)));
    QSet<QString> expected = NameSet(LocalWords()) + PlainSet(base);
    for (int round = 0; round < 4; ++round) {
        const QStringList added = MadeWords(300 + round * 25, 25);
        auto tool = StartAppend(added, path);
        QVERIFY(tool);
        auto task = MakeTask();
        Round(*task);
        QVERIFY2(Finish(*tool) == 0, qPrintable(Described(*tool)));
        expected += PlainSet(added) + NameSet(ServerWords());
        QCOMPARE(userwl::Missing(expected, path), QStringList());
    }
    CheckWorkDir();
}

// ---------------------------------------------------------------- clear

void TestDaemonWriters::clearDuringRound_data()
{
    QTest::addColumn<QByteArray>("step");   // "" clears before the round
    QTest::newRow("before the round") << QByteArray();
    for (const char* step : {"download", "copy", "merge", "replace", "upload"})
        QTest::newRow(step) << QByteArray(step);
}

// The settings tool clears user.uwl (and with it the server's copy, which
// the scenario drops after the clear); neither this round nor the next one
// brings a word back.
void TestDaemonWriters::clearDuringRound()
{
    QFETCH(QByteArray, step);
    const QString path = UserPath();
    QVERIFY(Write(path + ".bak", Lib(BackupWords())));
    std::thread clearer;
    bool cleared = false;
    bool lockWasFree = true;
    const auto clear = [&] { cleared = LibraryClear::Clear(path, 600000); };
    // The clear also has the server drop its copy, a moment later.
    QJsonObject dropped = Scenario(m_server, m_serverLib, OtherMachine());
    dropped["/taskapi/v1/dict/customdownload"] = QueryReply("", "", OtherMachine());
    if (step.isEmpty()) {
        clear();
        QVERIFY(m_server.setScenario(dropped));
    }
    auto task = MakeTask([&](const char* at) {
        if (step != at || clearer.joinable() || cleared)
            return;
        lockWasFree = LockIsFree(path);
        if (LockedStep(at))
            clearer = std::thread(clear);   // it has to wait for the round
        else
            clear();
        m_server.setScenario(dropped);
    });
    Round(*task);
    if (clearer.joinable())
        clearer.join();
    QVERIFY(cleared);
    QCOMPARE(lockWasFree, !LockedStep(step.constData()) );
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(path + ".bak"));

    auto next = MakeTask();
    Round(*next);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(path + ".bak"));
    CheckWorkDir();
}

// ---------------------------------------------------------------- backup

void TestDaemonWriters::backupIsMergedBeforeUpload_data()
{
    QTest::addColumn<QString>("library");   // "missing" or "damaged"
    QTest::addColumn<bool>("restart");      // the daemon stops between the restore and the merge
    QTest::newRow("library missing") << "missing" << false;
    QTest::newRow("library damaged") << "damaged" << false;
    QTest::newRow("library damaged, daemon restarted after the restore") << "damaged" << true;
}

// The backup is older than the server's copy, which this machine uploaded
// last: what ends in user.uwl and on the server holds all four words.
void TestDaemonWriters::backupIsMergedBeforeUpload()
{
    QFETCH(QString, library);
    QFETCH(bool, restart);
    const QString path = UserPath();
    QFile::remove(path);
    if (library == "damaged")
        QVERIFY(Write(path, QByteArray(5000, 'z')));
    const QStringList backup{"中国:zhong'guo", "北京:bei'jing"};
    const QStringList server{"中国:zhong'guo", "北京:bei'jing", "上海:shang'hai", "天津:tian'jin"};
    QVERIFY(Write(path + ".bak", Lib(backup)));
    const QByteArray serverLib = Lib(server);
    QVERIFY(m_server.setScenario(Scenario(m_server, serverLib, Utils::GethostMac())));

    auto task = MakeTask();
    if (restart) {
        // The restore, then the daemon ends; the next daemon's round must
        // still merge the server's copy in before it uploads.
        task->BeginRound();
        QCOMPARE(task->RestoreUserWordlib(), 0);
        QCOMPARE(userwl::Missing(NameSet(backup), path), QStringList());
        QVERIFY(QFileInfo::exists(path + ".restored"));
        QVERIFY(m_server.requests("/taskapi/v1/dict/customupload").isEmpty());
        task = MakeTask();
    }
    Round(*task);
    QVERIFY2(!QFileInfo::exists(path + ".restored"), "the restore is still marked after the merge");
    const QSet<QString> all = NameSet(server);
    QCOMPARE(userwl::Missing(all, path), QStringList());
    const QList<RecordedRequest> uploads = m_server.requests("/taskapi/v1/dict/customupload");
    for (const RecordedRequest& upload : uploads) {
        const QString sent = TestEnv::tmpDir() + "/sent.uwl";
        QVERIFY(Write(sent, upload.partData("dict")));
        QCOMPARE(userwl::Missing(all, sent), QStringList());
    }
    CheckWorkDir();
}

void TestDaemonWriters::restoredMarkerBesideLinkedLibrary_data()
{
    QTest::addColumn<bool>("clear");   // a clear follows the restore; else the next round
    QTest::newRow("merged by the next round") << false;
    QTest::newRow("cleared") << true;
}

// user.uwl is a link to a damaged library: the restore from the backup marks
// the library it locked, the file the link leads to, so that the next round
// finds the mark and a clear removes it with the words.
void TestDaemonWriters::restoredMarkerBesideLinkedLibrary()
{
    QFETCH(bool, clear);
    const QString path = UserPath();
    const QString libs = TestEnv::tmpDir() + QStringLiteral("/linked-library");
    QDir(libs).removeRecursively();
    const QString real = libs + QStringLiteral("/user.uwl");
    QVERIFY(Write(real, QByteArray(5000, 'z')));
    const QStringList backup{"中国:zhong'guo", "北京:bei'jing"};
    const QStringList server{"中国:zhong'guo", "北京:bei'jing", "上海:shang'hai"};
    QVERIFY(Write(real + ".bak", Lib(backup)));
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(real, path));
    QVERIFY(m_server.setScenario(Scenario(m_server, Lib(server), Utils::GethostMac())));

    auto task = MakeTask();
    task->BeginRound();
    QCOMPARE(task->RestoreUserWordlib(), 0);
    QCOMPARE(userwl::Missing(NameSet(backup), real), QStringList());
    QVERIFY(QFileInfo(path).isSymLink());
    QVERIFY2(QFileInfo::exists(real + ".restored"), "the restore is not marked beside the library");
    QVERIFY2(!QFileInfo::exists(path + ".restored"), "the restore is marked beside the link");

    if (clear) {
        QVERIFY(LibraryClear::Clear(path, 600000));
        QVERIFY(!QFileInfo::exists(real));
    } else {
        auto next = MakeTask();
        Round(*next);
        QCOMPARE(userwl::Missing(NameSet(server), real), QStringList());
        QVERIFY(QFileInfo(path).isSymLink());
    }
    QVERIFY(!QFileInfo::exists(real + ".restored"));
    QVERIFY(!QFileInfo::exists(path + ".restored"));
}

// ---------------------------------------------------------------- system library

// The system library's block merge holds the lock from its copy of the
// library to the replacement.
void TestDaemonWriters::systemMergeHoldsTheLock()
{
    const QString run = QDir(TestEnv::tmpDir()).filePath("sysrun/");
    const QString blocks = QDir(TestEnv::tmpDir()).filePath("sysblocks/");
    QVERIFY(QDir().mkpath(run) && QDir().mkpath(blocks));
    const QString library = QDir(TestEnv::tmpDir()).filePath("sys.uwl");
    QVERIFY(Write(library, Lib(LocalWords())));
    QVERIFY(Write(blocks + "b1.uwl", Lib(ServerWords())));
    // The block's result as the merge tool makes it, which the server names.
    const QString expected = QDir(TestEnv::tmpDir()).filePath("sys-expected.uwl");
    const ProgramRun made = runProgram(TestEnv::program("quillon-merge-wordlib"),
                                       {library, blocks + "b1.uwl", expected}, 120000);
    QVERIFY(made.finishedNormally() && QFileInfo::exists(expected));
    QStringList steps;
    QList<bool> freeAt;
    SysWordlibBlockMerger merger(run, blocks, TestEnv::program("quillon-merge-wordlib"));
    merger.SetStepHook([&](const QString& step) {
        steps << step;
        freeAt << LockIsFree(library);
    });
    QCOMPARE(int(merger.Apply(library, {{1, "b1.uwl", Utils::GetFileMD5(expected)}})),
             int(SysWordlibBlockMerger::Merged));
    QCOMPARE(steps, QStringList({"copied", "merged", "replace-written", "replaced"}));
    QCOMPARE(freeAt.count(true), 0);
    QVERIFY(LockIsFree(library));
}

// ---------------------------------------------------------------- links

// user.uwl is a link; once the round holds the lock of the library it leads
// to, another program points it at a library whose lock its own writer (here
// the test) holds. The round merges into the library it locked and leaves
// the other one to its writer.
void TestDaemonWriters::roundThroughLinkMovedWhileHeld()
{
    const QString path = UserPath();
    const QString libs = TestEnv::tmpDir() + QStringLiteral("/moved-link");
    QDir(libs).removeRecursively();
    const QString first = libs + QStringLiteral("/a/user.uwl");
    const QString second = libs + QStringLiteral("/b/user.uwl");
    QVERIFY(Write(first, m_local));
    QVERIFY(Write(second, m_local));
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(first, path));
    LibraryLock secondHeld(second);
    QVERIFY(secondHeld.Acquire(0));
    const LibraryLock::Stamp before = LibraryLock::Stamp::Of(second);

    bool moved = false;
    auto task = MakeTask([&](const char* at) {
        if (QByteArray(at) == "copy" && !moved)
            moved = QFile::remove(path) && QFile::link(second, path);
    });
    Round(*task);
    QVERIFY2(moved, "the round never reached its copy");
    QVERIFY2(LibraryLock::Stamp::Of(second) == before, "the round wrote a library whose lock another writer held");
    QCOMPARE(userwl::Missing(NameSet(LocalWords()) + NameSet(ServerWords()), first), QStringList());
    QCOMPARE(QFileInfo(path).symLinkTarget(), second);
}

QTEST_GUILESS_MAIN(TestDaemonWriters)
#include "tst_daemonwriters.moc"
