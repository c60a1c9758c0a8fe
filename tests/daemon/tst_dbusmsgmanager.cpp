/*
 * Tests DbusMsgManager on the session bus. One manager is built in initTestCase and lives for the
 * whole run, so every test talks to the same registered service. Each test opens a SettingsPeer,
 * sends signals or method calls, and then calls barrier(), so that everything sent earlier has
 * been handled before anything is checked. Results are read from three places: QSignalSpy on the
 * manager's Qt signals, a MessageCapture of debug output, and the peer's answers and paths lists.
 * Data-driven rows cover the valid "ii" messages and every wrong signature that WrongBusArguments
 * yields.
 */
#include "dbusmsgmanager.h"
#include "messagecapture.h"
#include "settingspeer.h"
#include "wrongbusarguments.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Used both as the bus name the manager must own and as the D-Bus interface of the signals the
// tests send.
const QString kIface = QStringLiteral("com.corvane.quillon");

// The debug lines before the peer's barrier query, whose own line is dropped.
QStringList BeforeBarrier(const MessageCapture& debug)
{
    // The peer's barrier query writes its own debug line last, so the last captured line is
    // dropped and only the lines caused by the test's messages are compared.
    const QStringList lines = debug.texts();
    // For three captured lines this keeps the first two. On an empty capture the length is -1,
    // which mid treats as "to the end", so the result is still empty.
    return lines.mid(0, lines.size() - 1);
}

// Collects the first argument of each recorded emission, in emission order. A call without
// arguments gives 0 through value(0)'s default QVariant.
QList<int> IntArguments(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& call : spy)
        values << call.value(0).toInt();
    return values;
}

// The one line a message of another signature leaves.
QString IgnoredLine(const QString& member, const QString& signature, const QString& expected = QStringLiteral("ii"))
{
    // For example, IgnoredLine("msgFromEngineToDaemon", "s") gives the line for member
    // msgFromEngineToDaemon with arguments "s" and expected "ii".
    return QStringLiteral("D-Bus signal com.corvane.quillon.%1 ignored: arguments \"%2\", expected \"%3\"")
        .arg(member, signature, expected);
}

// The parameters come in as (frame, msg), but the text puts msg first. SettingsLine(7, 2)
// therefore shows 2, then 7.
QString SettingsLine(int frame, int msg)
{
    // Items of a debug line are separated by one blank.
    return QStringLiteral("收到dbus消息，消息为:  %1  框架为： %2").arg(msg).arg(frame);
}

} // namespace

// Holds one DbusMsgManager across all slots, so the signal spies in each test attach to the same
// object that owns the bus name.
class TestDbusMsgManager : public QObject
{
    Q_OBJECT

private slots:
    // A session bus must be connected before the manager is built, because ownsTheService expects
    // the service to be registered by then.
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        m_manager = new DbusMsgManager();
    }
    // Deleting the manager here, after every test slot, keeps the service registered for all of
    // them.
    void cleanupTestCase() { delete m_manager; }

    // The owner of the name is compared with this process's unique connection name, so the name is
    // held by this test's own connection and not by another process.
    void ownsTheService()
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus->isServiceRegistered(kIface));
        QCOMPARE(bus->serviceOwner(kIface).value(), QDBusConnection::sessionBus().baseService());
    }

    // The wait ends at the first answer. The barrier then lets any second answer arrive, so
    // comparing with {5} proves the query {0, 0} got exactly one reply, sent from path "/".
    void queryIsAnsweredOnce()
    {
        SettingsPeer peer;
        peer.send(QStringLiteral("msgFromSettingsToDaemon"), {0, 0});
        QTRY_COMPARE_WITH_TIMEOUT(peer.answers.size(), 1, 10000);
        QVERIFY(peer.barrier());
        QCOMPARE(peer.answers, QList<int>{5});
        QCOMPARE(peer.paths.first(), QStringLiteral("/"));
    }

    // What the daemon does with each incoming signal: the Qt signals it
    // emits, the debug lines it writes, and that it answers none of them.
    void incomingSignals_data()
    {
        // Columns: the member to send, its arguments, how often CheckUpdate fires, the arguments
        // UpdateWordlib and StatisticInputInfo are emitted with, and the debug lines expected
        // before the barrier's.
        const QString settings = QStringLiteral("msgFromSettingsToDaemon");
        const QString engine = QStringLiteral("msgFromEngineToDaemon");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<int>("checkUpdate");
        QTest::addColumn<QList<int>>("updateWordlib");
        QTest::addColumn<QList<int>>("inputCounts");
        QTest::addColumn<QStringList>("debugLines");
        const QList<int> none;
        // A first argument other than 0 only logs: frame 1 with code 0 emits nothing.
        QTest::newRow("other framework") << settings << QVariantList{1, 0} << 0 << none << none
                                         << QStringList{SettingsLine(1, 0)};
        QTest::newRow("unknown code") << settings << QVariantList{0, 4} << 0 << none << none
                                      << QStringList{SettingsLine(0, 4)};
        QTest::newRow("negative code") << settings << QVariantList{0, -1} << 0 << none << none
                                       << QStringList{SettingsLine(0, -1)};
        // Frame 0 with code 1 is the only settings row that emits CheckUpdate.
        QTest::newRow("check update") << settings << QVariantList{0, 1} << 1 << none << none
                                      << QStringList{SettingsLine(0, 1)};
        // Codes 2 and 3 both emit UpdateWordlib, carrying the code itself as its argument.
        QTest::newRow("login") << settings << QVariantList{0, 2} << 0 << QList<int>{2} << none
                               << QStringList{SettingsLine(0, 2)};
        QTest::newRow("logout") << settings << QVariantList{0, 3} << 0 << QList<int>{3} << none
                                << QStringList{SettingsLine(0, 3)};
        // Code 2 under frame 7 emits nothing, so a login is acted on only with frame 0.
        QTest::newRow("other framework, login") << settings << QVariantList{7, 2} << 0 << none << none
                                                << QStringList{SettingsLine(7, 2)};
        // On the engine member, a first argument of 1 emits StatisticInputInfo with the second
        // argument (here 100) and logs the count.
        QTest::newRow("engine input count") << engine << QVariantList{1, 100} << 0 << none << QList<int>{100}
                                            << QStringList{QStringLiteral("引擎输入消息,输入数为： 100")};
        // Nothing at all, not even a debug line.
        QTest::newRow("engine other message") << engine << QVariantList{2, 100} << 0 << none << none
                                              << QStringList();
        // Any other signature: dropped with one line, whatever the values.
        for (const QString& member : {settings, engine}) {
            // One row per member for each wrong argument set. Each row expects no Qt signal and
            // exactly one IgnoredLine naming that set's signature.
            for (const BusArguments& wrong : WrongBusArguments(QStringLiteral("ii"))) {
                QTest::newRow(qPrintable(QStringLiteral("%1 \"%2\"").arg(member, wrong.signature)))
                    << member << wrong.values << 0 << none << none << QStringList{IgnoredLine(member, wrong.signature)};
            }
        }
    }

    // The spies and the capture are set up before the peer sends anything, so no emission or debug
    // line caused by the send can be missed.
    void incomingSignals()
    {
        QFETCH(QString, member);
        QFETCH(QVariantList, args);
        QFETCH(int, checkUpdate);
        QFETCH(QList<int>, updateWordlib);
        QFETCH(QList<int>, inputCounts);
        QFETCH(QStringList, debugLines);
        QSignalSpy checkSpy(m_manager, &DbusMsgManager::CheckUpdate);
        QSignalSpy wordlibSpy(m_manager, &DbusMsgManager::UpdateWordlib);
        QSignalSpy inputSpy(m_manager, &DbusMsgManager::StatisticInputInfo);
        SettingsPeer peer;
        MessageCapture debug(QtDebugMsg);
        peer.send(member, args);
        // Without the barrier the checks below could run before the manager's slot had handled the
        // message.
        QVERIFY(peer.barrier());
        QCOMPARE(BeforeBarrier(debug), debugLines);
        // None of the rows, including check update and login, may produce an answer to the peer.
        QCOMPARE(peer.answers, QList<int>());
        QCOMPARE(checkSpy.count(), checkUpdate);
        QCOMPARE(IntArguments(wordlibSpy), updateWordlib);
        QCOMPARE(IntArguments(inputSpy), inputCounts);
    }

    // A flood of messages of other shapes leaves the service answering.
    void floodLeavesTheServiceAnswering()
    {
        // Alternates the two members (even i settings, odd i engine) and cycles through the wrong
        // argument sets, so both handlers see every bad shape many times.
        SettingsPeer peer;
        QSignalSpy checkSpy(m_manager, &DbusMsgManager::CheckUpdate);
        const QList<BusArguments> wrong = WrongBusArguments(QStringLiteral("ii"));
        MessageCapture debug(QtDebugMsg);
        const int kFlood = 10000;
        for (int i = 0; i < kFlood; ++i) {
            const QString member = i % 2 ? QStringLiteral("msgFromEngineToDaemon") : QStringLiteral("msgFromSettingsToDaemon");
            peer.send(member, wrong.at(i % wrong.size()).values);
        }
        // The longer barrier wait covers the 10000 queued messages, which are all handled before
        // the barrier's own query.
        QVERIFY(peer.barrier(120000));
        // Exactly one ignored line per message proves that none was lost or handled twice.
        QCOMPARE(BeforeBarrier(debug).size(), kFlood);
        QCOMPARE(checkSpy.count(), 0);
        QCOMPARE(peer.answers, QList<int>());
    }

    // Calls of the exported slots with other arguments are refused with an
    // error answer and change nothing.
    void methodCallsOfOtherShapesAreRefused_data()
    {
        // MsgToSettings takes one int, so its wrong shapes are those of "i". The other two slots
        // take "ii".
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        for (const char* method : {"MsgToSettings", "OnReceiveMsgFromSettings", "OnReceiveMsgFromEngine"}) {
            const bool oneInt = QLatin1String(method) == QLatin1String("MsgToSettings");
            for (const BusArguments& wrong : WrongBusArguments(oneInt ? QStringLiteral("i") : QStringLiteral("ii"))) {
                QTest::newRow(qPrintable(QStringLiteral("%1 \"%2\"").arg(QLatin1String(method), wrong.signature)))
                    << QString::fromLatin1(method) << wrong.values;
            }
        }
    }

    // Each row makes a direct method call with arguments the slot cannot take, and expects an
    // error reply, no answer to the peer and no CheckUpdate.
    void methodCallsOfOtherShapesAreRefused()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        SettingsPeer peer;
        QSignalSpy checkSpy(m_manager, &DbusMsgManager::CheckUpdate);
        // The empty interface lets the call reach the slot whatever interface name the slots are
        // exported under.
        QDBusMessage call = QDBusMessage::createMethodCall(kIface, QStringLiteral("/"), QString(), method);
        call.setArguments(args);
        // BlockWithGui keeps the event loop running while it waits, so the in-process service can
        // produce the error reply.
        const QDBusMessage reply = peer.bus().call(call, QDBus::BlockWithGui, 10000);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QVERIFY(peer.barrier());
        QCOMPARE(peer.answers, QList<int>());
        QCOMPARE(checkSpy.count(), 0);
    }

    // The object path of an incoming signal does not matter: a query sent on /elsewhere is still
    // answered, and the answer still comes from "/".
    void signalOnAnyPathIsHeard()
    {
        SettingsPeer peer;
        QDBusMessage msg = QDBusMessage::createSignal(QStringLiteral("/elsewhere"), kIface,
                                                      QStringLiteral("msgFromSettingsToDaemon"));
        msg << 0 << 0;
        peer.bus().send(msg);
        QTRY_COMPARE_WITH_TIMEOUT(peer.answers.size(), 1, 10000);
        QCOMPARE(peer.paths.first(), QStringLiteral("/"));
    }

    // Calling MsgToSettings with 7 must both return a normal reply and make the service send 7 to
    // the peer.
    void slotsAnswerAsMethods()
    {
        SettingsPeer peer;
        // The interface name of exported slots is derived from the program
        // name; a call without an interface reaches them all the same.
        QDBusMessage call = QDBusMessage::createMethodCall(kIface, QStringLiteral("/"), QString(),
                                                           QStringLiteral("MsgToSettings"));
        call << 7;
        // The service lives in this process: the wait must keep serving it.
        const QDBusMessage reply = peer.bus().call(call, QDBus::BlockWithGui, 10000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QTRY_COMPARE_WITH_TIMEOUT(peer.answers, QList<int>{7}, 10000);
    }

private:
    // Created in initTestCase and deleted in cleanupTestCase. Every test slot runs between the
    // two.
    DbusMsgManager* m_manager = nullptr;
};

// A guiless main is enough here: the tests need an event loop for D-Bus, but no widgets.
QTEST_GUILESS_MAIN(TestDbusMsgManager)
#include "tst_dbusmsgmanager.moc"
