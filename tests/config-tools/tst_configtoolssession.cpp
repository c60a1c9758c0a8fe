// The staged settings tool on an X server of the test's own, a client of
// the desktop's session manager (TestSessionManager), driven by a hand in it
// as its user would drive it. The manager saves the session while it goes
// on (a checkpoint, with interaction allowed or not), or goes away (it dies
// as when it crashes or is killed, or it closes the connection), while the
// tool is idle with a setting typed in and not applied, has the clear's
// question open, waits for another program that has the user library, or
// runs an import's word-library tool; or once the user closed the tool while
// a clear waits for another program, which the process, its window gone,
// still waits for.
//
// None of it ends the tool or changes what it does: the window stays with
// what the user typed, the question, the wait and the import stay as they
// were and go on to their ends as on any day, and the engine hears what the
// work owes it and nothing else; the closed tool answers the save at once
// and goes on waiting. The user then closes the tool, which carries a clear
// still waiting out and ends with 0. (A logout, which does end the tool, is
// in tst_configtoolsexit.)
#include "busobserver.h"
#include "config.h"
#include "drivenprogram.h"
#include "fakeserver.h"
#include "forkedholder.h"
#include "laterstart.h"
#include "launchtoken.h"
#include "messagelog.h"
#include "ownxserver.h"
#include "serverini.h"
#include "signalprocess.h"
#include "singleinstance.h"
#include "stopatpreload.h"
#include "testenv.h"
#include "testsessionmanager.h"
#include "uwlfixture.h"
#include "waitfor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QtTest>

#include <memory>

#include <signal.h>

namespace {

// Starting a program, or a step of it, on a loaded machine.
constexpr int kStepMs = 60000;
// What the user typed on the advanced page and has not applied.
const QString kTypedDomain = QStringLiteral("ime.example.com");

// What the engine is told, as the observer writes it.
const QString kClear = QStringLiteral("engine clearUserWordlib s:");
const QString kLoad = QStringLiteral("engine loadWordlib s:");
const QString kSave = QStringLiteral("engine saveUserWordlib s:");
const QString kHold = QStringLiteral("engine userWordlibCanSave i:0");
const QString kRelease = QStringLiteral("engine userWordlibCanSave i:1");

// What the session manager does.
const QByteArray kCheckpointInteraction("checkpoint, interaction allowed");
const QByteArray kCheckpoint("checkpoint, no interaction");
const QByteArray kDies("the manager dies");
const QByteArray kCloses("the manager closes the connection");

// What the tool says once its session manager is gone.
const QByteArray kGoesOn("going on without session management");

QStringList engineOnly(const QStringList& seen)
{
    return seen.filter(QRegularExpression(QStringLiteral("^engine ")));
}

// Whether the process that owns the tool's name answers there: its window
// is up.
bool answers(qint64 pid)
{
    const QString name = SingleInstance::BusName(QStringLiteral("quillon-config-tools"));
    if (QDBusConnection::sessionBus().interface()->servicePid(name).value() != pid)
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(name, QStringLiteral("/com/corvane/quillon/Instance"),
                                                      QStringLiteral("com.corvane.quillon.Instance"),
                                                      QStringLiteral("Message"));
    ask << QStringLiteral("are you up") << qlonglong(QCoreApplication::applicationPid());
    return QDBusConnection::sessionBus().call(ask, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

} // namespace

class TestConfigToolsSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sessionManagerLeavesTheToolAsItWas_data();
    void sessionManagerLeavesTheToolAsItWas();

private:
    FakeServer m_server;
    QString m_program;
    QByteArray m_local;
};

void TestConfigToolsSession::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY2(m_server.start(QJsonObject{{"default", FakeServer::envelope("200", false)}}),
             qPrintable(m_server.errorString()));
    QVERIFY(writeServerIni(m_server.port()));
    m_program = TestEnv::program(QStringLiteral("quillon-config-tools"));
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    m_local = uwlfixture::Build(QStringLiteral("用户词库"), {{QStringLiteral("你好"), QStringLiteral("ni'hao")}});
    QVERIFY(!m_local.isEmpty());
}

void TestConfigToolsSession::sessionManagerLeavesTheToolAsItWas_data()
{
    // What the session manager does: kCheckpointInteraction, kCheckpoint,
    // kDies or kCloses.
    QTest::addColumn<QByteArray>("event");
    // Where the tool is: "idle" (a setting typed in, nothing else), "question"
    // (the clear's question open), "lock" (a clear waits for another program
    // that has the library), "tool" (an import's word-library tool runs, held
    // just before it puts its result in place), "closed" (the user closed
    // the tool while a clear waits so: its window is gone, and the process
    // waits for the clear).
    QTest::addColumn<QByteArray>("state");
    // What the engine hears from the start of the work to the tool's end.
    QTest::addColumn<QStringList>("heard");

    const QStringList nothing;
    const QStringList cleared{kClear, kLoad};
    const QStringList imported{kSave, kHold, kLoad, kRelease};
    for (const QByteArray& event : {kCheckpointInteraction, kCheckpoint, kDies}) {
        QTest::addRow("%s, the tool idle", event.constData()) << event << QByteArray("idle") << nothing;
        QTest::addRow("%s, the clear's question open", event.constData()) << event << QByteArray("question")
                                                                         << cleared;
        QTest::addRow("%s, a clear waiting for another program", event.constData())
            << event << QByteArray("lock") << cleared;
        QTest::addRow("%s, an import's tool running", event.constData()) << event << QByteArray("tool") << imported;
    }
    QTest::addRow("%s, an import's tool running", kCloses.constData()) << kCloses << QByteArray("tool") << imported;
    for (const QByteArray& event : {kCheckpointInteraction, kCheckpoint, kDies, kCloses}) {
        QTest::addRow("%s, the tool closed while a clear waits for another program", event.constData())
            << event << QByteArray("closed") << cleared;
    }
}

void TestConfigToolsSession::sessionManagerLeavesTheToolAsItWas()
{
    QFETCH(QByteArray, event);
    QFETCH(QByteArray, state);
    QFETCH(QStringList, heard);

    Config::SetIsLogin(0);
    const QString library = Config::GetUserUwlPath();
    QVERIFY(TestEnv::writeFile(library, m_local));
    std::unique_ptr<ForkedHolder> other;
    const bool waiting = state == "lock" || state == "closed";
    if (waiting) {
        other = ForkedHolder::HoldingLibraryLock(library);
        QCOMPARE(other->report(), QByteArray("held"));
    }

    // The word-library tool the import starts, not the settings tool that
    // installs its result under the same name.
    QProcessEnvironment env = state == "tool"
        ? stopat::Environment(QStringLiteral("rename"), QStringLiteral("user.uwl"), QStringLiteral("quillon-wl-tool"))
        : QProcessEnvironment::systemEnvironment();
    // Both outlive the tool: gone first, they would end it another way.
    OwnXServer display;
    QVERIFY(display.start());
    TestSessionManager desktop;
    QVERIFY(desktop.start());
    env = desktop.environment(display.environment(env));
    const auto record = [&desktop] { return desktop.record().join(QStringLiteral(" | ")); };

    BusObserver bus;
    QVERIFY(bus.isConnected());
    DrivenProgram tool;
    QVERIFY(tool.start(m_program, {QString::fromLatin1(quillon::kLaunchToken)}, env));
    QVERIFY2(waitFor([&] { return answers(tool.pid()) || tool.process().state() != QProcess::Running; }, kStepMs)
                 && answers(tool.pid()),
             qPrintable(tool.seen()));
    QVERIFY2(desktop.waitForClients(1, kStepMs), qPrintable(record()));

    QVERIFY2(!tool.command("click advanced_option_button", "clicked").isEmpty(), qPrintable(tool.seen()));
    QVERIFY2(!tool.command("type line_edit_domain " + kTypedDomain.toUtf8(), "typed").isEmpty(),
             qPrintable(tool.seen()));
    qint64 wordlibTool = 0;
    if (state != "idle")
        QVERIFY2(!tool.command("click wordlib_option_button", "clicked").isEmpty(), qPrintable(tool.seen()));
    bus.takeAll();
    if (state == "question") {
        // Left open: the click returns once the question is closed.
        QVERIFY2(!tool.command("click clear_wordlib_push_button", "clicking clear").isEmpty(), qPrintable(tool.seen()));
        QVERIFY(tool.waitUntilShown("ok_push_button", kStepMs));
    } else if (waiting) {
        QVERIFY2(!tool.command("click clear_wordlib_push_button", "clicking clear").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(!tool.command("click ok_push_button", "clicked clear_wordlib_push_button").isEmpty(),
                 qPrintable(tool.seen()));
        QVERIFY(tool.waitUntilShown("wait_label", kStepMs));
    }
    if (state == "closed") {
        // The window goes; the process waits for the clear, and nothing in
        // it turns the event loop any more.
        QVERIFY2(!tool.command("click close_push_button", "clicking").isEmpty(), qPrintable(tool.seen()));
        QVERIFY(waitFor([&] { return !answers(tool.pid()); }, kStepMs));
    } else if (state == "tool") {
        QVERIFY2(!tool.command("click add_word_push_button", "clicked").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(!tool.command("type textEdit 香蕉", "typed").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(!tool.command("click import_push_button", "clicked").isEmpty(), qPrintable(tool.seen()));
        QVERIFY2(waitFor([&] {
            return (wordlibTool = laterstart::StoppedInstance(TestEnv::program("quillon-wl-tool-fcitx"))) != 0;
        }, kStepMs), qPrintable(tool.seen()));
    }
    const auto continueTool = qScopeGuard([&wordlibTool] {
        if (wordlibTool != 0)
            SignalProcess(wordlibTool, SIGCONT);
    });

    if (event == kCheckpointInteraction || event == kCheckpoint) {
        desktop.checkpoint(event == kCheckpointInteraction);
        const TestSessionManager::Checkpoint saved = desktop.waitForCheckpoint(kStepMs);
        QVERIFY2(saved == TestSessionManager::Checkpoint::Saved, qPrintable(record() + "; " + tool.seen()));
    } else {
        if (event == kDies)
            desktop.die();
        else
            desktop.closeConnections();
        QVERIFY2(desktop.waitUntilNoClients(kStepMs), qPrintable(record()));
        // The tool heard its manager go, and goes on.
        QVERIFY2(waitFor([] { return TestEnv::readFile(MessageLog::Path()).contains(kGoesOn); }, kStepMs)
                     || tool.process().state() != QProcess::Running,
                 qPrintable(tool.seen()));
    }

    // As it was: the window, what the user typed, and the step under way;
    // and its event loop rests again, instead of turning for good over the
    // end of the manager's connection.
    QVERIFY2(tool.process().state() == QProcess::Running,
             qPrintable(QStringLiteral("the tool ended with %1; %2; %3")
                            .arg(tool.process().exitCode())
                            .arg(record(), tool.seen())));
    QVERIFY2(waitFor([&] { return laterstart::IsAsleep(tool.pid()); }, kStepMs), "the tool's event loop never rests");
    if (state != "closed") {
        QVERIFY(answers(tool.pid()));
        QCOMPARE(tool.text("line_edit_domain"), kTypedDomain);
    }
    if (state == "question" || state == "lock") {
        const QByteArray shown = state == "question" ? "ok_push_button" : "wait_label";
        QCOMPARE(tool.ask("shown " + shown, {"shown " + shown, "missing " + shown}), "shown " + shown + " yes");
    } else if (state == "tool") {
        QVERIFY(laterstart::IsStopped(wordlibTool));
    }

    // The work goes on to its end as on any day.
    if (state == "question")
        QVERIFY2(!tool.command("click ok_push_button", "clicked clear_wordlib_push_button").isEmpty(),
                 qPrintable(tool.seen()));
    if (state == "tool") {
        QCOMPARE(SignalProcess(wordlibTool, SIGCONT), 0);
        wordlibTool = 0;
    }
    if (state == "question" || state == "tool") {
        const QString outcome = state == "question" ? QStringLiteral("清空成功") : QStringLiteral("导入成功");
        QVERIFY2(waitFor([&] { return tool.text("content_label").contains(outcome); }, kStepMs),
                 qPrintable(tool.seen()));
        QVERIFY2(!tool.command("click ok_push_button", "clicked").isEmpty(), qPrintable(tool.seen()));
    }
    // The user closes the tool; a clear still waiting is carried out once
    // the other program lets the library go, after the window has gone.
    if (state != "closed")
        QVERIFY2(!tool.command("click close_push_button", "clicking").isEmpty(), qPrintable(tool.seen()));
    if (other) {
        QVERIFY(waitFor([&] { return !answers(tool.pid()); }, kStepMs));
        QVERIFY(other->kill());
        other.reset();
    }
    QVERIFY2(tool.process().waitForFinished(kStepMs), qPrintable(tool.seen()));
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.process().exitCode(), 0);

    const QStringList seen = engineOnly(bus.takeAll());
    QVERIFY2(seen == heard, qPrintable(seen.join(" | ")));
    if (state == "question" || waiting) {
        QVERIFY(!QFileInfo::exists(library));
    } else if (state == "tool") {
        const QStringList words = uwlfixture::WordLines(library);
        QVERIFY2(words.size() == 2 && words.filter(QRegularExpression("^(你好|香蕉) ")).size() == 2,
                 qPrintable(words.join(" | ")));
    } else {
        QCOMPARE(TestEnv::readFile(library), m_local);
    }
    // Not applied: nothing of the typed setting reached a file.
    QVERIFY(!QFileInfo::exists(TestEnv::configDir() + QStringLiteral("server")));
}

QTEST_GUILESS_MAIN(TestConfigToolsSession)
#include "tst_configtoolssession.moc"
