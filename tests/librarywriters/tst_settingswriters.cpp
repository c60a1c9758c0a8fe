// The settings tool's writers of the user library against the real
// word-library tool: the login run installing the server's copy after an
// accepted upload, the login run merging a different server copy (710), let
// in at each of their steps and once with natural timing; the add-words
// import of the word-library page against the daemon's user-library round
// and against the logout run, each let in at every step of the other and
// once with natural timing; and the clear of
// the word-library page, whose question keeps the library on Enter and whose
// OK leaves nothing a later round could bring the words back from. An import
// through a link pointed elsewhere while it runs writes the library it
// locked.

#include "config.h"
#include "fakeserver.h"
#include "libraryclear.h"
#include "librarylock.h"
#include "modalanswerer.h"
#include "serverini.h"
#include "testenv.h"
#include "userwordlibsync.h"
#include "userwordlibtransfer.h"
#include "uwlfixture.h"
#include "wordlibshowwidget.h"
#include "wordlibtool.h"
#include "workdir.h"
#include "writerstest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <thread>

#include <unistd.h>

using namespace writers;

namespace {

const QString kUpload = QStringLiteral("/manuapi/v1/dict/customupload");
const QString kAsk = QStringLiteral("/manuapi/v1/dict/customdownload");
const QString kFile = QStringLiteral("/files/user.uwl");
const QString kLoginId = QStringLiteral("u1001");
const int kWaitMs = 600000;

const uwlfixture::Words kLocal{{QStringLiteral("你好"), QStringLiteral("ni'hao")},
                               {QStringLiteral("世界"), QStringLiteral("shi'jie")}};
const uwlfixture::Words kServerOnly{{QStringLiteral("中国"), QStringLiteral("zhong'guo")},
                                    {QStringLiteral("测试"), QStringLiteral("ce'shi")}};

QSet<QString> Names(const uwlfixture::Words& words)
{
    QSet<QString> names;
    for (const auto& word : words)
        names << word.first;
    return names;
}

QJsonObject Reply(const QString& code, const QJsonValue& data = QJsonValue())
{
    return FakeServer::envelope(code, data.isUndefined() || data.isNull()
                                          ? QJsonValue(QJsonObject{{"md5", "0123456789abcdef0123456789abcdef"}})
                                          : data);
}

} // namespace

class TestSettingsWriters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginRunAgainstToolAppend_data();
    void loginRunAgainstToolAppend();
    void loginRunNaturalTiming_data();
    void loginRunNaturalTiming();
    void importAgainstDaemonRound_data();
    void importAgainstDaemonRound();
    void logoutRunAgainstImport_data();
    void logoutRunAgainstImport();
    void logoutRunLeavesAHeldLibrary();
    void logoutRunSaysAnUnusableLock_data();
    void logoutRunSaysAnUnusableLock();
    void importThroughLinkMovedWhileHeld();
    void clearAsksWithCancelAsDefault();
    void clearRemovesTheBackupsToo();

private:
    void Serve(const QStringList& uploads, const QByteArray& serverCopy);
    QString Library() const { return UserWordlibSync::LibraryPath(kLoginId); }

    FakeServer m_server;
    QByteArray m_local;
    QByteArray m_superset;   // what the server holds after taking the upload
    QByteArray m_other;      // a different copy from another machine
};

void TestSettingsWriters::initTestCase()
{
    TestEnv::requireIsolation();
    m_local = uwlfixture::Build(QStringLiteral("用户词库"), kLocal);
    m_superset = uwlfixture::Build(QStringLiteral("用户词库"), kLocal + kServerOnly);
    m_other = uwlfixture::Build(QStringLiteral("用户词库"), kServerOnly);
    QVERIFY(!m_local.isEmpty() && !m_superset.isEmpty() && !m_other.isEmpty());
    QVERIFY2(m_server.start(QJsonObject()), qPrintable(m_server.errorString()));
}

void TestSettingsWriters::init()
{
    QVERIFY(writeServerIni(m_server.port()));
    Config::SetIsLogin(0);
    Config::Instance()->LoadConfig();
    QDir(Config::wordLibDirPath(0)).removeRecursively();
    m_server.clearRequests();
    QVERIFY(TestEnv::writeFile(Library(), m_local));
}

void TestSettingsWriters::cleanup()
{
    UserWordlibTransfer::SetStepHookForTests({});
    WordlibTool::SetStepHookForTests({});
    WordlibTool::SetProgramForTests(QString());
    Config::SetIsLogin(0);
    Config::SetLoginId(QString());
}

void TestSettingsWriters::Serve(const QStringList& uploads, const QByteArray& serverCopy)
{
    QJsonArray uploadReplies;
    for (const QString& code : uploads)
        uploadReplies.append(Reply(code));
    QJsonObject scenario{{kFile, FakeServer::bytes(serverCopy)},
                         {kAsk, Reply("200", m_server.url(kFile))},
                         {kUpload, uploadReplies.size() == 1 ? uploadReplies.first() : QJsonValue(uploadReplies)}};
    QVERIFY(m_server.setScenario(scenario));
}

void TestSettingsWriters::loginRunAgainstToolAppend_data()
{
    QTest::addColumn<QStringList>("uploads");
    QTest::addColumn<QByteArray>("step");
    // Upload taken (200): the server's copy is installed only over the
    // library the upload read.
    for (const char* step : {"downloaded", "replace"})
        QTest::newRow(qPrintable(QStringLiteral("upload 200, %1").arg(step))) << QStringList{"200"} << QByteArray(step);
    // Another copy on the server (710): merged in, then sent again.
    for (const char* step : {"downloaded", "copy", "merge", "replace"})
        QTest::newRow(qPrintable(QStringLiteral("upload 710, %1").arg(step)))
            << QStringList{"710", "200"} << QByteArray(step);
}

void TestSettingsWriters::loginRunAgainstToolAppend()
{
    QFETCH(QStringList, uploads);
    QFETCH(QByteArray, step);
    const bool merges = uploads.first() == "710";
    Serve(uploads, merges ? m_other : m_superset);
    const QString path = Library();
    const QStringList added = MadeWords(0, 120);
    AppendAtStep append(step, added, path);
    UserWordlibTransfer::SetStepHookForTests([&](const char* at) { append(at); });
    QCOMPARE(UserWordlibSync::UpdateUserWordlib(path, kLoginId), 0);
    QVERIFY2(append.tool(), "the run never reached the step");
    QVERIFY2(Finish(*append.tool()) == 0, qPrintable(Described(*append.tool())));
    QCOMPARE(append.lockWasFree(), !LockedStep(step.constData()));
    if (!LockedStep(step.constData()))
        QVERIFY2(append.statusInStep() == 0, qPrintable(Described(*append.tool())));

    QSet<QString> expected = Names(kLocal) + QSet<QString>(added.begin(), added.end());
    if (merges || step == "replace")
        expected += Names(kServerOnly);
    QCOMPARE(Missing(expected, path), QStringList());
    QCOMPARE(WorkDirLeftovers(), QStringList());
}

void TestSettingsWriters::loginRunNaturalTiming_data()
{
    QTest::addColumn<QStringList>("uploads");
    QTest::newRow("upload 200") << QStringList{"200"};
    QTest::newRow("upload 710") << QStringList{"710", "200"};
}

void TestSettingsWriters::loginRunNaturalTiming()
{
    QFETCH(QStringList, uploads);
    const QString path = Library();
    QSet<QString> expected = Names(kLocal);
    for (int round = 0; round < 4; ++round) {
        // After an accepted upload the server holds what was uploaded: the
        // library as this round finds it, whenever the tool's run lands.
        Serve(uploads, uploads.first() == "710" ? m_other : TestEnv::readFile(path));
        const QStringList added = MadeWords(round * 40, 40);
        auto tool = StartAppend(added, path);
        QVERIFY(tool);
        // A run that fails (the server may be slow to answer) must still
        // leave every word; the tool's run must succeed either way.
        UserWordlibSync::UpdateUserWordlib(path, kLoginId);
        QVERIFY2(Finish(*tool) == 0, qPrintable(Described(*tool)));
        expected += QSet<QString>(added.begin(), added.end());
        QCOMPARE(Missing(expected, path), QStringList());
    }
    QCOMPARE(WorkDirLeftovers(), QStringList());
}

// ---------------------------------------------------------------- add-words import

namespace {

// The add-words import of the word-library page: `words` appended to
// `library` in a run directory of its own, as the page does it.
WordlibTool::ImportResult Import(const QStringList& words, const QString& library)
{
    WorkDir work;
    const QString runDir = work.createRunDir(QStringLiteral("wordlib-add-"));
    const QString text = runDir + QStringLiteral("words.txt");
    TestEnv::writeFile(text, (words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return WordlibTool::RunOnLibrary(QStringLiteral("-append"), text, library, runDir);
}

// Every part of an import's result with the tool's output, for the message
// of a failed check.
QString Described(const WordlibTool::ImportResult& import)
{
    const ProcessResult& run = import.process;
    return QStringLiteral("tool status %1, exit code %2 (%3); library busy %4, install failed %5, installed %6, "
                          "added %7; output: %8 %9")
        .arg(int(run.status))
        .arg(run.exitCode)
        .arg(run.errorString)
        .arg(import.libraryBusy)
        .arg(import.installFailed)
        .arg(import.installed)
        .arg(import.added)
        .arg(QString::fromUtf8(run.standardOutput), QString::fromUtf8(run.standardError));
}

} // namespace

void TestSettingsWriters::importAgainstDaemonRound_data()
{
    QTest::addColumn<int>("step");   // of the import; -1: natural timing
    QTest::newRow("natural timing") << -1;
    QTest::newRow("at the copy") << int(WordlibTool::Step::Copy);
    QTest::newRow("during the tool run") << int(WordlibTool::Step::Run);
    QTest::newRow("at the install") << int(WordlibTool::Step::Install);
}

// The daemon merges a server copy from another machine into the library
// while the page adds words. The daemon's round runs as a program of its own
// (started at the import's step, then left to run; the hook only waits for
// the round to begin). Both sides' words and the library's stay.
void TestSettingsWriters::importAgainstDaemonRound()
{
    QFETCH(int, step);
    WordlibTool::SetProgramForTests(TestEnv::program(QStringLiteral("quillon-wl-tool-fcitx")));
    const QString path = Library();
    const QStringList added = MadeWords(0, 120);
    QProcess round;
    round.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray printed;
    const auto startRound = [&] {
        round.start(QString::fromUtf8(QUILLON_DAEMON_ROUND), {kLoginId, path});
        QVERIFY(round.waitForStarted(kWaitMs));
        // Until the round begins: the fixture's server takes a moment.
        QVERIFY(QTest::qWaitFor([&] {
            round.waitForReadyRead(100);
            printed += round.readAllStandardOutput();
            return printed.startsWith("round\n") || round.state() == QProcess::NotRunning;
        }, kWaitMs));
    };
    bool started = false;
    if (step >= 0) {
        WordlibTool::SetStepHookForTests([&](WordlibTool::Step reached) {
            if (int(reached) == step && !started) {
                started = true;
                startRound();
            }
        });
    } else {
        startRound();
    }
    const WordlibTool::ImportResult import = Import(added, path);
    WordlibTool::SetStepHookForTests({});
    QVERIFY2(step < 0 || started, "the import never reached the step");
    QVERIFY(round.waitForFinished(kWaitMs));
    printed += round.readAllStandardOutput();
    QCOMPARE(round.exitStatus(), QProcess::NormalExit);
    QCOMPARE(round.exitCode(), 0);
    QVERIFY2(import.succeeded(), qPrintable(Described(import)));

    QStringList serverWords = QString::fromUtf8(printed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(serverWords.takeFirst(), QStringLiteral("round"));
    QVERIFY(!serverWords.isEmpty());
    const QSet<QString> expected = Names(kLocal) + QSet<QString>(added.begin(), added.end())
        + QSet<QString>(serverWords.begin(), serverWords.end());
    QCOMPARE(Missing(expected, path), QStringList());
    QCOMPARE(WorkDirLeftovers(), QStringList());
}

void TestSettingsWriters::logoutRunAgainstImport_data()
{
    QTest::addColumn<QByteArray>("step");   // of the logout run; "": natural timing
    QTest::newRow("natural timing") << QByteArray();
    for (const char* step : {"downloaded", "copy", "merge", "replace"})
        QTest::newRow(step) << QByteArray(step);
}

// The logout run finds another copy on the server (710), merges it in and
// sends the merge again; the page adds words at one of its steps. While the
// run holds the library the import waits; before that it runs to its end.
void TestSettingsWriters::logoutRunAgainstImport()
{
    QFETCH(QByteArray, step);
    WordlibTool::SetProgramForTests(TestEnv::program(QStringLiteral("quillon-wl-tool-fcitx")));
    Serve({"710", "200"}, m_other);
    // The run goes while the account is still logged in.
    Config::SetLoginId(kLoginId);
    Config::SetIsLogin(1);
    const QString path = Library();
    QCOMPARE(UserWordlibSync::LibraryPath(Config::GetLoginId()), path);
    const QStringList added = MadeWords(0, 120);
    WordlibTool::ImportResult import;
    std::thread importer;
    bool started = false;
    bool lockWasFree = true;
    if (step.isEmpty()) {
        importer = std::thread([&] { import = Import(added, path); });
    } else {
        UserWordlibTransfer::SetStepHookForTests([&](const char* at) {
            if (step != at || started)
                return;
            started = true;
            lockWasFree = LockIsFree(path);
            importer = std::thread([&] { import = Import(added, path); });
            if (!LockedStep(at))
                importer.join();
        });
    }
    const int logout = UserWordlibSync::QuitUploadUserlib();
    UserWordlibTransfer::SetStepHookForTests({});
    if (importer.joinable())
        importer.join();
    if (!step.isEmpty()) {
        QVERIFY2(started, qPrintable(QStringLiteral("the run never reached the step: %1")
                                         .arg(UserWordlibSync::LogoutLogLine(logout))));
        QCOMPARE(lockWasFree, !LockedStep(step.constData()));
        QCOMPARE(UserWordlibSync::LogoutLogLine(logout), UserWordlibSync::LogoutLogLine(0));
    }
    QVERIFY2(import.succeeded(), qPrintable(Described(import)));

    // With natural timing the run may fail (the server may be slow to
    // answer); the words stay all the same.
    QSet<QString> expected = Names(kLocal) + QSet<QString>(added.begin(), added.end());
    if (logout == 0)
        expected += Names(kServerOnly);
    QCOMPARE(Missing(expected, path), QStringList());
    QCOMPARE(WorkDirLeftovers(), QStringList());
}

// The window waits for the logout run: a library another program keeps
// writing makes the 710 merge give up after the clear's wait, with its own
// log line, and the library stays as it was.
void TestSettingsWriters::logoutRunLeavesAHeldLibrary()
{
    Serve({"710", "200"}, m_other);
    Config::SetLoginId(kLoginId);
    Config::SetIsLogin(1);
    const QString path = Library();
    LibraryLock held(path);
    QVERIFY(held.Acquire(0));
    const int logout = UserWordlibSync::QuitUploadUserlib();
    QCOMPARE(logout, UserWordlibTransfer::kLibraryBusy);
    QCOMPARE(UserWordlibSync::LogoutLogLine(logout),
             QStringLiteral("用户词库正被其他程序写入，未合并服务器词库，退出不更新"));
    QCOMPARE(Words(path), Names(kLocal));
    QCOMPARE(m_server.requests(kUpload).size(), 1);
}

void TestSettingsWriters::logoutRunSaysAnUnusableLock_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");  // part of the lock's own reason
    QTest::newRow("lock file cannot be opened") << "lock directory" << QStringLiteral("cannot open");
    QTest::newRow("second hard link") << "hard link" << QStringLiteral("another name (a hard link)");
}

// The library's lock can never be had: the 710 merge gives up at once, the
// log line names the lock and its reason (the server did nothing wrong),
// and the library stays as it was.
void TestSettingsWriters::logoutRunSaysAnUnusableLock()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    Serve({"710", "200"}, m_other);
    Config::SetLoginId(kLoginId);
    Config::SetIsLogin(1);
    const QString path = Library();
    const QString other = TestEnv::root() + QStringLiteral("/other-name.uwl");
    QFile::remove(other);
    const auto restore = qScopeGuard([&] { QFile::remove(other); });
    if (fault == "hard link")
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
    else
        QVERIFY(QDir().mkpath(LibraryLock::LockPath(path)));

    QString lockError;
    const int logout = UserWordlibSync::QuitUploadUserlib(&lockError);
    QCOMPARE(logout, UserWordlibTransfer::kLibraryUnusable);
    const QString line = UserWordlibSync::LogoutLogLine(logout, lockError);
    QVERIFY2(line.startsWith(QStringLiteral("无法锁定用户词库")) && line.contains(reason)
                 && line.endsWith(QStringLiteral("未合并服务器词库，退出不更新")),
             qPrintable(line));
    QCOMPARE(Words(path), Names(kLocal));
    QCOMPARE(m_server.requests(kUpload).size(), 1);
    QCOMPARE(WorkDirLeftovers(), QStringList());
}

// An import through a link holds the lock of the library the link led to;
// another program then points the link at a library whose lock its own
// writer (here the test) holds. The import reads and replaces the library it
// locked and leaves the other one to its writer.
void TestSettingsWriters::importThroughLinkMovedWhileHeld()
{
    WordlibTool::SetProgramForTests(TestEnv::program(QStringLiteral("quillon-wl-tool-fcitx")));
    const QString libs = TestEnv::tmpDir() + QStringLiteral("/moved-link");
    QDir(libs).removeRecursively();
    const QString first = libs + QStringLiteral("/a/user.uwl");
    const QString second = libs + QStringLiteral("/b/user.uwl");
    const QString link = libs + QStringLiteral("/user.uwl");
    QVERIFY(TestEnv::writeFile(first, m_local));
    QVERIFY(TestEnv::writeFile(second, m_other));
    QVERIFY(QFile::link(first, link));
    LibraryLock secondHeld(second);
    QVERIFY(secondHeld.Acquire(0));
    const LibraryLock::Stamp before = LibraryLock::Stamp::Of(second);

    bool moved = false;
    WordlibTool::SetStepHookForTests([&](WordlibTool::Step reached) {
        if (reached == WordlibTool::Step::Copy && !moved)
            moved = QFile::remove(link) && QFile::link(second, link);
    });
    const QStringList added = MadeWords(0, 30);
    const WordlibTool::ImportResult import = Import(added, link);
    WordlibTool::SetStepHookForTests({});
    QVERIFY(moved);
    QVERIFY2(import.succeeded(), qPrintable(Described(import)));
    QVERIFY2(LibraryLock::Stamp::Of(second) == before, "the import wrote a library whose lock another writer held");
    QCOMPARE(Missing(Names(kLocal) + QSet<QString>(added.begin(), added.end()), first), QStringList());
    QCOMPARE(QFileInfo(link).symLinkTarget(), second);
    QCOMPARE(WorkDirLeftovers(), QStringList());
}

// ---------------------------------------------------------------- clear

namespace {

void ServeThePage(FakeServer& server)
{
    QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", FakeServer::json(QJsonArray{})},
                                           {"POST /manuapi/v1/dict/customDelete", FakeServer::envelope("200")}}));
}

} // namespace

void TestSettingsWriters::clearAsksWithCancelAsDefault()
{
    ServeThePage(m_server);
    Config::Instance()->LoadConfig();
    const QString user = Config::GetUserUwlPath();
    QVERIFY(TestEnv::writeFile(user, m_local));
    WordlibShowWidget page;
    ModalAnswerer answerer;
    answerer.AnswerNextBy([](QWidget* question) { QTest::keyClick(question, Qt::Key_Return); });
    page.findChild<QPushButton*>(QStringLiteral("clear_wordlib_push_button"))->click();
    QCOMPARE(answerer.Notices(), QStringList{QStringLiteral("确定要清空用户词库吗？")});
    QCOMPARE(Words(user), Names(kLocal));
}

// Logged in: the user's library, its backup and the logged-out library all
// go, under their locks (a writer holding one makes the clear wait).
void TestSettingsWriters::clearRemovesTheBackupsToo()
{
    ServeThePage(m_server);
    Config::SetLoginId(kLoginId);
    Config::SetIsLogin(1);
    const QString user = Config::GetUserUwlPath();
    const QString shared = Config::GetDefaultUserUwlPath();
    QCOMPARE(user, Library());
    for (const QString& file : {user + ".bak", shared, shared + ".bak"})
        QVERIFY(TestEnv::writeFile(file, m_local));
    WordlibShowWidget page;
    ModalAnswerer answerer;
    page.findChild<QPushButton*>(QStringLiteral("clear_wordlib_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(2));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsClearing(); }, 60000));
    QCOMPARE(answerer.Notices(), QStringList({QStringLiteral("确定要清空用户词库吗？"), QStringLiteral("清空成功！")}));
    for (const QString& file : {user, user + ".bak", shared, shared + ".bak"})
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));

    // A writer holding the library: the clear waits, then fails without
    // touching it.
    QVERIFY(TestEnv::writeFile(user, m_local));
    LibraryLock held(user);
    QVERIFY(held.Acquire(0));
    QVERIFY(!LibraryClear::Clear(user, 200));
    QCOMPARE(Words(user), Names(kLocal));
    held.Release();
    QVERIFY(LibraryClear::Clear(user, 200));
    QVERIFY(!QFileInfo::exists(user));
}

QTEST_MAIN(TestSettingsWriters)
#include "tst_settingswriters.moc"
