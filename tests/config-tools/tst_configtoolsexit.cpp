// The staged settings tool ends (确定, 取消, its close button, the window
// manager's close, or SIGTERM, SIGINT, SIGHUP, also one that comes while the
// process still waits for the work; a logout through the desktop's session
// manager, or the X display killed, on an X server of the test's own) while
// work on the user's word library is under way: the synchronisation its login started, a clear, an import of
// typed words or of a file, or downloads of the server's libraries; waiting
// for the engine, for another program that has the library (a forked holder
// of its lock), or for a slow server. A hand in the real program
// (tests/support/programhand) clicks and types as the user would; a second
// connection watches what the engine is told.
//
// The user is done with the window: it goes at once, and a start of the tool
// from then on opens a window of its own instead of handing its message to a
// process that shows none. An import or a clear the user asked for is
// carried out first, its waits included (within their bounds), in the order
// the user asked for them, its outcome in the log; other work waits for
// nobody any more: the process ends within the bound of the step it was in.
// Only an end of the session gives an import or a clear up. The library is
// whole, and the engine has been told what it is owed before the process is
// gone. A logout
// goes through, whatever the tool shows (a question, a notice); a display
// that goes ends the tool as an end signal does, with a status that says so.
// The end of the session is heard while the process waits for the work
// after its window went as at any other time: the session manager is
// answered at once, and the log says which end gave the work up.
#include "busobserver.h"
#include "config.h"
#include "drivenprogram.h"
#include "fakeserver.h"
#include "forkedholder.h"
#include "laterstart.h"
#include "launchtoken.h"
#include "librarylock.h"
#include "messagelog.h"
#include "notafile.h"
#include "ownxserver.h"
#include "serverini.h"
#include "signalprocess.h"
#include "singleinstance.h"
#include "stopatpreload.h"
#include "testenv.h"
#include "testsessionmanager.h"
#include "userwordlibsync.h"
#include "utils.h"
#include "uwlfixture.h"
#include "waitfor.h"
#include "wayout.h"
#include "wordlibtool.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include <signal.h>

namespace {

const QString kUser = QStringLiteral("u1001");
const QString kDownload = QStringLiteral("/files/user.uwl");
// The longest a wait for another program's lock may last where a user meets
// it, the end of the window included.
constexpr int kLockWaitBoundMs = 30000;
// A download that is still under way when the user leaves, and long after.
constexpr int kSlowDownloadMs = 15000;
// Starting the program and logging in on a loaded machine.
constexpr int kStepMs = 60000;
// The server's delete of its copy of the library takes a while.
constexpr int kSlowDeleteMs = 3000;
// The first of two downloads lasts long enough for the second to be queued
// behind it; the second is still under way when the user leaves.
constexpr int kFirstDownloadMs = 5000;
constexpr int kSecondDownloadMs = 120000;
const QString kDelete = QStringLiteral("/manuapi/v1/dict/customDelete");
// Long enough that a signal sent once the window is gone comes while the
// way out still waits for the delete, on a loaded machine too.
constexpr int kSlowerDeleteMs = 8000;
// A process whose way out waits for a word-library tool that never ends by
// itself is ended by a signal within this bound (a session's end grants a
// few seconds; generous for a loaded machine).
constexpr int kEndAfterSignalMs = 10000;
// How the leaving is asked for, besides a button's name or a signal's.
const QByteArray kWindowManager("window manager's close");
// The desktop logs out through its session manager (the tool on an X
// server of the test's own).
const QByteArray kLogout("logout");
// The X server of the tool's display is killed.
const QByteArray kDisplayKilled("display killed");

// What the engine is told, as the observer writes it.
const QString kClear = QStringLiteral("engine clearUserWordlib s:");
const QString kLoad = QStringLiteral("engine loadWordlib s:");
const QString kSave = QStringLiteral("engine saveUserWordlib s:");
const QString kHold = QStringLiteral("engine userWordlibCanSave i:0");
const QString kRelease = QStringLiteral("engine userWordlibCanSave i:1");

// The end signal of that name; 0 for any other name.
int signalNamed(const QByteArray& name)
{
    return name == "SIGTERM" ? SIGTERM : name == "SIGINT" ? SIGINT : name == "SIGHUP" ? SIGHUP : 0;
}

// Where the tool runs: offscreen, or on an X server of the test's own with
// the desktop's session manager.
struct Desktop {
    std::unique_ptr<OwnXServer> display;
    std::unique_ptr<TestSessionManager> sessionManager;
};

// The desktop that the ways of leaving `ways` need (none for the others),
// and the tool's environment on it; false (with the reason logged) when it
// did not start.
bool desktopFor(const QByteArrayList& ways, Desktop& desktop, QProcessEnvironment& env)
{
    if (!ways.contains(kLogout) && !ways.contains(kDisplayKilled))
        return true;
    desktop.display = std::make_unique<OwnXServer>();
    if (!desktop.display->start())
        return false;
    env = desktop.display->environment(env);
    if (!ways.contains(kLogout))
        return true;
    desktop.sessionManager = std::make_unique<TestSessionManager>();
    if (!desktop.sessionManager->start())
        return false;
    env = desktop.sessionManager->environment(env);
    return true;
}

// The hand's line that leaves `how` (a button's name, or kWindowManager)
// and the start of the hand's reply to it; empty for the other ways.
QPair<QByteArray, QByteArray> handLeaving(const QByteArray& how)
{
    if (signalNamed(how) != 0 || how == kLogout || how == kDisplayKilled)
        return {};
    if (how == kWindowManager)
        return {"close close_push_button", "closing close_push_button"};
    return {"click " + how, "clicking " + how};
}

// Asks the tool to leave `how`: a signal, a window manager's close, a
// logout, the display killed, or a click on the button of that name. False
// (with the reason logged) when that could not be asked, or when the
// session manager's logout did not go through.
bool askToLeave(DrivenProgram& tool, const QByteArray& how, Desktop& desktop)
{
    bool asked = false;
    if (const int signalNumber = signalNamed(how)) {
        asked = SignalProcess(tool.pid(), signalNumber) == 0;
    } else if (how == kLogout) {
        desktop.sessionManager->logOut();
        const TestSessionManager::Logout logout = desktop.sessionManager->waitForLogout(kStepMs);
        const QString record = desktop.sessionManager->record().join(QStringLiteral(" | "));
        if (logout != TestSessionManager::Logout::WentThrough) {
            qWarning("the logout did not go through: %s; %s", qPrintable(record), qPrintable(tool.seen()));
            return false;
        }
        qInfo("%s", qPrintable(record));
        return true;
    } else if (how == kDisplayKilled) {
        asked = desktop.display->kill();
    } else {
        const auto [line, reply] = handLeaving(how);
        asked = !tool.command(line, reply).isEmpty();
    }
    if (!asked)
        qWarning("could not leave by %s: %s", how.constData(), qPrintable(tool.seen()));
    return asked;
}

QStringList engineOnly(const QStringList& seen)
{
    return seen.filter(QRegularExpression(QStringLiteral("^engine ")));
}

QString toolLog()
{
    return QString::fromUtf8(TestEnv::readFile(Utils::GetConfigDirPath() + QStringLiteral("config_tools.log")));
}

QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString toolName()
{
    return SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
}

qint64 nameOwner()
{
    return QDBusConnection::sessionBus().interface()->servicePid(toolName()).value();
}

// Whether the process that owns the tool's name answers there: its window
// is up then (the name comes a moment before the rest of the start).
bool answers(qint64 pid)
{
    if (nameOwner() != pid)
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(toolName(), QStringLiteral("/com/corvane/quillon/Instance"),
                                                      QStringLiteral("com.corvane.quillon.Instance"),
                                                      QStringLiteral("Message"));
    ask << QStringLiteral("are you up") << qlonglong(QCoreApplication::applicationPid());
    return QDBusConnection::sessionBus().call(ask, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

bool isRunning(qint64 pid)
{
    return laterstart::RunningAmong({pid}) == QList<qint64>{pid};
}

// Whether another program still has `library` (its lock cannot be had).
bool stillHeld(const QString& library)
{
    LibraryLock probe(QFile::encodeName(library).toStdString());
    return !probe.Acquire(0) && probe.failure() == LibraryLock::Failure::Busy;
}

// How the log names the end of the session that gave the work up: the
// first of `how` and `then` that ends it.
QString givenUpAs(const QByteArray& how, const QByteArray& then)
{
    for (const QByteArray& way : {how, then}) {
        if (signalNamed(way) != 0)
            return QStringLiteral("given up as the end signal %1 came").arg(QString::fromLatin1(way));
        if (way == kLogout)
            return QStringLiteral("given up as the desktop logged out");
        if (way == kDisplayKilled)
            return QStringLiteral("given up as the display went away");
    }
    return QString();
}

} // namespace

class TestConfigToolsExit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void leavingDuringTheSync_data();
    void leavingDuringTheSync();
    void leavingWithLibraryWorkUnderWay_data();
    void leavingWithLibraryWorkUnderWay();
    void userLibraryNotAFile_data();
    void userLibraryNotAFile();
    void laterStartHasTheLibraryAfterTheLeavingTool_data();
    void laterStartHasTheLibraryAfterTheLeavingTool();

private:
    // Starts the tool with the hand and waits for its window; false (with
    // the reason logged) when that did not work.
    bool start(DrivenProgram& tool,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    // The same, then logs in.
    bool startAndLogIn(DrivenProgram& tool);

    FakeServer m_server;
    QString m_program;
    QByteArray m_local;
    QByteArray m_remote;
};

void TestConfigToolsExit::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY2(m_server.start(QJsonObject()), qPrintable(m_server.errorString()));
    QVERIFY(writeServerIni(m_server.port()));
    m_program = TestEnv::program(QStringLiteral("quillon-config-tools"));
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    m_local = uwlfixture::Build(QStringLiteral("用户词库"), {{QStringLiteral("你好"), QStringLiteral("ni'hao")}});
    m_remote = uwlfixture::Build(QStringLiteral("用户词库"), {{QStringLiteral("中国"), QStringLiteral("zhong'guo")}});
    QVERIFY(!m_local.isEmpty() && !m_remote.isEmpty());
}

bool TestConfigToolsExit::start(DrivenProgram& tool, const QProcessEnvironment& env)
{
    if (!tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, env)) {
        qWarning("the settings tool did not start");
        return false;
    }
    QDeadlineTimer up(kStepMs);
    while (!answers(tool.pid())) {
        if (up.hasExpired() || tool.process().state() != QProcess::Running) {
            qWarning("the settings tool did not come up: %s", qPrintable(tool.seen()));
            return false;
        }
        QTest::qWait(100);
    }
    return true;
}

bool TestConfigToolsExit::startAndLogIn(DrivenProgram& tool)
{
    if (!start(tool))
        return false;
    const bool loggedIn = !tool.command("click account_option_button", "clicked").isEmpty()
        && !tool.command("type account_lineedit user@example.com", "typed").isEmpty()
        && !tool.command("type password_lineedit secret1", "typed").isEmpty()
        && !tool.command("click login_btn", "clicked").isEmpty();
    if (!loggedIn)
        qWarning("the hand could not log in: %s", qPrintable(tool.seen()));
    return loggedIn;
}

void TestConfigToolsExit::leavingDuringTheSync_data()
{
    // A button's name, a signal ("SIGTERM"), or kWindowManager (its close).
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("slowDownload");
    QTest::newRow("确定 while another program has the library") << QByteArray("confirm_button") << true << false;
    QTest::newRow("取消 while another program has the library") << QByteArray("cancel_button") << true << false;
    QTest::newRow("close button while another program has the library")
        << QByteArray("close_push_button") << true << false;
    QTest::newRow("确定 during a slow download, the library then held")
        << QByteArray("confirm_button") << true << true;
    QTest::newRow("close button during a slow download, the library free")
        << QByteArray("close_push_button") << false << true;
    // Alt+F4 or the desktop's close: the way of the close button.
    QTest::newRow("window manager's close during a slow download, the library free")
        << kWindowManager << false << true;
    QTest::newRow("SIGTERM while another program has the library") << QByteArray("SIGTERM") << true << false;
}

void TestConfigToolsExit::leavingDuringTheSync()
{
    QFETCH(QByteArray, button);
    QFETCH(bool, held);
    QFETCH(bool, slowDownload);
    // Every row logs in afresh.
    Config::SetIsLogin(0);
    const QString library = UserWordlibSync::LibraryPath(kUser);
    const QString dir = QFileInfo(library).path();
    QVERIFY(QDir(dir).removeRecursively());
    QVERIFY(TestEnv::writeFile(library, m_local));
    const QJsonObject file = FakeServer::bytes(m_remote);
    QVERIFY(m_server.setScenario({
        {"POST /manuapi/v1/user/login",
         FakeServer::envelope("200", QJsonObject{{"username", "n"}, {"loginid", kUser}, {"clientid", "c1"}})},
        {"/manuapi/v1/dict/customupload", FakeServer::envelope("200", QJsonObject{{"md5", "x"}})},
        {"/manuapi/v1/dict/customdownload", FakeServer::envelope("200", m_server.url(kDownload))},
        {kDownload, slowDownload ? FakeServer::delayed(file, kSlowDownloadMs) : file},
        {"default", FakeServer::envelope("200", false)},
    }));
    m_server.clearRequests();

    std::unique_ptr<ForkedHolder> other;
    if (held) {
        other = ForkedHolder::HoldingLibraryLock(library);
        QCOMPARE(other->report(), QByteArray("held"));
    }

    BusObserver bus;
    QVERIFY(bus.isConnected());
    DrivenProgram first;
    QVERIFY(startAndLogIn(first));
    // Where the synchronisation is when the user leaves: in the download,
    // or past it, at the library's lock.
    if (slowDownload)
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests(kDownload).isEmpty(), kStepMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(library + ".tmp.tools"), kStepMs);
    const int signalNumber = signalNamed(button);
    Desktop none;
    QVERIFY(askToLeave(first, button, none));
    QElapsedTimer sinceClick;
    sinceClick.start();

    // The name goes with the window, not with the process (a start that
    // found it still taken would hand its message to a tool that shows no
    // window).
    const bool freed = waitFor([&] { return nameOwner() != first.pid() || !isRunning(first.pid()); }, kStepMs);
    const bool freedWhileRunning = freed && isRunning(first.pid());
    qInfo("the name was %s %lld ms after the click", freed ? "free" : "still taken", sinceClick.elapsed());

    // A start now is the tool's one window: it handed its message to nobody.
    DrivenProgram later;
    QVERIFY(later.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}));
    QVERIFY2(waitFor([&] { return answers(later.pid()) || later.process().state() != QProcess::Running; }, kStepMs)
                 && answers(later.pid()),
             qPrintable(QStringLiteral("the later start shows no window (exit code %1); %2")
                            .arg(later.process().exitCode())
                            .arg(later.seen())));
    qInfo("the later start's window was up %lld ms after the click; the leaving tool %s", sinceClick.elapsed(),
          isRunning(first.pid()) ? "still ran" : "had ended");
    const QByteArray log = TestEnv::readFile(MessageLog::Path());
    QVERIFY(!laterstart::HeardFrom(log, later.pid()));
    QVERIFY(!log.contains(QStringLiteral("no instance of this user took the message (pid %1)")
                              .arg(later.pid())
                              .toUtf8()));
    if (slowDownload)
        QVERIFY2(freedWhileRunning, "the tool kept its name until its process ended");

    // The leaving tool waits for nobody past the step it was in.
    const qint64 bound = kLockWaitBoundMs + (slowDownload ? kSlowDownloadMs : 0);
    QVERIFY2(first.process().state() == QProcess::NotRunning
                 || first.process().waitForFinished(int(qMax<qint64>(1, bound - sinceClick.elapsed()))),
             "the leaving tool still runs past the bound of a wait for another program");
    qInfo("the leaving tool ended %lld ms after the click", sinceClick.elapsed());
    QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.process().exitCode(), signalNumber != 0 ? 128 + signalNumber : 0);
    QCOMPARE(laterstart::RunningAmong({first.pid(), later.pid()}), QList<qint64>{later.pid()});
    // The engine, whatever the run came to, was told to reload before the
    // process was gone: the three messages close what it heard.
    const QStringList heard = engineOnly(bus.takeAll());
    QVERIFY2(heard.mid(heard.size() - 3) == (QStringList{kHold, kLoad, kRelease}), qPrintable(heard.join(" | ")));

    // Whole: as it was, or the server's copy with the previous one beside it.
    if (held) {
        QCOMPARE(TestEnv::readFile(library), m_local);
        QVERIFY(!QFileInfo::exists(library + ".bak.tools"));
    } else {
        QCOMPARE(TestEnv::readFile(library), m_remote);
        QCOMPARE(TestEnv::readFile(library + ".bak.tools"), m_local);
    }
    QCOMPARE(QDir(dir).entryList({"*.tmp.tools", ".download-*"}, QDir::Files | QDir::Hidden), QStringList());
    laterstart::Stop(later.process());
    if (other)
        QVERIFY(other->kill());
}

void TestConfigToolsExit::leavingWithLibraryWorkUnderWay_data()
{
    // "clear", "import" (of typed words), "file" (a text file's import),
    // "clear, import" (a clear confirmed, then an import of typed words
    // asked for), "download" or "none"
    QTest::addColumn<QByteArray>("work");
    // Where the work is when the user leaves: "lock" (waiting for another
    // program that has the library), "lock, let go" (an import or a clear
    // waiting so, the other program letting the library go once the window
    // is gone),
    // "engine" (an import in the engine's time to save: the leaving asked
    // in the same breath as 导入, or as the file dialog closes), "tool" (an
    // import's word-library tool runs, held just before it puts its result
    // in place), "question" (the
    // clear's question open), "notice" (a clear's outcome shown, the
    // server's copy not yet asked to go), "delete" (the server deletes its
    // copy), "queue" (one download installed, the next under way); "idle"
    // for no work ("none").
    QTest::addColumn<QByteArray>("when");
    // A button's name, a signal ("SIGTERM", "SIGINT", "SIGHUP"),
    // kWindowManager (its close), kLogout or kDisplayKilled.
    QTest::addColumn<QByteArray>("how");
    // A signal, kLogout or kDisplayKilled that comes once the window is
    // gone, while the process still waits for the work; empty for none.
    QTest::addColumn<QByteArray>("then");
    QTest::addColumn<bool>("loggedIn");
    // What the engine hears from the start of the work on, in order.
    QTest::addColumn<QStringList>("heard");

    const QByteArray ok("confirm_button");
    const QByteArray cancel("cancel_button");
    const QByteArray close("close_push_button");
    const QByteArray none;
    const QByteArray clear("clear");
    const QByteArray import("import");
    const QByteArray file("file");
    const QByteArray engine("engine");
    const QByteArray lockLetGo("lock, let go");
    // An import's messages: 确定 saves and has the engine load the
    // libraries before the way out too.
    const QStringList heardImport{kSave, kHold, kLoad, kRelease};
    const QStringList heardWithOk{kSave, kHold, kLoad, kLoad, kRelease};
    // A clear the user confirmed is carried out, also one still waiting for
    // another program (which lets the library go once the window is gone),
    // the server's copy included while logged in. 确定 saves and has the
    // engine load the libraries before the way out.
    QTest::newRow("确定 while a clear waits for another program")
        << clear << lockLetGo << ok << none << false << QStringList{kClear, kLoad, kLoad};
    QTest::newRow("取消 while a clear waits for another program, logged in")
        << clear << lockLetGo << cancel << none << true << QStringList{kClear, kLoad};
    QTest::newRow("close button while a clear waits for another program, logged in")
        << clear << lockLetGo << close << none << true << QStringList{kClear, kLoad};
    // Another program keeps the library past the wait's bound: the clear
    // fails then, the process ends, and the log says so.
    QTest::newRow("close button while a clear waits for another program that keeps the library")
        << clear << QByteArray("lock") << close << none << false << QStringList{kClear, kLoad};
    // A session that ends gives up a clear that has not begun, also when it
    // ends while the process waits for it; the log says so.
    QTest::newRow("SIGTERM while a clear waits for another program")
        << clear << QByteArray("lock") << QByteArray("SIGTERM") << none << false << QStringList{kClear, kLoad};
    QTest::newRow("确定 while a clear waits for another program, then SIGINT")
        << clear << QByteArray("lock") << ok << QByteArray("SIGINT") << true << QStringList{kClear, kLoad, kLoad};
    // So does a logout or the display's loss while the process waits: the
    // session manager is answered at once, and the process ends while the
    // other program still has the library.
    QTest::newRow("确定 while a clear waits for another program, then logout")
        << clear << QByteArray("lock") << ok << kLogout << true << QStringList{kClear, kLoad, kLoad};
    QTest::newRow("确定 while a clear waits for another program, then display killed")
        << clear << QByteArray("lock") << ok << kDisplayKilled << false << QStringList{kClear, kLoad, kLoad};
    // Both wait, the clear asked for first: it has the library first, so
    // the words imported after it stay.
    QTest::newRow("close button while a clear and then an import wait for another program")
        << QByteArray("clear, import") << lockLetGo << close << none << false
        << QStringList{kClear, kSave, kHold, kLoad, kLoad, kLoad, kRelease};
    QTest::newRow("SIGTERM while a clear's outcome is shown, logged in")
        << clear << QByteArray("notice") << QByteArray("SIGTERM") << none << true << QStringList{kClear, kLoad};
    QTest::newRow("确定 while the server deletes its copy")
        << clear << QByteArray("delete") << ok << none << true << QStringList{kClear, kLoad, kLoad};
    QTest::newRow("close button while the server deletes its copy")
        << clear << QByteArray("delete") << close << none << true << QStringList{kClear, kLoad};
    // A clear that has begun ends whole, a signal or not; the signal still
    // decides the status.
    QTest::newRow("确定 while the server deletes its copy, then SIGTERM")
        << clear << QByteArray("delete") << ok << QByteArray("SIGTERM") << true << QStringList{kClear, kLoad, kLoad};
    // The words the user asked for are imported, typed or from a file,
    // wherever the import was when the user left: in the engine's time to
    // save (typed words: the hand leaves in the same breath as it clicks),
    // waiting for another program (which lets the library go once the
    // window is gone), or in its tool. The window goes at once, the process
    // once the import is done.
    const QList<QPair<QByteArray, const char*>> leavings{
        {ok, "确定"}, {cancel, "取消"}, {close, "close button"}};
    const QList<QPair<QByteArray, const char*>> imports{
        {import, "an import of typed words"}, {file, "a file's import"}};
    const QList<QPair<QByteArray, const char*>> instants{
        {engine, "waits for the engine"}, {lockLetGo, "waits for another program"}, {QByteArray("tool"), "runs its tool"}};
    for (const auto& [work, workName] : imports) {
        for (const auto& [when, whenName] : instants) {
            if (work == file && when == engine)
                continue;
            for (const auto& [how, howName] : leavings)
                QTest::addRow("%s while %s %s", howName, workName, whenName)
                    << work << when << how << none << false << (how == ok ? heardWithOk : heardImport);
        }
    }
    QTest::newRow("window manager's close while an import waits for the engine")
        << import << engine << kWindowManager << none << false << heardImport;
    // A logout ends the session: an import that has not started its tool
    // is given up, at once.
    QTest::newRow("logout while an import waits for another program")
        << import << QByteArray("lock") << kLogout << none << false << heardImport;
    // Another program keeps the library past the wait's bound: the import
    // fails then, the process ends, and the log says so.
    QTest::newRow("取消 while an import waits for another program that keeps the library")
        << import << QByteArray("lock") << cancel << none << false << heardImport;
    // A session that ends does not wait: an import that has not started its
    // tool is given up, also when the session ends while the process waits
    // for it, and a running tool is stopped.
    for (const auto& [work, workName] : imports) {
        QTest::addRow("SIGINT while %s waits for another program", workName)
            << work << QByteArray("lock") << QByteArray("SIGINT") << none << false << heardImport;
    }
    QTest::newRow("确定 while an import waits for another program, then SIGHUP")
        << import << QByteArray("lock") << ok << QByteArray("SIGHUP") << false << heardWithOk;
    QTest::newRow("确定 while an import waits for another program, then logout")
        << import << QByteArray("lock") << ok << kLogout << false << heardWithOk;
    QTest::newRow("取消 while a file's import waits for another program, then display killed")
        << file << QByteArray("lock") << cancel << kDisplayKilled << false << heardImport;
    QTest::newRow("SIGTERM while an import's tool runs")
        << import << QByteArray("tool") << QByteArray("SIGTERM") << none << false
        << QStringList{kSave, kHold, kLoad, kRelease};
    for (const char* signalName : {"SIGTERM", "SIGINT", "SIGHUP"}) {
        QTest::addRow("确定 while an import's tool runs, then %s", signalName)
            << import << QByteArray("tool") << ok << QByteArray(signalName) << false
            << QStringList{kSave, kHold, kLoad, kLoad, kRelease};
        QTest::addRow("取消 while an import's tool runs, then %s", signalName)
            << import << QByteArray("tool") << cancel << QByteArray(signalName) << false
            << QStringList{kSave, kHold, kLoad, kRelease};
    }
    QTest::newRow("close button after a download, the next under way")
        << QByteArray("download") << QByteArray("queue") << close << none << false << QStringList{kLoad};
    QTest::newRow("window manager's close after a download, the next under way")
        << QByteArray("download") << QByteArray("queue") << kWindowManager << none << false << QStringList{kLoad};
    QTest::newRow("SIGHUP after a download, the next under way")
        << QByteArray("download") << QByteArray("queue") << QByteArray("SIGHUP") << none << false
        << QStringList{kLoad};
    // The desktop logs out with interaction allowed: nothing in the tool
    // cancels it, the window goes as at its close button, and so does a
    // question or a notice that is open (a question so closed is declined).
    QTest::newRow("logout, the tool idle")
        << QByteArray("none") << QByteArray("idle") << kLogout << none << false << QStringList();
    QTest::newRow("logout while the clear's question is open")
        << clear << QByteArray("question") << kLogout << none << false << QStringList();
    QTest::newRow("logout while a clear waits for another program")
        << clear << QByteArray("lock") << kLogout << none << false << QStringList{kClear, kLoad};
    QTest::newRow("logout while a clear's outcome is shown, logged in")
        << clear << QByteArray("notice") << kLogout << none << true << QStringList{kClear, kLoad};
    // The words the user asked for are imported, as at the close button.
    QTest::newRow("logout while an import's tool runs")
        << import << QByteArray("tool") << kLogout << none << false << QStringList{kSave, kHold, kLoad, kRelease};
    // The display goes as the session does: the tool ends as by an end
    // signal, its word-library tool stopped.
    QTest::newRow("display killed while an import's tool runs")
        << import << QByteArray("tool") << kDisplayKilled << none << false
        << QStringList{kSave, kHold, kLoad, kRelease};
    QTest::newRow("display killed while a clear waits for another program")
        << clear << QByteArray("lock") << kDisplayKilled << none << false << QStringList{kClear, kLoad};
}

void TestConfigToolsExit::leavingWithLibraryWorkUnderWay()
{
    QFETCH(QByteArray, work);
    QFETCH(QByteArray, when);
    QFETCH(QByteArray, how);
    QFETCH(QByteArray, then);
    QFETCH(bool, loggedIn);
    QFETCH(QStringList, heard);

    QVERIFY(Config::SetLoginId(kUser));
    Config::SetIsLogin(loggedIn ? 1 : 0);
    const auto loggedOut = qScopeGuard([] { Config::SetIsLogin(0); });
    const QString library = Config::GetUserUwlPath();
    const QString shared = Config::GetDefaultUserUwlPath();
    const QString cloud = Config::wordLibDirPath(0) + QStringLiteral("cloud/");
    QVERIFY(QDir(cloud).removeRecursively());
    QVERIFY(TestEnv::writeFile(library, m_local));
    if (loggedIn)
        QVERIFY(TestEnv::writeFile(shared, m_local));
    QFile::remove(Utils::GetConfigDirPath() + QStringLiteral("config_tools.log"));

    const QByteArray first = uwlfixture::Build(QStringLiteral("甲"), {{QStringLiteral("法律"), QStringLiteral("fa'lv")}});
    const QByteArray second = uwlfixture::Build(QStringLiteral("乙"), {{QStringLiteral("医学"), QStringLiteral("yi'xue")}});
    QJsonArray offered;
    if (work == "download") {
        offered = QJsonArray{
            QJsonObject{{"fileName", "aaa"}, {"viewName", "甲"}, {"type", "1"},
                        {"downloadUrl", m_server.url("/files/aaa.uwl")}, {"md5", md5(first)}},
            QJsonObject{{"fileName", "bbb"}, {"viewName", "乙"}, {"type", "1"},
                        {"downloadUrl", m_server.url("/files/bbb.uwl")}, {"md5", md5(second)}},
        };
    }
    QVERIFY(m_server.setScenario({
        {"/manuapi/v1/dict/dictlist", FakeServer::json(offered)},
        {"/files/aaa.uwl", FakeServer::delayed(FakeServer::bytes(first), kFirstDownloadMs)},
        {"/files/bbb.uwl", FakeServer::delayed(FakeServer::bytes(second), kSecondDownloadMs)},
        {"POST " + kDelete,
         FakeServer::delayed(FakeServer::envelope("200"), then.isEmpty() ? kSlowDeleteMs : kSlowerDeleteMs)},
        {"default", FakeServer::envelope("200", false)},
    }));
    m_server.clearRequests();

    // The word-library tool the import started, held in its save.
    qint64 wordlibTool = 0;
    const bool clearing = work.startsWith("clear");
    const bool typing = work.endsWith("import");
    const bool importing = typing || work == "file";
    const QString list = TestEnv::root() + QStringLiteral("/words.txt");
    // The hand left in the same breath as it clicked 导入.
    bool leftAtOnce = false;
    const int signalNumber = signalNamed(how);
    std::unique_ptr<ForkedHolder> other;
    if (when.startsWith("lock")) {
        other = ForkedHolder::HoldingLibraryLock(library);
        QCOMPARE(other->report(), QByteArray("held"));
    }

    BusObserver bus;
    QVERIFY(bus.isConnected());
    // The word-library tool the import starts, not the settings tool that
    // installs its result under the same name.
    QProcessEnvironment env = when == "tool"
        ? stopat::Environment(QStringLiteral("rename"), QStringLiteral("user.uwl"), QStringLiteral("quillon-wl-tool"))
        : QProcessEnvironment::systemEnvironment();
    // Outlives the tool: a session manager or a display gone first would
    // end it another way.
    Desktop desktop;
    QVERIFY(desktopFor({how, then}, desktop, env));
    DrivenProgram tool;
    QVERIFY(start(tool, env));
    if (desktop.sessionManager)
        QVERIFY2(desktop.sessionManager->waitForClients(1, kStepMs),
                 qPrintable(desktop.sessionManager->record().join(QStringLiteral(" | "))));
    QVERIFY2(!tool.command("click wordlib_option_button", "clicked").isEmpty(), qPrintable(tool.seen()));
    bus.takeAll();

    if (work == "clear" && when == "question") {
        // Left open: the click returns once the question is closed.
        QVERIFY2(!tool.command("click clear_wordlib_push_button", "clicking clear").isEmpty(), qPrintable(tool.seen()));
        QVERIFY(tool.waitUntilShown("ok_push_button", kStepMs));
    } else if (clearing) {
        // The question first; its OK is clicked from within it.
        QVERIFY2(!tool.command("click clear_wordlib_push_button", "clicking clear").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(!tool.command("click ok_push_button", "clicked clear_wordlib_push_button").isEmpty(),
                 qPrintable(tool.seen()));
        if (when.startsWith("lock")) {
            QVERIFY(tool.waitUntilShown("wait_label", kStepMs));
        } else {
            // "清空成功！" is up; for "delete" it is read and closed, and the
            // delete is asked for.
            QVERIFY(tool.waitUntilShown("ok_push_button", kStepMs));
            if (when == "delete") {
                QVERIFY2(!tool.command("click ok_push_button", "clicked ok_push_button").isEmpty(),
                         qPrintable(tool.seen()));
                QVERIFY(waitFor([&] { return !m_server.requests(kDelete).isEmpty(); }, kStepMs));
            }
        }
    }
    if (typing) {
        QVERIFY2(!tool.command("click add_word_push_button", "clicked").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(!tool.command("type textEdit 香蕉", "typed").isEmpty(), qPrintable(tool.seen()));
        // For "engine" the hand reads both lines at once and leaves right
        // after the click, in the engine's time to save.
        const auto [leaving, leavingReply] = handLeaving(how);
        leftAtOnce = when == "engine";
        QVERIFY(!leftAtOnce || !leaving.isEmpty());
        QVERIFY2(!tool.command(leftAtOnce ? "click import_push_button\n" + leaving : QByteArray("click import_push_button"),
                               leftAtOnce ? leavingReply : QByteArray("clicked"))
                      .isEmpty(),
                 qPrintable(tool.seen()));
    } else if (work == "file") {
        // Chosen as a user does: its name typed into the file dialog, then
        // Enter.
        QVERIFY(TestEnv::writeFile(list, QStringLiteral("名称=a\n作者=b\n编辑=1\n\n香蕉 xiang'jiao 3000\n").toUtf8()));
        QVERIFY2(!tool.command("click add_word_push_button", "clicked").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(!tool.command("click import_from_file_push_button", "clicking").isEmpty(), qPrintable(tool.seen()));
        QVERIFY(tool.waitUntilShown("fileNameEdit", kStepMs));
        QVERIFY2(!tool.command("type fileNameEdit " + list.toUtf8(), "typed").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(!tool.command("enter fileNameEdit", "entered").isEmpty(), qPrintable(tool.seen()));
    }
    if (importing && when == "tool")
        QVERIFY2(waitFor([&] { return (wordlibTool = laterstart::StoppedInstance(TestEnv::program("quillon-wl-tool-fcitx"))) != 0; }, kStepMs),
                 qPrintable(tool.seen()));
    else if (importing && when.startsWith("lock"))
        QVERIFY(tool.waitUntilShown("wait_label", kStepMs));
    if (work == "download") {
        QVERIFY(tool.waitUntilShown("download_push_button", kStepMs));
        QVERIFY2(!tool.command("click download_push_button 0", "clicked").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(!tool.command("click download_push_button 1", "clicked").isEmpty(), qPrintable(tool.seen()));
        QVERIFY(waitFor([&] { return QFileInfo::exists(cloud + "aaa.uwl"); }, kStepMs));
        QVERIFY(waitFor([&] { return !m_server.requests("/files/bbb.uwl").isEmpty(); }, kStepMs));
        // The first library is in place, the queue not done: nothing told yet.
        const QStringList before = engineOnly(bus.takeAll());
        QVERIFY2(before.isEmpty(), qPrintable(before.join(" | ")));
    }

    qint64 wordlibToolLeft = 0;
    const int laterSignal = signalNamed(then);
    // The session ends with the tool: what the user asked for is stopped.
    const bool sessionEnds = signalNumber != 0 || how == kDisplayKilled;
    // The session ends, now or while the process waits: what has not begun
    // is given up; a running word-library tool is stopped, but not by a
    // logout, which closes the window as its close button does.
    const QString givenUp = givenUpAs(how, then);
    const bool toolStopped = sessionEnds || laterSignal != 0 || then == kDisplayKilled;
    if (!leftAtOnce)
        QVERIFY(askToLeave(tool, how, desktop));
    if (!sessionEnds && (wordlibTool != 0 || !then.isEmpty() || when == "lock, let go")) {
        // The window is gone; the process waits for the work it started.
        QVERIFY(waitFor([&] { return nameOwner() != tool.pid(); }, kStepMs));
        QCOMPARE(tool.process().state(), QProcess::Running);
    }
    // The other program is done with the library: the import has its turn.
    if (when == "lock, let go") {
        QVERIFY(other->kill());
        other.reset();
    }
    // A tool held for good ends only when the way out stops it.
    if (wordlibTool != 0 && !toolStopped)
        QCOMPARE(SignalProcess(wordlibTool, SIGCONT), 0);
    else if (wordlibTool != 0)
        wordlibToolLeft = wordlibTool;
    if (!then.isEmpty()) {
        QVERIFY(askToLeave(tool, then, desktop));
        // The session manager has its answer (askToLeave saw the logout go
        // through) while the other program still has the library.
        if (then == kLogout && other)
            QVERIFY(stillHeld(library));
    }

    // It ends within the bound of the step it was in, or soon after a signal
    // that stops the step; whenever the signal came, it decides the status.
    const bool stoppedBySignal = laterSignal != 0 && wordlibToolLeft != 0;
    // It may be gone already: the wait for a logout handles events.
    QVERIFY2(tool.process().state() == QProcess::NotRunning
                 || tool.process().waitForFinished(stoppedBySignal ? kEndAfterSignalMs : kStepMs),
             qPrintable(tool.seen()));
    const int endSignal = signalNumber != 0 ? signalNumber : laterSignal;
    const bool displayGone = how == kDisplayKilled || then == kDisplayKilled;
    const int status = endSignal != 0 ? 128 + endSignal : displayGone ? WayOut::kDisplayLostStatus : 0;
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.process().exitCode() == status, qPrintable(QStringLiteral("status %1, not %2; %3")
                                                                  .arg(tool.process().exitCode())
                                                                  .arg(status)
                                                                  .arg(tool.seen())));
    // What the engine was owed was on the bus before the process was gone.
    const QStringList seen = engineOnly(bus.takeAll());
    QVERIFY2(seen == heard, qPrintable(seen.join(" | ")));
    // A run given up by the session's end did not wait for the other
    // program: it still has the library now that the process has ended.
    if (other && !givenUp.isEmpty())
        QVERIFY(stillHeld(library));

    if (clearing) {
        // Carried out whole, the server's delete answered before the end,
        // unless the question was never answered, or the clear had not begun
        // when the session ended or the other program kept the library past
        // the wait's bound: then both libraries and the server's copy stay.
        const bool cleared = when != "question" && when != "lock";
        if (typing) {
            // The import asked for after the clear: its words are all the
            // library holds.
            const QStringList words = uwlfixture::WordLines(library);
            QVERIFY2(words.size() == 1 && words.first().startsWith(QStringLiteral("香蕉 ")), qPrintable(words.join(" | ")));
        } else if (cleared) {
            QVERIFY(!QFileInfo::exists(library));
        } else {
            QCOMPARE(TestEnv::readFile(library), m_local);
        }
        if (loggedIn && cleared)
            QVERIFY(!QFileInfo::exists(shared));
        else if (loggedIn)
            QCOMPARE(TestEnv::readFile(shared), m_local);
        QCOMPARE(m_server.requests(kDelete).size(), cleared && loggedIn ? 1 : 0);
        if (cleared && loggedIn)
            QVERIFY2(toolLog().contains(QStringLiteral("server's user library deleted")), qPrintable(toolLog()));
        // The outcome of a clear that waited, which no window showed, is in
        // the log.
        const QString outcome = cleared ? QStringLiteral("clear of the user library done")
            : !givenUp.isEmpty() ? QStringLiteral("clear of the user library not done: ") + givenUp
            : QStringLiteral("clear of the user library not done: another program kept the user library");
        if (when.startsWith("lock"))
            QVERIFY2(toolLog().contains(outcome), qPrintable(toolLog()));
    }
    if (importing) {
        // Carried out, unless the session ended (a running tool: unless it
        // was stopped) or the other program kept the library past the
        // wait's bound; the outcome, which no window shows any more, is in
        // the log, with the end that gave it up.
        const bool imported = when == "tool" ? !toolStopped : givenUp.isEmpty() && when != "lock";
        const QString what = typing ? QStringLiteral("the typed words") : QStringLiteral("the file ") + list;
        // (After a clear, the library is seen above.)
        if (!clearing && imported) {
            const QStringList words = uwlfixture::WordLines(library);
            QCOMPARE(words.size(), 2);
            QVERIFY2(words.filter(QRegularExpression("^(你好|香蕉) ")).size() == 2, qPrintable(words.join(" | ")));
        } else if (!clearing) {
            QCOMPARE(TestEnv::readFile(library), m_local);
        }
        const QString outcome = QStringLiteral("import of %1 %2")
                                    .arg(what, imported ? QStringLiteral("done: 1 word(s) added")
                                                 : givenUp.isEmpty() ? QStringLiteral("not done")
                                                                     : QStringLiteral("not done: ") + givenUp);
        QVERIFY2(toolLog().contains(outcome), qPrintable(toolLog()));
        // A tool stopped at the end is gone with its copy.
        if (wordlibToolLeft != 0)
            QVERIFY(waitFor([&] { return laterstart::RunningAmong({wordlibToolLeft}).isEmpty(); }, kStepMs));
    } else if (work == "download") {
        QCOMPARE(TestEnv::readFile(cloud + "aaa.uwl"), first);
        QVERIFY(!QFileInfo::exists(cloud + "bbb.uwl"));
    } else if (!clearing) {
        QCOMPARE(TestEnv::readFile(library), m_local);
    }
    if (other)
        QVERIFY(other->kill());
}

void TestConfigToolsExit::userLibraryNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    // "notice": 导入, its notice read and answered, then the leaving;
    // "at once": the leaving asked in the same breath as 导入; "page": the
    // word-library page shown, nothing imported.
    QTest::addColumn<QByteArray>("when");
    // A button's name, or a signal's.
    QTest::addColumn<QByteArray>("how");
    for (const char* kind : {"FIFO", "link to a FIFO"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s: 导入, its notice, then 确定", kind) << k << QByteArray("notice") << QByteArray("confirm_button");
        QTest::addRow("%s: 导入 and 确定 at once", kind) << k << QByteArray("at once") << QByteArray("confirm_button");
        QTest::addRow("%s: 导入, its notice, then SIGTERM", kind) << k << QByteArray("notice") << QByteArray("SIGTERM");
        QTest::addRow("%s: the page shown, then SIGTERM", kind) << k << QByteArray("page") << QByteArray("SIGTERM");
    }
}

// Something that is no regular file stands in the user library's place (a
// FIFO nobody writes into, or a link to one) in the real program: the
// word-library pages come up, an import of typed words never waits on it
// and says what stands there, the engine gets what it is owed, and 确定 or
// SIGTERM ends the process at once with its status (0, 128 + 15); the
// library's place is left as it was.
void TestConfigToolsExit::userLibraryNotAFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, when);
    QFETCH(QByteArray, how);
    QVERIFY(Config::SetLoginId(kUser));
    Config::SetIsLogin(0);
    const QString library = Config::GetUserUwlPath();
    QFile::remove(library);
    const notafile::InPlace standing(library, kind);
    QVERIFY(standing.made());
    QFile::remove(Utils::GetConfigDirPath() + QStringLiteral("config_tools.log"));
    QVERIFY(m_server.setScenario({{"default", FakeServer::envelope("200", false)}}));

    BusObserver bus;
    QVERIFY(bus.isConnected());
    DrivenProgram tool;
    QVERIFY(start(tool));
    QVERIFY2(!tool.command("click wordlib_option_button", "clicked").isEmpty(), qPrintable(tool.seen()));
    const bool importing = when != "page";
    if (importing) {
        QVERIFY2(!tool.command("click add_word_push_button", "clicked").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(!tool.command("type textEdit 香蕉", "typed").isEmpty(), qPrintable(tool.seen()));
    }
    if (when == "at once") {
        const auto [leaving, reply] = handLeaving(how);
        QVERIFY2(!tool.command("click import_push_button\n" + leaving, reply).isEmpty(), qPrintable(tool.seen()));
    } else if (when == "notice") {
        QVERIFY2(!tool.command("click import_push_button", "clicked").isEmpty(), qPrintable(tool.seen()));
        QString notice;
        QVERIFY2(waitFor([&] { return !(notice = tool.text("content_label", 5000)).isEmpty(); }, kStepMs),
                 qPrintable(tool.seen()));
        QVERIFY2(QRegularExpression(QStringLiteral("^导入失败！\\n“[^”]+”已被其他东西占用，不是普通文件$"))
                     .match(notice)
                     .hasMatch(),
                 qPrintable(notice));
        QVERIFY2(!tool.command("click ok_push_button", "clicked").isEmpty(), qPrintable(tool.seen()));
    }
    if (when != "at once") {
        Desktop none;
        QVERIFY(askToLeave(tool, how, none));
    }
    QVERIFY2(tool.process().waitForFinished(kStepMs), qPrintable(tool.seen()));
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    const int status = signalNamed(how) != 0 ? 128 + signalNamed(how) : 0;
    QVERIFY2(tool.process().exitCode() == status,
             qPrintable(QStringLiteral("status %1, not %2; %3").arg(tool.process().exitCode()).arg(status).arg(tool.seen())));
    // The engine was let save again before the process was gone.
    const QStringList seen = engineOnly(bus.takeAll());
    if (seen.contains(kHold))
        QVERIFY2(seen.lastIndexOf(kRelease) > seen.lastIndexOf(kHold), qPrintable(seen.join(" | ")));
    if (when == "at once")
        QVERIFY2(QRegularExpression(QStringLiteral("import of the typed words not done: .* is no regular file"))
                     .match(toolLog())
                     .hasMatch(),
                 qPrintable(toolLog()));
    QCOMPARE(notafile::What(library), kind);
}

void TestConfigToolsExit::laterStartHasTheLibraryAfterTheLeavingTool_data()
{
    // What the tool the user leaves still carries out, waiting for another
    // program that has the library: "import" (typed words) or "clear"; the
    // later start's window asks for the other.
    QTest::addColumn<QByteArray>("left");
    // The leaving tool is killed (SIGKILL) while the later start's run waits
    // for its turn.
    QTest::addColumn<bool>("killed");
    QTest::newRow("an import left waiting, then a clear in a new window") << QByteArray("import") << false;
    QTest::newRow("a clear left waiting, then an import in a new window") << QByteArray("clear") << false;
    QTest::newRow("an import left waiting and killed, then a clear in a new window") << QByteArray("import") << true;
}

// The user asks for an import or a clear while another program has the
// library, leaves with 确定 (the window goes, the process carries the run
// out), starts the tool again and asks there for the other one. The two
// are two processes, and the later run has the library only once the
// earlier one has let it go, in the order the user asked for them: a clear
// asked for after an import removes the imported words, an import asked for
// after a clear keeps them. The later window says meanwhile that it waits
// for another settings window's run. An earlier process that dies (SIGKILL)
// holds the later run up no longer.
void TestConfigToolsExit::laterStartHasTheLibraryAfterTheLeavingTool()
{
    QFETCH(QByteArray, left);
    QFETCH(bool, killed);
    QVERIFY(Config::SetLoginId(kUser));
    Config::SetIsLogin(0);
    const QString library = Config::GetUserUwlPath();
    QVERIFY(TestEnv::writeFile(library, m_local));
    QFile::remove(Utils::GetConfigDirPath() + QStringLiteral("config_tools.log"));
    QVERIFY(m_server.setScenario({
        {"/manuapi/v1/dict/dictlist", FakeServer::json(QJsonArray())},
        {"default", FakeServer::envelope("200", false)},
    }));
    std::unique_ptr<ForkedHolder> other = ForkedHolder::HoldingLibraryLock(library);
    QCOMPARE(other->report(), QByteArray("held"));

    // Asks for `work` on the word-library page of `tool`, as the user does;
    // false (with what was seen) when the hand could not.
    const auto ask = [](DrivenProgram& tool, const QByteArray& work) {
        QList<QPair<QByteArray, QByteArray>> steps{{"click wordlib_option_button", "clicked"}};
        if (work == "clear") {
            // The question first; its OK is clicked from within it.
            steps << qMakePair(QByteArray("click clear_wordlib_push_button"), QByteArray("clicking clear"))
                  << qMakePair(QByteArray("click ok_push_button"), QByteArray("clicked clear_wordlib_push_button"));
        } else {
            steps << qMakePair(QByteArray("click add_word_push_button"), QByteArray("clicked"))
                  << qMakePair(QByteArray("type textEdit 香蕉"), QByteArray("typed"))
                  << qMakePair(QByteArray("click import_push_button"), QByteArray("clicked"));
        }
        for (const auto& [line, reply] : steps) {
            if (tool.command(line, reply).isEmpty()) {
                qWarning("%s: %s", line.constData(), qPrintable(tool.seen()));
                return false;
            }
        }
        return tool.waitUntilShown("wait_label", kStepMs);
    };
    const auto waitLine = [](DrivenProgram& tool, const QString& begin) {
        return waitFor([&] { return tool.text("wait_label").startsWith(begin); }, kStepMs);
    };

    DrivenProgram first;
    QVERIFY(start(first));
    QVERIFY(ask(first, left));
    QVERIFY2(waitLine(first, WordlibTool::WaitingText()), qPrintable(first.seen()));
    Desktop none;
    QVERIFY(askToLeave(first, "confirm_button", none));
    // The window is gone; the process carries the run out.
    QVERIFY(waitFor([&] { return nameOwner() != first.pid(); }, kStepMs));
    QCOMPARE(first.process().state(), QProcess::Running);

    const QByteArray later = left == "clear" ? QByteArray("import") : QByteArray("clear");
    DrivenProgram second;
    QVERIFY(start(second));
    QVERIFY(ask(second, later));
    QVERIFY2(waitLine(second, WordlibTool::WaitingForAnotherWindowText()),
             qPrintable(second.text("wait_label") + QLatin1Char(' ') + second.seen()));
    if (killed) {
        QCOMPARE(SignalProcess(first.pid(), SIGKILL), 0);
        QVERIFY(first.process().waitForFinished(kStepMs));
        // Its turn went with it: the later run waits for the other program
        // alone now.
        QVERIFY2(waitLine(second, WordlibTool::WaitingText()), qPrintable(second.text("wait_label")));
        QVERIFY(other->kill());
    } else {
        // The leaving tool is held while the other program lets go: a later
        // run that took the library as soon as it was free would have it
        // first. It waits for the earlier one instead, however long that
        // is held (within its bound).
        QCOMPARE(SignalProcess(first.pid(), SIGSTOP), 0);
        QVERIFY(other->kill());
        QTest::qWait(1000);
        QVERIFY2(second.text("wait_label").startsWith(WordlibTool::WaitingForAnotherWindowText()),
                 qPrintable(second.seen()));
        QCOMPARE(SignalProcess(first.pid(), SIGCONT), 0);
    }
    other.reset();

    const QString outcome = later == "clear" ? QStringLiteral("清空成功！") : QStringLiteral("导入成功！");
    QVERIFY2(waitFor([&] { return second.text("content_label", 5000) == outcome; }, kStepMs),
             qPrintable(second.seen()));
    if (!killed) {
        QVERIFY(first.process().state() == QProcess::NotRunning || first.process().waitForFinished(kStepMs));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 0);
        const QString leftOutcome = left == "clear" ? QStringLiteral("clear of the user library done")
                                                    : QStringLiteral("import of the typed words done: 1 word(s) added");
        QVERIFY2(toolLog().contains(leftOutcome), qPrintable(toolLog()));
    }
    if (later == "clear") {
        // The words imported before the clear went with it.
        QVERIFY(!QFileInfo::exists(library));
    } else {
        // The words imported after the clear are all the library holds.
        const QStringList words = uwlfixture::WordLines(library);
        QVERIFY2(words.size() == 1 && words.first().startsWith(QStringLiteral("香蕉 ")), qPrintable(words.join(" | ")));
    }
    laterstart::Stop(second.process());
}

QTEST_GUILESS_MAIN(TestConfigToolsExit)
#include "tst_configtoolsexit.moc"
