/*
 * Checks which bus signals the setting notifiers emit, and in what order, by comparing
 * BusObserver's recorded lines with expected lists. The case initialises the notifier connection
 * once and attaches one observer and one debug-message capture. Before every test it resets the
 * variant to the settings tool and drains both, so each test sees only its own signals. Panel font
 * sizes travel as method calls to a FakePanel rather than as signals, and are checked through its
 * takeSizes().
 */
#include "boundedbuscall.h"
#include "busobserver.h"
#include "configbus.h"
#include "configbusdbus.h"
#include "dbusmessager.h"
#include "fakepanel.h"
#include "messagecapture.h"
#include "sessionconnection.h"
#include "settingchangerouter.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QMap>
#include <QThread>
#include <QVariant>
#include <QtTest>

#include <memory>
#include <vector>

using Pending = QMap<QString, QVariant>;
// Needed so QTest columns and QFETCH can carry the map type.
Q_DECLARE_METATYPE(Pending)

namespace {

// Proves a call was left to its own bound (5 s), not Qt's (25 s), even on a
// loaded machine.
constexpr int kNotHungMs = 20000;

// The notifier's own debug lines among `lines`.
QStringList NotifierLines(const QStringList& lines)
{
    QStringList mine;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("name: ")))
            mine << line;
    }
    return mine;
}

// Restores the start-up default even when a check fails half-way.
struct VariantGuard
{
    explicit VariantGuard(ConfigBus::Variant variant) { ConfigBus::SetVariant(variant); }
    // Always restores SettingsTool rather than the variant in force before, matching what init()
    // sets for each test.
    ~VariantGuard() { ConfigBus::SetVariant(ConfigBus::Variant::SettingsTool); }
};

} // namespace

class NotifyBusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void routing_data();
    void routing();
    void routerChangesNothingItIsGiven();
    void panelFontSizeGoesToThePanelInTheSettingsTool();
    void panelFontSizeIsAnEngineSettingInTheDaemon();
    void panelFontSizeWithoutAPanelReturns();
    void notifierOperations();
    void debugLinePerEngineMessage();
    void sendsFromWorkerThreadsAllArrive();
    void silentPanelCostsOneBoundAndTheApplyGoesOn();

private:
    // Warns instead of failing when the marker is lost, so the comparison that follows still
    // reports what did arrive.
    QStringList takeAll();

    std::unique_ptr<BusObserver> m_observer;
    // Debug lines are checked, not printed (the notifier writes one per
    // message, from worker threads too).
    std::unique_ptr<MessageCapture> m_debug;
};

void NotifyBusTest::initTestCase()
{
    TestEnv::requireIsolation();
    // Nothing below is created if init fails, since QVERIFY2 returns from the function.
    QVERIFY2(ConfigBus::instance()->init(), "the test runs under its own session bus");
    m_observer = std::make_unique<BusObserver>();
    QVERIFY(m_observer->isConnected());
    m_debug = std::make_unique<MessageCapture>(QtDebugMsg);
}

void NotifyBusTest::init()
{
    ConfigBus::SetVariant(ConfigBus::Variant::SettingsTool);
    // Discards signals left by the previous test, including any that arrived after its last drain.
    takeAll();
    m_debug->clear();
}

void NotifyBusTest::cleanupTestCase()
{
    m_debug.reset();
    m_observer.reset();
}

QStringList NotifyBusTest::takeAll()
{
    bool ok = false;
    const QStringList seen = m_observer->takeAll(&ok);
    if (!ok)
        qWarning("the observer's marker did not come back");
    return seen;
}

void NotifyBusTest::routing_data()
{
    QTest::addColumn<Pending>("pending");
    QTest::addColumn<QStringList>("expected");

    // Pending is a QMap, so keys go out in ascending order, and each key's panel line comes before
    // its engine line: font_height's panel line, then hide_tray's panel and engine lines.
    QTest::newRow("panel before engine, names ascending")
        << Pending{{"font_height", 20}, {"hide_tray", 1}}
        << QStringList{"panel candibar_config_int s:font_height i:20", "panel hide_tray i:1", "engine hide_tray i:1"};
    QTest::newRow("candidates per line")
        << Pending{{"candidates_per_line", 7}}
        << QStringList{"panel candibar_config_int s:candidates_per_line i:7", "engine candidates_per_line i:7"};
    QTest::newRow("vertical candidates")
        << Pending{{"show_vertical_candidate", 1}}
        << QStringList{"panel candibar_config_int s:show_vertical_candidate i:1",
                       "engine show_vertical_candidate i:1"};
    QTest::newRow("english punctuation: panel only")
        << Pending{{"using_english_punctuation_in_chinese_mode", 1}}
        << QStringList{"panel using_english_punctuation_in_chinese_mode i:1"};
    QTest::newRow("u-mode: panel and engine")
        << Pending{{"enableumode", 0}} << QStringList{"panel enableumode i:0", "engine enableumode i:0"};
    QTest::newRow("tool bar: panel only")
        << Pending{{"tool_bar_config", 203}} << QStringList{"panel candibar_config_int s:tool_bar_config i:203"};
    // Colours go to the panel only, sorted by key rather than in the order written, so
    // candidate_selected_color comes first.
    QTest::newRow("the eight colours, ascending")
        << Pending{{"compose_string_color", 13203968},  {"candidate_selected_color", 255},
                   {"candidate_string_color", 9001498}, {"main_background_color", 16776440},
                   {"main_line_color", 14931654},       {"compose_caret_color", 255},
                   {"line_background_color", 16774892}, {"cell_background_color", 15658747}}
        << QStringList{"panel candibar_config_int s:candidate_selected_color i:255",
                       "panel candibar_config_int s:candidate_string_color i:9001498",
                       "panel candibar_config_int s:cell_background_color i:15658747",
                       "panel candibar_config_int s:compose_caret_color i:255",
                       "panel candibar_config_int s:compose_string_color i:13203968",
                       "panel candibar_config_int s:line_background_color i:16774892",
                       "panel candibar_config_int s:main_background_color i:16776440",
                       "panel candibar_config_int s:main_line_color i:14931654"};
    QTest::newRow("font names as text")
        << Pending{{"english_font_name", "Droid Sans Fallback"}, {"chinese_font_name", QString::fromUtf8("文泉驿微米黑")}}
        << QStringList{QString::fromUtf8("panel candibar_config_str s:chinese_font_name s:文泉驿微米黑"),
                       "panel candibar_config_str s:english_font_name s:Droid Sans Fallback"};
    QTest::newRow("scheme name: the Base64 text to the engine only")
        << Pending{{"sp_file_name", "VGVzc2Vs5Y+M5ou8"}} << QStringList{"engine sp_file_name s:VGVzc2Vs5Y+M5ou8"};
    QTest::newRow("client id as text")
        << Pending{{"clientid", "0cc175b9c0f1b6a831c399e269772661"}}
        << QStringList{"engine clientid s:0cc175b9c0f1b6a831c399e269772661"};
    QTest::newRow("change names that differ from their keys")
        << Pending{{"key_pair_zi_from_ci", 8}, {"use_ocr_addon_shortcut", 1}, {"key_ocr_addon_shortcut", 79}}
        << QStringList{"engine key_ocr_addon_shortcut i:79", "engine key_pair_zi_from_ci i:8",
                       "engine use_ocr_addon_shortcut i:1"};
    // Key order compares UTF-16 code units, and upper-case letters precede lower-case ones, so
    // "enableCheckUpdateAuto" sorts before "enablefuzzy".
    QTest::newRow("code-unit order: upper case first")
        << Pending{{"enableumode", 1}, {"enablefuzzy", 1}, {"enableCheckUpdateAuto", 0}, {"enableIntelligentWord", 1}}
        << QStringList{"engine enableCheckUpdateAuto i:0", "engine enableIntelligentWord i:1",
                       "engine enablefuzzy i:1", "panel enableumode i:1", "engine enableumode i:1"};
    // Text values are sent as ints: "4097" gives 4097, "-1" keeps its sign, and "abc" gives 0.
    QTest::newRow("integers recorded as text are parsed, other text gives 0")
        << Pending{{"fuzzyconfig", "4097"}, {"proofread_mask", "abc"}, {"hide_tray", "-1"}}
        << QStringList{"engine fuzzyconfig i:4097", "panel hide_tray i:-1", "engine hide_tray i:-1",
                       "engine proofread_mask i:0"};
    // An empty map emits nothing, and takeAll still returns once its own marker comes back.
    QTest::newRow("nothing pending sends nothing") << Pending{} << QStringList{};
}

void NotifyBusTest::routing()
{
    QFETCH(Pending, pending);
    QFETCH(QStringList, expected);
    SettingChangeRouter::Send(pending);
    // The marker goes out on the notifiers' connection after Send returns, so every signal Send
    // emitted is recorded before it.
    QCOMPARE(takeAll(), expected);
}

void NotifyBusTest::routerChangesNothingItIsGiven()
{
    const Pending pending{{"hide_tray", 1}};
    Pending copy = pending;
    // Send gets a copy that must come back equal to the original; the two lines drained are
    // hide_tray's panel and engine signals.
    SettingChangeRouter::Send(copy);
    QCOMPARE(copy, pending);
    QCOMPARE(takeAll().size(), 2);
}

void NotifyBusTest::panelFontSizeGoesToThePanelInTheSettingsTool()
{
    FakePanel panel;
    QVERIFY(panel.start());
    // skinfont becomes a FakePanel call rather than a signal, so only show_vertical_candidate's
    // two lines are observed.
    SettingChangeRouter::Send(Pending{{"skinfont", 16}, {"show_vertical_candidate", 0}});
    // The call is answered before the router goes on, so the size is there now.
    QCOMPARE(panel.takeSizes(), QList<int>{16});
    QCOMPARE(takeAll(), (QStringList{"panel candibar_config_int s:show_vertical_candidate i:0",
                                     "engine show_vertical_candidate i:0"}));

    // A single valueChanged routes skinfont to the panel as well, with no signal on the observed
    // interfaces.
    ConfigBus::instance()->valueChanged("skinfont", 22);
    QCOMPARE(panel.takeSizes(), QList<int>{22});
    QVERIFY(takeAll().isEmpty());
    // Only the exact name is the panel's font size.
    ConfigBus::instance()->valueChanged("SkinFont", 3);
    QVERIFY(panel.takeSizes().isEmpty());
    QCOMPARE(takeAll(), QStringList{"engine SkinFont i:3"});
}

void NotifyBusTest::panelFontSizeIsAnEngineSettingInTheDaemon()
{
    // The guard restores the variant even when a QCOMPARE below returns early.
    VariantGuard daemon(ConfigBus::Variant::Daemon);
    FakePanel panel;
    QVERIFY(panel.start());
    SettingChangeRouter::Send(Pending{{"skinfont", 16}});
    QCOMPARE(takeAll(), QStringList{"engine skinfont i:16"});
    // In the daemon, skinfont goes out only as an engine signal and the panel is never called.
    QVERIFY(panel.takeSizes().isEmpty());
}

void NotifyBusTest::panelFontSizeWithoutAPanelReturns()
{
    // No one owns the panel's name: the call fails at once and is ignored.
    DbusMessager::SendCandibarFontSize("skinfont", 12);
    ConfigBus::instance()->valueChanged("skinfont", 12);
    QVERIFY(takeAll().isEmpty());
}

// A panel that owns its name and never answers the font-size call is that
// panel's silence, not a dead bus: the call costs its bound, and every
// later notice of the same apply, and of the next, goes out on the same
// connection.
void NotifyBusTest::silentPanelCostsOneBoundAndTheApplyGoesOn()
{
    // This panel takes the call and never answers, so the caller waits out its own bound.
    FakePanel panel(FakePanel::Answers::Never);
    QVERIFY(panel.start());
    // givenUp must stay at zero: a silent panel is not to be treated as a lost bus.
    QSignalSpy givenUp(BoundedBusCall::Notifier(), &BoundedBusCall::givenUp);
    // Keeping the name lets the test check afterwards that the same connection is still in use.
    const QString connection = SessionConnection::Bus().name();
    QElapsedTimer clock;
    clock.start();
    SettingChangeRouter::Send(Pending{{"skinfont", 16}, {"tool_bar_config", 203}, {"use_english_input", 1}});
    qInfo("the apply was held %lld ms", clock.elapsed());
    // kNotHungMs lies between the 5 s bound and Qt's 25 s, so only the shorter wait passes.
    QVERIFY2(clock.elapsed() < kNotHungMs, "the call waited as long as Qt's own bound");
    QCOMPARE(panel.takeSizes(), QList<int>{16});
    // The keys after skinfont in key order, tool_bar_config and use_english_input, still go out
    // once the timed-out call returns.
    QCOMPARE(takeAll(), (QStringList{"panel candibar_config_int s:tool_bar_config i:203",
                                     "engine use_english_input i:1"}));

    QCOMPARE(givenUp.count(), 0);
    QVERIFY(SessionConnection::Bus().isConnected());
    QCOMPARE(SessionConnection::Bus().name(), connection);
    // A later apply is delivered on the same connection as well.
    SettingChangeRouter::Send(Pending{{"hide_tray", 1}});
    QCOMPARE(takeAll(), (QStringList{"panel hide_tray i:1", "engine hide_tray i:1"}));
}

void NotifyBusTest::notifierOperations()
{
    ConfigBus* bus = ConfigBus::instance();
    // The instance must be the D-Bus implementation, and a second instance() call must return the
    // same pointer.
    QVERIFY(dynamic_cast<ConfigBusDBus*>(bus));
    QCOMPARE(ConfigBus::instance(), bus);
    // The sends below come after uninit and are still expected on the bus.
    bus->uninit();

    bus->valueChanged("login", QStringLiteral("u1"));
    // An empty string is recorded as "s:" with nothing after it.
    bus->valueChanged("loadWordlib", "");
    bus->valueChanged("openFcitxConfig", 1);
    DbusMessager::SendMsgToCandibar("has_update", 1);
    DbusMessager::SendCandibarIntChange("ReloadConfig", 1);
    DbusMessager::SendCandibarStrChange("chinese_font_name", "Noto Sans CJK SC");
    QCOMPARE(takeAll(), (QStringList{"engine login s:u1", "engine loadWordlib s:", "engine openFcitxConfig i:1",
                                     "panel has_update i:1", "panel candibar_config_int s:ReloadConfig i:1",
                                     "panel candibar_config_str s:chinese_font_name s:Noto Sans CJK SC"}));
}

void NotifyBusTest::debugLinePerEngineMessage()
{
    FakePanel panel;
    QVERIFY(panel.start());
    ConfigBus::instance()->valueChanged("hide_tray", 1);
    ConfigBus::instance()->valueChanged("login", QStringLiteral("u1"));
    ConfigBus::instance()->valueChanged("skinfont", 14);
    // Only engine messages log "name: x, value: y"; skinfont's panel call adds no line.
    QCOMPARE(NotifierLines(m_debug->texts()), (QStringList{"name: hide_tray, value: 1", "name: login, value: u1"}));
    QCOMPARE(panel.takeSizes(), QList<int>{14});
    // Drains hide_tray's and login's signals without checking them.
    takeAll();
}

void NotifyBusTest::sendsFromWorkerThreadsAllArrive()
{
    // The daemon announces from its worker threads.
    const int threads = 4;
    // 4 threads of 50 sends each make 200 expected lines.
    const int perThread = 50;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread captures its own t, so its lines are named worker0 to worker3.
        workers.emplace_back(QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                ConfigBus::instance()->valueChanged(QStringLiteral("worker%1").arg(t), i);
        }));
        workers.back()->start();
    }
    for (auto& worker : workers)
        QVERIFY(worker->wait(30000));

    const QStringList seen = takeAll();
    QCOMPARE(seen.size(), threads * perThread);
    for (int t = 0; t < threads; ++t) {
        QStringList expected;
        for (int i = 0; i < perThread; ++i)
            expected << QStringLiteral("engine worker%1 i:%2").arg(t).arg(i);
        // The trailing space keeps one thread's prefix from matching another name that starts with
        // it.
        const QString prefix = QStringLiteral("engine worker%1 ").arg(t);
        QStringList mine;
        for (const QString& line : seen) {
            if (line.startsWith(prefix))
                mine << line;
        }
        // Order must hold within each thread, while lines from different threads may interleave
        // freely.
        QCOMPARE(mine, expected);
    }
}

// A core application is enough, and takeAll relies on its event loop to deliver signals.
QTEST_GUILESS_MAIN(NotifyBusTest)
#include "tst_notifybus.moc"
