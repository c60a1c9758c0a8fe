// What the store puts on the session bus: the pending changes, handed over
// and emptied by SendDbusMsg, and the login, reload and framework messages.

#include "busobserver.h"
#include "config.h"
#include "configbus.h"
#include "testenv.h"

#include <QtTest>

// Checks what the configuration store sends on the session bus, as a BusObserver receives it:
// pending changes sent and cleared by SendDbusMsg, plus the static reload, login and framework
// messages. initTestCase selects the settings-tool variant, initialises the bus and drains
// anything already queued, so each test's takeAll sees only the messages that test caused. Every
// test shares the one Config::Instance(), so a change a test leaves pending would surface in a
// later test.
class TestConfigNotify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pendingChangesGoOutOnceInOrder();
    void textSettingsGoOutAsText();
    void unsavedChangesStayPending();
    void storeMessages_data();
    void storeMessages();

private:
    BusObserver* m_observer = nullptr;
};

void TestConfigNotify::initTestCase()
{
    ConfigBus::SetVariant(ConfigBus::Variant::SettingsTool);
    QVERIFY(ConfigBus::instance()->init());
    m_observer = new BusObserver;
    QVERIFY(m_observer->isConnected());
    bool ok = false;
    m_observer->takeAll(&ok);
    QVERIFY(ok);
}

void TestConfigNotify::pendingChangesGoOutOnceInOrder()
{
    Config* store = Config::Instance();
    store->set_hide_tray(1);
    store->setFontHeight(20);
    store->set_use_hz_tone(0); // plain setter: nothing to announce
    store->SendDbusMsg();
    QVERIFY(store->PendingChanges().isEmpty());
    bool ok = false;
    // The expected order is by change name (font_height before hide_tray), not the order the
    // setters ran in. hide_tray goes to both panel and engine, while the font height goes to the
    // panel only, wrapped in candibar_config_int with the name as a string argument.
    QCOMPARE(m_observer->takeAll(&ok), QStringList({"panel candibar_config_int s:font_height i:20",
                                                    "panel hide_tray i:1", "engine hide_tray i:1"}));
    QVERIFY(ok);

    // A second send with nothing pending emits nothing, which shows each change is announced once
    // and then dropped.
    store->SendDbusMsg();
    QCOMPARE(m_observer->takeAll(&ok), QStringList());
    QVERIFY(ok);
}

void TestConfigNotify::textSettingsGoOutAsText()
{
    Config* store = Config::Instance();
    store->SetSpSchemeName(QStringLiteral("小鹤双拼"));
    store->SetClientID(QStringLiteral("c0ffee"));
    store->SendDbusMsg();
    // The scheme name goes out as the Base64 of its UTF-8 bytes, while the client id goes out as
    // plain text. Both are typed s:, and clientid sorts first.
    const QString b64 = QString::fromLatin1(QStringLiteral("小鹤双拼").toUtf8().toBase64());
    bool ok = false;
    QCOMPARE(m_observer->takeAll(&ok), QStringList({"engine clientid s:c0ffee", "engine sp_file_name s:" + b64}));
    QVERIFY(ok);
}

// A change that did not reach its file is not announced: it stays pending,
// with its latest value, and goes out with the next announcement that
// names it no more. Names that are not pending are no matter.
void TestConfigNotify::unsavedChangesStayPending()
{
    Config* store = Config::Instance();
    store->SetCandidatesNum(7);
    store->set_hide_tray(1);
    store->SendDbusMsg({QStringLiteral("candidates_per_line"), QStringLiteral("not_pending")});
    bool ok = false;
    // The held-back candidates_per_line is absent, yet hide_tray still goes out in the same call.
    QCOMPARE(m_observer->takeAll(&ok), QStringList({"panel hide_tray i:1", "engine hide_tray i:1"}));
    QVERIFY(ok);
    QCOMPARE(store->PendingChanges(), (QMap<QString, QVariant>{{QStringLiteral("candidates_per_line"), 7}}));

    // Held back again, with the value it has by then.
    store->SetCandidatesNum(8);
    store->SendDbusMsg({QStringLiteral("candidates_per_line")});
    QCOMPARE(m_observer->takeAll(&ok), QStringList());
    QCOMPARE(store->PendingChanges(), (QMap<QString, QVariant>{{QStringLiteral("candidates_per_line"), 8}}));

    store->SendDbusMsg();
    QCOMPARE(m_observer->takeAll(&ok), QStringList({"panel candibar_config_int s:candidates_per_line i:8",
                                                    "engine candidates_per_line i:8"}));
    QVERIFY(ok);
    QVERIFY(store->PendingChanges().isEmpty());
}

void TestConfigNotify::storeMessages_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("reload panel") << 0 << QStringList({"panel candibar_config_int s:ReloadConfig i:1"});
    QTest::newRow("login") << 1 << QStringList({"engine login s:u1"});
    // A logout with an empty user still sends its message, with an empty string argument.
    QTest::newRow("logout") << 2 << QStringList({"engine logout s:"});
    // An empty state name sends nothing at all, even though a user is given.
    QTest::newRow("no name") << 3 << QStringList();
    QTest::newRow("fcitx configuration") << 4 << QStringList({"engine openFcitxConfig i:1"});
}

void TestConfigNotify::storeMessages()
{
    QFETCH(int, which);
    QFETCH(QStringList, expected);
    // `which` indexes the rows of storeMessages_data, so 0 to 4 must stay in step with those rows.
    switch (which) {
    case 0: Config::CallCandibarToReloadAllConfig(); break;
    case 1: Config::SendLoginStateChangeDbusMsg(QStringLiteral("login"), QStringLiteral("u1")); break;
    case 2: Config::SendLoginStateChangeDbusMsg(QStringLiteral("logout"), QString()); break;
    case 3: Config::SendLoginStateChangeDbusMsg(QString(), QStringLiteral("x")); break;
    case 4: Config::OpenUOSFcitxConfig(); break;
    }
    bool ok = false;
    QCOMPARE(m_observer->takeAll(&ok), expected);
    QVERIFY(ok);
}

QTEST_GUILESS_MAIN(TestConfigNotify)
#include "tst_confignotify.moc"
