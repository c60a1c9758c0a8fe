// The user word-library task: the library check, the repair from the backup,
// the sync decisions against the fake server, and a fault table in which no
// word of user.uwl or its backup may be lost.

#include "config.h"
#include "fakeserver.h"
#include "programrun.h"
#include "serverfixture.h"
#include "serverrequest.h"
#include "testenv.h"
#include "userwltest.h"
#include "userwordlibupdatetask.h"
#include "utils.h"
#include "wordlibvalidity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

#include <unistd.h>

using namespace userwl;

namespace {

// Client id for the "other" last uploader in the rows, as opposed to `Utils::GethostMac()` for
// "self".
QString Other() { return OtherMachine(); }

QSet<QString> ToSet(const QStringList& words) { return NameSet(words); }

} // namespace

// One fake server runs for the whole test. `init()` resets its scenario and recorded requests,
// wipes the wordlib directory and the task log, and logs out before each case.
class TestUserWordlibTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void validity_data();
    void validity();
    void repair_data();
    void repair();
    void sync_data();
    void sync();
    void mergeTellsTheEngine();
    void serverCopyThatIsNoLibrary_data();
    void serverCopyThatIsNoLibrary();
    void damagedLibraryIsNeitherMergedIntoNorSent_data();
    void damagedLibraryIsNeitherMergedIntoNorSent();
    void faults_data();
    void faults();
    void killedOrDiskFull_data();
    void killedOrDiskFull();
    void loginChangeBetweenSteps();
    void staleMergeTargetIsNotUsed();

private:
    std::unique_ptr<UserWordlibUpdateTask> MakeTask(const QString& mergeTool = QString());
    int Round(UserWordlibUpdateTask& task);
    void PrepareLocal(bool withBackup = true);
    QString FakeMergeTool(const QString& name, const QString& script);

    FakeServer m_server;
    // Every call of the notify hook is recorded as a name and value, in order; the list is cleared
    // in `init()`.
    QList<QPair<QString, QVariant>> m_notices;
    QByteArray m_local;
    // Differs from `m_local`, so a comparison tells whether the library or its backup ended up in
    // a file.
    QByteArray m_backup;
    QByteArray m_serverLib;
};

void TestUserWordlibTask::initTestCase()
{
    FakeServer::Options options;
    // 900 seconds keeps the server alive through the kill rows, whose separate program also talks
    // to it.
    options.lifetimeSec = 900;   // the whole test, kill rows included
    QVERIFY2(m_server.start(FakeServer::devScenario(), options), qPrintable(m_server.errorString()));
    QVERIFY(ServerFixture::Use(m_server));
    m_local = Lib(LocalWords());
    m_backup = Lib(BackupWords());
    m_serverLib = Lib(ServerWords());
    // Guards the later checks: an empty library would make every byte comparison meaningless.
    QVERIFY(!m_local.isEmpty() && !m_backup.isEmpty() && !m_serverLib.isEmpty());
    // Set once for the whole run; nothing in this test resets it.
    ServerRequest::SetWaitCapForTesting(3000);
}

void TestUserWordlibTask::init()
{
    // Removing the wordlib tree and the update log gives each case a clean disk, and makes the
    // log-line counts in `repair` cover one case only.
    QDir(Config::configDirPath() + "wordlib").removeRecursively();
    QFile::remove(Config::configDirPath() + "logs/quillon-userwordlibupdate-log");
    LogOut();
    m_notices.clear();
    // The default scenario offers the server library as last sent from another machine; cases that
    // need something else override it.
    m_server.setScenario(Scenario(m_server, m_serverLib, Other()));
    m_server.clearRequests();
}

std::unique_ptr<UserWordlibUpdateTask> TestUserWordlibTask::MakeTask(const QString& mergeTool)
{
    auto task = std::make_unique<UserWordlibUpdateTask>();
    UserWordlibUpdateTask::Hooks hooks;
    // Zero waits and pauses keep the rounds from sleeping. The repair's second look at a library
    // still happens, only without a pause.
    hooks.saveWaitMs = 0;
    hooks.recheckPauseMs = 0;
    hooks.mergeTool = mergeTool;
    // Routes engine notices into `m_notices` so `mergeTellsTheEngine` can check their order and
    // types.
    hooks.notify = [this](const QString& name, const QVariant& value) { m_notices.append({name, value}); };
    task->SetHooks(hooks);
    return task;
}

// Runs the three steps in round order: begin, repair, then sync. Only the sync step's result is
// returned; the repair's result is checked separately in `repair`.
int TestUserWordlibTask::Round(UserWordlibUpdateTask& task)
{
    task.BeginRound();
    task.RestoreUserWordlib();
    return task.update_user_wordlib();
}

void TestUserWordlibTask::PrepareLocal(bool withBackup)
{
    // The backup is optional, because `sync` needs a library with no backup so that `.bak`
    // afterwards shows the pre-merge library.
    QVERIFY(Write(UserPath(), m_local));
    if (withBackup)
        QVERIFY(Write(UserPath() + ".bak", m_backup));
}

QString TestUserWordlibTask::FakeMergeTool(const QString& name, const QString& script)
{
    // Writes a shell script readable, writable and executable by the owner only. The scripts treat
    // `$1` as the first library and `$3` as the output file.
    const QString path = TestEnv::tmpDir() + "/" + name;
    Write(path, ("#!/bin/sh\n" + script + "\n").toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// ---------------------------------------------------------------- check

void TestUserWordlibTask::validity_data()
{
    // The byte string "<missing>" means the file is not created at all.
    QTest::addColumn<QByteArray>("bytes");   // "<missing>" for no file
    QTest::addColumn<int>("expected");
    // Only the first byte differs from a sound library, so the signature check alone must catch
    // it.
    QByteArray wrongMagic = Lib(LocalWords());
    wrongMagic[0] = 'X';
    // A header with an empty page is well formed but holds no word, and it must still count as
    // invalid.
    QByteArray emptyLib = ServerFixture::Library(1);   // header and an empty page
    QTest::newRow("missing") << QByteArray("<missing>") << int(WordlibValidity::Invalid);
    QTest::newRow("3000 bytes") << QByteArray(3000, 'x') << int(WordlibValidity::Invalid);
    QTest::newRow("wrong signature") << wrongMagic << int(WordlibValidity::Invalid);
    QTest::newRow("no word") << emptyLib << int(WordlibValidity::Invalid);
    QTest::newRow("one word") << Lib({"你好:ni'hao"}) << int(WordlibValidity::Valid);
    QTest::newRow("four words") << Lib(LocalWords()) << int(WordlibValidity::Valid);
}

void TestUserWordlibTask::validity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    const QString path = TestEnv::tmpDir() + "/check.uwl";
    // Removes any file left by an earlier row, so the "missing" row really has no file.
    QFile::remove(path);
    if (bytes != "<missing>")
        QVERIFY(Write(path, bytes));
    QCOMPARE(int(WordlibValidity::Check(path)), expected);
}

// ---------------------------------------------------------------- repair

void TestUserWordlibTask::repair_data()
{
    // "garbled" makes a damaged library of 4096 bytes instead of 3000.
    QTest::addColumn<QString>("p");      // valid, damaged, missing, unreadable
    QTest::addColumn<QString>("bak");    // none, valid, damaged, unreadable
    QTest::addColumn<QString>("expectP");          // local, backup, none, damaged (left as it was)
    QTest::addColumn<bool>("damagedAside");        // P + ".damaged" holds the damaged library
    QTest::addColumn<QString>("expectBak");        // backup, none, damaged, unreadable
    QTest::addColumn<int>("result");
    // How often the library itself went through the validity test: a size
    // no library has needs none; a damaged library of whole pages is looked
    // at again after a pause (the engine may have been saving).
    QTest::addColumn<int>("checksOfP");

    // A sound library is checked once and left alone; the backup stays as it was.
    QTest::newRow("sound library") << "valid" << "valid" << "local" << false << "backup" << 0 << 1;
    // A damaged library is moved to `.damaged` even when there is no backup to restore, so
    // `user.uwl` is left missing.
    QTest::newRow("damaged, no backup") << "damaged" << "none" << "none" << true << "none" << 0 << 0;
    QTest::newRow("damaged, sound backup") << "damaged" << "valid" << "backup" << true << "backup" << 0 << 0;
    QTest::newRow("damaged, damaged backup") << "damaged" << "damaged" << "none" << true << "none" << 0 << 0;
    // 4096 bytes of 'g' have a size a library can have, so the library is checked twice (before
    // and after the pause) before the backup replaces it.
    QTest::newRow("garbled whole pages, sound backup") << "garbled" << "valid" << "backup" << true << "backup" << 0 << 2;
    // The server's copy decides what a missing library becomes, not the backup.
    QTest::newRow("missing, sound backup") << "missing" << "valid" << "none" << false << "backup" << 1 << 0;
    QTest::newRow("missing, no backup") << "missing" << "none" << "none" << false << "none" << 1 << 0;
    // An unreadable library is neither replaced nor moved aside; it is checked once and the backup
    // stays intact.
    QTest::newRow("unreadable library") << "unreadable" << "valid" << "unreadable" << false << "backup" << 0 << 1;
    // When the backup cannot be read, the damaged library stays in place and is not moved aside.
    QTest::newRow("damaged, unreadable backup") << "damaged" << "unreadable" << "damaged" << false << "unreadable" << 0 << 0;
}

void TestUserWordlibTask::repair()
{
    QFETCH(QString, p);
    QFETCH(QString, bak);
    QFETCH(QString, expectP);
    QFETCH(bool, damagedAside);
    QFETCH(QString, expectBak);
    QFETCH(int, result);
    QFETCH(int, checksOfP);
    // The unreadable rows need a user the file permissions stop, which root is not.
    if ((p == "unreadable" || bak == "unreadable") && ::geteuid() == 0)
        QSKIP("root reads every file");

    const QString path = UserPath();
    // 3000 bytes is no library's size; 4096 is, but holds no library.
    const QByteArray damaged = p == "garbled" ? QByteArray(4096, 'g') : QByteArray(3000, 'd');
    // "valid" and "unreadable" get sound content; "unreadable" then loses every permission.
    // "damaged" and "garbled" get the damaged bytes, and "missing" or "none" write nothing.
    auto place = [&](const QString& file, const QString& state, const QByteArray& sound) {
        if (state == "valid" || state == "unreadable")
            QVERIFY(Write(file, sound));
        else if (state == "damaged" || state == "garbled")
            QVERIFY(Write(file, damaged));
        if (state == "unreadable")
            QFile::setPermissions(file, QFileDevice::Permissions());
    };
    place(path, p, m_local);
    place(path + ".bak", bak, m_backup);

    auto task = MakeTask();
    task->BeginRound();
    QCOMPARE(task->RestoreUserWordlib(), result);

    auto expectFile = [&](const QString& file, const QString& state) {
        // Read and write rights are given back before each comparison, so unreadable files can be
        // read here and later removed by `init()`.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (state == "none")
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
        else if (state == "local" || (state == "unreadable" && file == path))
            QCOMPARE(Read(file), m_local);
        else if (state == "unreadable")
            QCOMPARE(Read(file), m_backup);
        else if (state == "backup")
            QCOMPARE(Read(file), m_backup);
        else if (state == "damaged")
            QCOMPARE(Read(file), damaged);
    };
    expectFile(path, expectP);
    expectFile(path + ".bak", expectBak);
    QCOMPARE(QFileInfo::exists(path + ".damaged"), damagedAside);
    if (damagedAside)
        QCOMPARE(Read(path + ".damaged"), damaged);

    const QString log = QString::fromUtf8(Read(Config::configDirPath() + "logs/quillon-userwordlibupdate-log"));
    // Each validity check of the library logs one "filesize is" line, so the count is the
    // `checksOfP` column.
    QCOMPARE(log.count(path + " filesize is: "), checksOfP);
    // The size message appears only for the 3000-byte row, not for the 4096-byte garbled library.
    QCOMPARE(log.contains(":when restore user.uwl size is not valid\n"), p == "damaged");
}

// ---------------------------------------------------------------- sync

void TestUserWordlibTask::sync_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("localExists");
    // "copy" keeps the default server copy. The other values replace the query reply: "same" gives
    // local's MD5, "emptymd5" means no server copy, and 701, 705 and 500 are error replies.
    QTest::addColumn<QString>("query");     // copy, same, emptymd5, 701, 705, 500
    QTest::addColumn<QString>("lastClient"); // self, other
    QTest::addColumn<QString>("uploadCode");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("uploads");
    QTest::addColumn<QString>("expectP");   // local, union, server

    // When the MD5 from the server equals local's, nothing is uploaded or changed.
    QTest::newRow("same md5") << false << true << "same" << "self" << "200" << 0 << 0 << "local";
    QTest::newRow("server has no copy") << false << true << "emptymd5" << "self" << "200" << 2 << 0 << "local";
    QTest::newRow("not logged in, local newer") << false << true << "copy" << "self" << "200" << 0 << 1 << "local";
    // In these rows a merged library ("union") follows either an upload answered with 710, or a
    // logged-in round whose server copy came from another machine.
    QTest::newRow("not logged in, 710") << false << true << "copy" << "other" << "710" << 1 << 1 << "union";
    QTest::newRow("not logged in, 701") << false << true << "copy" << "self" << "701" << 2 << 1 << "local";
    QTest::newRow("not logged in, 705") << false << true << "copy" << "self" << "705" << 2 << 1 << "local";
    QTest::newRow("logged in, same pc") << true << true << "copy" << "self" << "200" << 0 << 1 << "local";
    QTest::newRow("logged in, different pc") << true << true << "copy" << "other" << "200" << 0 << 1 << "union";
    QTest::newRow("logged in, different pc, 710") << true << true << "copy" << "other" << "710" << 0 << 1 << "union";
    QTest::newRow("logged in, same pc, 710") << true << true << "copy" << "self" << "710" << 0 << 1 << "union";
    QTest::newRow("query code 701") << true << true << "701" << "self" << "200" << 1 << 0 << "local";
    QTest::newRow("query 500") << false << true << "500" << "self" << "200" << 1 << 0 << "local";
    // Without a local library the server copy is taken as it is, whatever the login state, and
    // nothing goes up.
    QTest::newRow("no local library") << false << false << "copy" << "other" << "200" << 0 << 0 << "server";
    QTest::newRow("no local library, logged in") << true << false << "copy" << "other" << "200" << 0 << 0 << "server";
}

void TestUserWordlibTask::sync()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, localExists);
    QFETCH(QString, query);
    QFETCH(QString, lastClient);
    QFETCH(QString, uploadCode);
    QFETCH(int, result);
    QFETCH(int, uploads);
    QFETCH(QString, expectP);

    if (loggedIn)
        LogIn("alice");
    if (localExists)
        PrepareLocal(false);
    const QString client = lastClient == "self" ? Utils::GethostMac() : Other();
    QJsonObject scenario = Scenario(m_server, m_serverLib, client, uploadCode);
    const QString queryPath = "/taskapi/v1/dict/customdownload";
    if (query == "same")
        scenario[queryPath] = QueryReply(Md5(m_local), m_server.url("/files/user.uwl"), client);
    else if (query == "emptymd5")
        scenario[queryPath] = QueryReply("", "", client);
    else if (query == "701" || query == "705")
        scenario[queryPath] = FakeServer::envelope(query);
    else if (query == "500")
        scenario[queryPath] = FakeServer::status(500);
    QVERIFY(m_server.setScenario(scenario));

    auto task = MakeTask();
    QCOMPARE(Round(*task), result);

    const QString path = UserPath();
    // The library path contains the login id only when logged in, so "alice" must appear exactly
    // then.
    QCOMPARE(path.contains("/alice/"), loggedIn);
    QSet<QString> expected;
    if (expectP == "local")
        QCOMPARE(Read(path), m_local);
    else if (expectP == "server")
        QCOMPARE(Read(path), m_serverLib);
    else
        expected = ToSet(LocalWords()) + ToSet(ServerWords());
    if (!expected.isEmpty()) {
        QCOMPARE(Missing(expected, path), QStringList());
        // `PrepareLocal(false)` wrote no backup, so `.bak` can only be the library as it was just
        // before the merge.
        QCOMPARE(Read(path + ".bak"), m_local);   // the library before the merge
    }
    // The download, merge target and merge-target backup temporaries must all be gone after a
    // round.
    for (const char* suffix : {".tmp", ".tmp.combine", ".tmp.combine.bak"})
        QVERIFY(!QFileInfo::exists(path + suffix));

    const QList<RecordedRequest> sent = m_server.requests("/taskapi/v1/dict/customupload");
    QCOMPARE(sent.size(), uploads);
    for (const RecordedRequest& upload : sent) {
        // The upload sends an empty loginid when logged out, unlike the downloader's query, which
        // falls back to the MAC.
        QCOMPARE(QString::fromUtf8(upload.partData("loginid")), loggedIn ? QString("alice") : QString());
        QCOMPARE(QString::fromUtf8(upload.partData("clientid")), Utils::GethostMac());
    }
    const QList<RecordedRequest> queries = m_server.requests(queryPath);
    QVERIFY(!queries.isEmpty());
    // The query likewise carries an empty loginid when logged out.
    QCOMPARE(queries.first().query("loginid"), loggedIn ? QString("alice") : QString());
}

void TestUserWordlibTask::mergeTellsTheEngine()
{
    LogIn("alice");
    // Logged in with the default scenario, whose server copy comes from another machine, so this
    // round merges.
    PrepareLocal();
    auto task = MakeTask();
    QCOMPARE(Round(*task), 0);
    QStringList notices;
    for (const auto& notice : m_notices)
        notices << notice.first + "=" + notice.second.toString();
    // The engine must save, be blocked from saving, reload, then be allowed to save again, in
    // exactly this order.
    QCOMPARE(notices, QStringList({"saveUserWordlib=", "userWordlibCanSave=0", "loadWordlib=", "userWordlibCanSave=1"}));
    // The can-save value must be a real int, which the string comparison above cannot tell from
    // "0".
    QCOMPARE(m_notices.at(1).second.type(), QVariant::Int);
}

// A server copy that arrives whole (its MD5 is the one the server gave) but
// is no library holds no word to merge: the sound local library goes up over
// it, once (a library restored from its backup, logged in or not, and a
// logged-in user's library whose server copy came from another machine),
// and the restore is no longer marked. The next round finds the server's
// MD5 its own and does nothing. A copy that arrives cut or altered keeps
// the rule for a failed download: nothing goes up, the next round tries
// again.
void TestUserWordlibTask::serverCopyThatIsNoLibrary_data()
{
    QTest::addColumn<bool>("restored");       // user.uwl damaged, its backup sound
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("lastClient");  // self, other
    QTest::addColumn<QString>("arrives");     // whole, cut, altered
    QTest::addColumn<bool>("uploaded");

    QTest::newRow("restored, logged out") << true << false << "self" << "whole" << true;
    QTest::newRow("restored, logged in, same pc") << true << true << "self" << "whole" << true;
    QTest::newRow("restored, logged in, different pc") << true << true << "other" << "whole" << true;
    QTest::newRow("logged in, different pc") << false << true << "other" << "whole" << true;
    QTest::newRow("restored, the copy arrives cut") << true << false << "self" << "cut" << false;
    QTest::newRow("restored, the copy arrives altered") << true << false << "self" << "altered" << false;
    QTest::newRow("logged in, different pc, the copy arrives cut") << false << true << "other" << "cut" << false;
}

void TestUserWordlibTask::serverCopyThatIsNoLibrary()
{
    QFETCH(bool, restored);
    QFETCH(bool, loggedIn);
    QFETCH(QString, lastClient);
    QFETCH(QString, arrives);
    QFETCH(bool, uploaded);

    if (loggedIn)
        LogIn("alice");
    PrepareLocal();
    const QString path = UserPath();
    // 5000 bytes of 'z' make the library damaged, so the round restores it from the backup.
    if (restored)
        QVERIFY(Write(path, QByteArray(5000, 'z')));
    const QByteArray sound = restored ? m_backup : m_local;

    // What the server holds: 20 KiB that are no library.
    const QByteArray junk(20480, 'z');
    // The server advertises the MD5 of the whole `junk`, so a cut (first 16384 bytes) or altered
    // (one byte at offset 100) copy no longer matches it.
    QByteArray served = junk;
    if (arrives == "cut")
        served = junk.left(16384);
    else if (arrives == "altered")
        served[100] = 'y';
    const QString client = lastClient == "self" ? Utils::GethostMac() : Other();
    QJsonObject scenario = Scenario(m_server, junk, client);
    scenario["/files/user.uwl"] = FakeServer::bytes(served);
    QVERIFY(m_server.setScenario(scenario));

    auto task = MakeTask();
    Round(*task);
    const QString log = QString::fromUtf8(Read(Config::configDirPath() + "logs/quillon-userwordlibupdate-log"));
    QCOMPARE(Read(path), sound);
    const QList<RecordedRequest> sent = m_server.requests("/taskapi/v1/dict/customupload");
    if (!uploaded) {
        QCOMPARE(sent.size(), 0);
        // A failed download leaves the `.restored` mark exactly when a restore happened, so the
        // next round still knows.
        QCOMPARE(QFileInfo::exists(path + ".restored"), restored);
        QVERIFY2(log.contains(":download useruwl file is not valid\n"), qPrintable(log));
        return;
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().partData("dict"), sound);
    QVERIFY(!QFileInfo::exists(path + ".restored"));
    QVERIFY2(log.contains(":server copy of user.uwl is no word library, not merged\n"), qPrintable(log));
    // Sending the library up must not touch the backup.
    QCOMPARE(Read(path + ".bak"), m_backup);

    // The server now holds what went up.
    QVERIFY(m_server.setScenario(Scenario(m_server, sound, Utils::GethostMac())));
    m_server.clearRequests();
    task = MakeTask();
    QCOMPARE(Round(*task), 0);
    QCOMPARE(m_server.requests("/taskapi/v1/dict/customupload").size(), 0);
    QCOMPARE(m_server.requests("/files/user.uwl").size(), 0);
    QCOMPARE(Read(path), sound);
}

// A damaged library the round's repair did not get to (another program had
// it then) is neither merged into nor sent: the upload and the merge each
// judge what they read.
void TestUserWordlibTask::damagedLibraryIsNeitherMergedIntoNorSent_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("lastClient");  // self, other
    QTest::addColumn<QString>("said");
    const QString notSent = ":user.uwl fails the validity test, nothing uploaded\n";
    QTest::newRow("logged out") << false << "self" << notSent;
    QTest::newRow("logged in, same pc") << true << "self" << notSent;
    QTest::newRow("logged in, different pc") << true << "other"
                                             << ":user.uwl is damaged, server copy not merged into it\n";
}

void TestUserWordlibTask::damagedLibraryIsNeitherMergedIntoNorSent()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, lastClient);
    QFETCH(QString, said);
    if (loggedIn)
        LogIn("alice");
    PrepareLocal();
    const QString path = UserPath();
    // Whole pages that hold no library.
    const QByteArray damaged(8192, 'z');
    QVERIFY(Write(path, damaged));
    const QString client = lastClient == "self" ? Utils::GethostMac() : Other();
    QVERIFY(m_server.setScenario(Scenario(m_server, m_serverLib, client)));

    auto task = MakeTask();
    task->BeginRound();
    // Logged out the result is 2, logged in 0; in both cases nothing is uploaded, and the damaged
    // library and its backup stay byte for byte.
    QCOMPARE(task->update_user_wordlib(), loggedIn ? 0 : 2);
    const QString log = QString::fromUtf8(Read(Config::configDirPath() + "logs/quillon-userwordlibupdate-log"));
    QVERIFY2(log.contains(said), qPrintable(log));
    QCOMPARE(m_server.requests("/taskapi/v1/dict/customupload").size(), 0);
    QCOMPARE(Read(path), damaged);
    QCOMPARE(Read(path + ".bak"), m_backup);
}

// ---------------------------------------------------------------- faults

// Every row: logged in, the server's copy comes from another machine, so the
// round downloads and merges; the fault strikes on the way. Afterwards every
// word of user.uwl and of its backup must still be in user.uwl.
void TestUserWordlibTask::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("query 500") << "query500";
    QTest::newRow("query silent") << "querysilent";
    QTest::newRow("download 500") << "download500";
    QTest::newRow("download silent") << "downloadsilent";
    QTest::newRow("download truncated") << "truncated";
    QTest::newRow("download dropped") << "dropped";
    QTest::newRow("download not a library") << "garbage";
    QTest::newRow("upload 500") << "upload500";
    QTest::newRow("merge tool fails") << "mergefails";
    QTest::newRow("merge tool writes junk") << "mergejunk";
    QTest::newRow("merge tool missing") << "mergemissing";
    QTest::newRow("merge tool copies the first library only") << "mergefirst";
    QTest::newRow("damaged library, sound backup") << "damagedlocal";
}

void TestUserWordlibTask::faults()
{
    QFETCH(QString, fault);
    LogIn("alice");
    PrepareLocal();
    const QString path = UserPath();
    // The words that must survive: the library's and the backup's. In the "damagedlocal" row only
    // the backup's remain, since the library is overwritten with 5000 bytes of 'z'.
    QSet<QString> before = ToSet(LocalWords()) + ToSet(BackupWords());
    if (fault == "damagedlocal") {
        QVERIFY(Write(path, QByteArray(5000, 'z')));
        before = ToSet(BackupWords());
    }

    QJsonObject scenario = Scenario(m_server, m_serverLib, Other());
    QString mergeTool;
    if (fault == "query500")
        scenario["/taskapi/v1/dict/customdownload"] = FakeServer::status(500);
    else if (fault == "querysilent")
        scenario["/taskapi/v1/dict/customdownload"] = FakeServer::silence();
    else if (fault == "download500")
        scenario["/files/user.uwl"] = FakeServer::status(500);
    else if (fault == "downloadsilent")
        scenario["/files/user.uwl"] = FakeServer::silence();
    else if (fault == "truncated")
        scenario["/files/user.uwl"] = FakeServer::bytes(m_serverLib.left(m_serverLib.size() - 1024));
    else if (fault == "dropped")
        scenario["/files/user.uwl"] = ServerFixture::Dropped();
    else if (fault == "garbage")
        scenario["/files/user.uwl"] = FakeServer::bytes(QByteArray(m_serverLib.size(), 'g'));
    else if (fault == "upload500")
        scenario["POST /taskapi/v1/dict/customupload"] = FakeServer::status(500);
    else if (fault == "mergefails")
        mergeTool = FakeMergeTool("merge-fails", "exit 1");
    else if (fault == "mergejunk")
        mergeTool = FakeMergeTool("merge-junk", "head -c 4096 /dev/zero > \"$3\"; exit 1");
    else if (fault == "mergemissing")
        mergeTool = TestEnv::tmpDir() + "/no-such-merge-tool";
    else if (fault == "mergefirst")
        mergeTool = FakeMergeTool("merge-first", "cat \"$1\" > \"$3\"; exit 1");
    QVERIFY(m_server.setScenario(scenario));

    auto task = MakeTask(mergeTool);
    Round(*task);
    // Whatever the fault, the library ends valid and holds every word counted above.
    QCOMPARE(Missing(before, path), QStringList());
    QCOMPARE(int(WordlibValidity::Check(path)), int(WordlibValidity::Valid));
}

void TestUserWordlibTask::killedOrDiskFull_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("kill at repair") << QStringList{"--kill-at", "repair"};
    QTest::newRow("kill at download") << QStringList{"--kill-at", "download"};
    QTest::newRow("kill at merge") << QStringList{"--kill-at", "merge"};
    QTest::newRow("kill before replace") << QStringList{"--kill-at", "replace"};
    QTest::newRow("kill after replace") << QStringList{"--kill-at", "replaced"};
    QTest::newRow("kill at upload") << QStringList{"--kill-at", "upload"};
    // The `--fsize` rows cap the size of the files the driver may write (2, 5 or 6 KiB) instead of
    // killing it.
    QTest::newRow("disk full at 2 KiB") << QStringList{"--fsize", "2048"};
    QTest::newRow("disk full at 5 KiB") << QStringList{"--fsize", "5120"};
    QTest::newRow("disk full at 6 KiB") << QStringList{"--fsize", "6144"};
}

void TestUserWordlibTask::killedOrDiskFull()
{
    QFETCH(QStringList, args);
    LogIn("alice");
    PrepareLocal();
    const QString path = UserPath();
    // The kill at the repair step needs a damaged library to repair, and then only the backup's
    // words count as present.
    if (args.first() == "--kill-at" && args.last() == "repair")
        QVERIFY(Write(path, QByteArray(5000, 'z')));   // a damaged library makes the round repair
    const QSet<QString> before = args.last() == "repair" ? ToSet(BackupWords())
                                                         : ToSet(LocalWords()) + ToSet(BackupWords());

    // The round runs in a separate driver program, so a kill or a size limit ends that program and
    // not the test.
    const ProgramRun run = runProgram(QStringLiteral(USERWL_ROUND_DRIVER), args, 120000);
    QVERIFY2(run.started && !run.timedOut, qPrintable(run.errorString + run.err));
    const QByteArray log = Read(Config::configDirPath() + "logs/quillon-userwordlibupdate-log");
    // A kill row must end in a crash; the failure message shows the log and the driver's stderr.
    if (args.first() == "--kill-at")
        QVERIFY2(run.crashed, (log + run.err).constData());
    // Right after the stop every word is still in the library or its backup.
    QCOMPARE(Missing(before, QStringList{path, path + ".bak"}), QStringList());

    // The next round, unhindered, brings everything together.
    auto task = MakeTask();
    Round(*task);
    // A round in this process, with no fault, must leave every earlier word plus the server's in
    // the library.
    QCOMPARE(Missing(before + ToSet(ServerWords()), path), QStringList());
}

void TestUserWordlibTask::loginChangeBetweenSteps()
{
    LogIn("alice");
    PrepareLocal();
    const QString alicePath = UserPath();
    auto task = std::make_unique<UserWordlibUpdateTask>();
    UserWordlibUpdateTask::Hooks hooks;
    hooks.saveWaitMs = 0;
    hooks.recheckPauseMs = 0;
    hooks.notify = [](const QString&, const QVariant&) {};
    // The step hook switches the login to bob when the round reaches "merge", between the download
    // and the write-back.
    hooks.step = [](const char* step) {
        if (QByteArray(step) == "merge")
            LogIn("bob");
    };
    task->SetHooks(hooks);
    Round(*task);
    // Alice's library and backup are unchanged, and no upload is made after the switch.
    QCOMPARE(Read(alicePath), m_local);
    QCOMPARE(Read(alicePath + ".bak"), m_backup);
    // `UserPath()` now names bob's library, which must not have been created from alice's data.
    QVERIFY(!QFileInfo::exists(UserPath()));   // bob's library was not made from alice's
    QCOMPARE(m_server.requests("/taskapi/v1/dict/customupload").size(), 0);
}

void TestUserWordlibTask::staleMergeTargetIsNotUsed()
{
    LogIn("alice");
    PrepareLocal();
    const QString path = UserPath();
    // An earlier round was stopped with an old copy as merge target.
    QVERIFY(Write(path + ".tmp.combine", Lib({"旧词:jiu'ci"})));
    QVERIFY(Write(path + ".tmp", m_backup));
    auto task = MakeTask();
    // The round succeeds with local and server words, leaves out the leftover's word, and removes
    // both leftover files.
    QCOMPARE(Round(*task), 0);
    QCOMPARE(Missing(ToSet(LocalWords()) + ToSet(ServerWords()), path), QStringList());
    QVERIFY(!Words(path).contains("旧词"));
    QVERIFY(!QFileInfo::exists(path + ".tmp.combine"));
    QVERIFY(!QFileInfo::exists(path + ".tmp"));
}

QTEST_GUILESS_MAIN(TestUserWordlibTask)
#include "tst_userwordlibtask.moc"
