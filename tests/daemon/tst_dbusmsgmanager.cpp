#include "dbusmsgmanager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kIface = QStringLiteral("com.corvane.quillon");

// Another client of the bus: sends the settings and engine signals and
// records every msgFromDaemonToSettings with its path.
class Peer : public QObject
{
    Q_OBJECT
public:
    Peer()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("peer")))
    {
        m_bus.connect(QString(), QString(), kIface, QStringLiteral("msgFromDaemonToSettings"), this,
                      SLOT(onAnswer(QDBusMessage)));
    }
    ~Peer() override { QDBusConnection::disconnectFromBus(QStringLiteral("peer")); }

    void send(const QString& member, const QVariantList& args)
    {
        QDBusMessage msg = QDBusMessage::createSignal(QStringLiteral("/"), kIface, member);
        msg.setArguments(args);
        m_bus.send(msg);
    }
    // Messages of one sender arrive in order: once the answer to this query
    // is in, everything sent before it has been handled.
    bool barrier()
    {
        const int before = answers.size();
        send(QStringLiteral("msgFromSettingsToDaemon"), {0, 0});
        if (!QTest::qWaitFor([&] { return answers.size() > before; }, 10000))
            return false;
        answers.removeLast();
        return true;
    }

    QDBusConnection m_bus;
    QList<int> answers;
    QStringList paths;

public slots:
    void onAnswer(const QDBusMessage& msg)
    {
        paths << msg.path();
        answers << msg.arguments().value(0).toInt();
    }
};

} // namespace

class TestDbusMsgManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        m_manager = new DbusMsgManager();
    }
    void cleanupTestCase() { delete m_manager; }

    void ownsTheService()
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus->isServiceRegistered(kIface));
        QCOMPARE(bus->serviceOwner(kIface).value(), QDBusConnection::sessionBus().baseService());
    }

    void queryIsAnsweredOnce()
    {
        Peer peer;
        peer.send(QStringLiteral("msgFromSettingsToDaemon"), {0, 0});
        QTRY_COMPARE_WITH_TIMEOUT(peer.answers.size(), 1, 10000);
        QVERIFY(peer.barrier());
        QCOMPARE(peer.answers, QList<int>{5});
        QCOMPARE(peer.paths.first(), QStringLiteral("/"));
    }

    void settingsMessages_data()
    {
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<int>("checkUpdate");
        QTest::addColumn<QList<int>>("updateWordlib");
        QTest::newRow("other framework") << QVariantList{1, 0} << 0 << QList<int>();
        QTest::newRow("unknown code") << QVariantList{0, 4} << 0 << QList<int>();
        QTest::newRow("negative code") << QVariantList{0, -1} << 0 << QList<int>();
        QTest::newRow("check update") << QVariantList{0, 1} << 1 << QList<int>();
        QTest::newRow("login") << QVariantList{0, 2} << 0 << QList<int>{2};
        QTest::newRow("logout") << QVariantList{0, 3} << 0 << QList<int>{3};
        QTest::newRow("other framework, login") << QVariantList{7, 2} << 0 << QList<int>();
        QTest::newRow("one argument only") << QVariantList{0} << 0 << QList<int>();
        QTest::newRow("extra argument ignored") << QVariantList{0, 1, 9} << 1 << QList<int>();
        QTest::newRow("wrong type") << QVariantList{QStringLiteral("0"), 1} << 0 << QList<int>();
    }

    void settingsMessages()
    {
        QFETCH(QVariantList, args);
        QFETCH(int, checkUpdate);
        QFETCH(QList<int>, updateWordlib);
        QSignalSpy checkSpy(m_manager, &DbusMsgManager::CheckUpdate);
        QSignalSpy wordlibSpy(m_manager, &DbusMsgManager::UpdateWordlib);
        Peer peer;
        peer.send(QStringLiteral("msgFromSettingsToDaemon"), args);
        QVERIFY(peer.barrier());
        QCOMPARE(peer.answers, QList<int>());
        QCOMPARE(checkSpy.count(), checkUpdate);
        QList<int> values;
        for (const QList<QVariant>& call : wordlibSpy)
            values << call.value(0).toInt();
        QCOMPARE(values, updateWordlib);
    }

    void engineMessages_data()
    {
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("input count") << QVariantList{1, 100} << QList<int>{100};
        QTest::newRow("other message") << QVariantList{2, 100} << QList<int>();
        QTest::newRow("one argument only") << QVariantList{1} << QList<int>();
    }

    void engineMessages()
    {
        QFETCH(QVariantList, args);
        QFETCH(QList<int>, counts);
        QSignalSpy spy(m_manager, &DbusMsgManager::StatisticInputInfo);
        Peer peer;
        peer.send(QStringLiteral("msgFromEngineToDaemon"), args);
        QVERIFY(peer.barrier());
        QList<int> values;
        for (const QList<QVariant>& call : spy)
            values << call.value(0).toInt();
        QCOMPARE(values, counts);
        QCOMPARE(peer.answers, QList<int>());
    }

    void signalOnAnyPathIsHeard()
    {
        Peer peer;
        QDBusMessage msg = QDBusMessage::createSignal(QStringLiteral("/elsewhere"), kIface,
                                                      QStringLiteral("msgFromSettingsToDaemon"));
        msg << 0 << 0;
        peer.m_bus.send(msg);
        QTRY_COMPARE_WITH_TIMEOUT(peer.answers.size(), 1, 10000);
        QCOMPARE(peer.paths.first(), QStringLiteral("/"));
    }

    void slotsAnswerAsMethods()
    {
        Peer peer;
        // The interface name of exported slots is derived from the program
        // name; a call without an interface reaches them all the same.
        QDBusMessage call = QDBusMessage::createMethodCall(kIface, QStringLiteral("/"), QString(),
                                                           QStringLiteral("MsgToSettings"));
        call << 7;
        // The service lives in this process: the wait must keep serving it.
        const QDBusMessage reply = peer.m_bus.call(call, QDBus::BlockWithGui, 10000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QTRY_COMPARE_WITH_TIMEOUT(peer.answers, QList<int>{7}, 10000);
    }

private:
    DbusMsgManager* m_manager = nullptr;
};

QTEST_GUILESS_MAIN(TestDbusMsgManager)
#include "tst_dbusmsgmanager.moc"
