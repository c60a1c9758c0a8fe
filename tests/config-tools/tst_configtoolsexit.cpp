// The staged settings tool ends (确定, 取消 or its close button) while the
// synchronisation of the user's word library that its login started is still
// under way: waiting for another program that has the library (a forked
// holder of its lock), or for a slow download. A hand in the real program
// (tests/support/programhand) logs in and clicks as the user would.
//
// The user is done with the window: it goes at once, and a start of the tool
// from then on opens a window of its own instead of handing its message to a
// process that shows none. The synchronisation waits for nobody any more:
// the process ends within the bound of a wait for another program's lock
// (30 s) past the step it was in, and the library is whole, as it was or
// replaced by the server's copy in one step.
#include "config.h"
#include "drivenprogram.h"
#include "fakeserver.h"
#include "forkedholder.h"
#include "launchtoken.h"
#include "laterstart.h"
#include "librarylock.h"
#include "messagelog.h"
#include "serverini.h"
#include "singleinstance.h"
#include "testenv.h"
#include "userwordlibsync.h"
#include "uwlfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <functional>
#include <memory>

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

// Waits, handling events, until `done` or the end of `timeoutMs`; whether
// `done` came. (QTRY would wait twice as long again after a failure.)
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

class TestConfigToolsExit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void leavingDuringTheSync_data();
    void leavingDuringTheSync();

private:
    // Starts the tool with the hand and logs in; false (with the reason
    // logged) when that did not work.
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

bool TestConfigToolsExit::startAndLogIn(DrivenProgram& tool)
{
    if (!tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)})) {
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

    std::unique_ptr<LibraryLock> lock;
    std::unique_ptr<ForkedHolder> other;
    if (held) {
        other = std::make_unique<ForkedHolder>([&] {
            lock = std::make_unique<LibraryLock>(library);
            return lock->Acquire(0) ? QByteArray("held") : QByteArray();
        });
        QCOMPARE(other->report(), QByteArray("held"));
    }

    DrivenProgram first;
    QVERIFY(startAndLogIn(first));
    // Where the synchronisation is when the user leaves: in the download,
    // or past it, at the library's lock.
    if (slowDownload)
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests(kDownload).isEmpty(), kStepMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(library + ".tmp.tools"), kStepMs);
    QVERIFY2(!first.command("click " + button, "clicking").isEmpty(), qPrintable(first.seen()));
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
    QCOMPARE(first.process().exitCode(), 0);
    QCOMPARE(laterstart::RunningAmong({first.pid(), later.pid()}), QList<qint64>{later.pid()});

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

QTEST_GUILESS_MAIN(TestConfigToolsExit)
#include "tst_configtoolsexit.moc"
