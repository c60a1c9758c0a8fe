// The advanced settings page against the store and the bus, offscreen:
// loading records and sends nothing; each control writes its key (and only
// its key); the second/third-candidate, pick-word and output-range choices
// reach the engine at once, nothing else does; a reset shows the defaults
// and records them again without an immediate notice; the main window
// refuses a switch key that clashes with the second/third keys; fcitx's
// tool and the URL opener are started with argument lists.
#include "advancedconfigstackedwidget.h"
#include "basicconfigstackedwidget.h"
#include "busobserver.h"
#include "config.h"
#include "customizecombobox.h"
#include "fcitxtoolfake.h"
#include "fixture.h"
#include "generalstyledefiner.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "pagetest.h"
#include "serverini.h"
#include "testenv.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Page = AdvancedConfigStackedWidget;

// The main window's notice for a switch key that clashes with the second/third-candidate keys. It
// is kept as UTF-8 bytes and compared through fromUtf8, and its line break is part of the text.
const char kKeyConflict[] = "“中英文切换键”和“二三候选键”定义冲突，\n请重新设置！";

QRadioButton* radio(QWidget* page, const char* name)
{
    return child<QRadioButton>(page, name);
}

CustomizeCombobox* combo(QWidget* page, const char* name)
{
    return child<CustomizeCombobox>(page, name);
}

void select(QWidget* page, const char* comboName, const char* text)
{
    // Looks an item up by its visible text and makes it current.
    CustomizeCombobox* list = combo(page, comboName);
    const int index = list->findText(QString::fromUtf8(text));
    // qFatal stops the whole run, so a renamed or missing item cannot quietly set index -1 and let
    // the case compare the wrong thing.
    if (index < 0)
        qFatal("%s has no item %s", comboName, text);
    list->setCurrentIndex(index);
}

// One user action, what the store records for Apply (a shortcut switch
// records its letter with it), the notices the engine
// gets at once, and a check of what is stored but not recorded.
// The application's style sheet, as the tool sets it, while this lives.
struct ToolStyle {
    ToolStyle()
    {
        // Registers the tool's resources and then sets its sheet on the whole application, so
        // every widget built while this lives is styled as in the real tool.
        GeneralStyleDefiner::InitResources();
        qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
    }
    // Clears the sheet again so later cases lay out unstyled; each case holds a ToolStyle as a
    // const local.
    ~ToolStyle() { qApp->setStyleSheet(QString()); }
};

// Shows `page` at the size the window gives its pages and lays out its
// column of rows; null when the page was not shown or has no such column.
QBoxLayout* shownColumn(Page& page)
{
    // 590 by 536 is the size the window gives its pages, and sectionIconsStandAsOnTheBasicPage
    // uses the same size.
    page.resize(590, 536);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return nullptr;
    auto* contents = page.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    auto* column = contents ? qobject_cast<QBoxLayout*>(contents->layout()) : nullptr;
    // activate() computes the item geometries now instead of on a later event, so the caller can
    // read them at once.
    if (column)
        column->activate();
    return column;
}

// One row of controlsWriteTheStore. name is the data tag, and act works on a page built from the
// default settings, so each expectation is a change from those defaults. pending is what the store
// records for Apply, immediate lists the lines the engine receives at once in "engine key i:value"
// form, and stored, when set, checks a value written without a record.
struct ControlRow {
    const char* name;
    std::function<void(Page*)> act;
    Pending pending;
    QStringList immediate;
    std::function<bool()> stored;
};

const QList<ControlRow>& controlRows()
{
    Config* c = Config::Instance();
    // Built on the first call and kept, with c taken from Config::Instance() at that moment. The
    // letter rows store a letter's character code, for example K as 75 and J as 74. Turning a
    // letter switch on or off also records its current letter, for example H as 72 for
    // quan/shuang.
    static const QList<ControlRow> rows = {
        {"左右Shift键", [](Page* p) { radio(p, "Candidates_Shift_radiobtn")->click(); },
         {{"key_candidate_2nd_3rd", "2"}}, {"engine key_candidate_2nd_3rd i:2"}, {}},
        {"左右Ctrl键", [](Page* p) { radio(p, "Candidates_ctrl_raidoBtn")->click(); },
         {{"key_candidate_2nd_3rd", "1"}}, {"engine key_candidate_2nd_3rd i:1"}, {}},
        {"不使用快捷键 again is told again", [](Page* p) { radio(p, "Candidates_None")->click(); },
         {{"key_candidate_2nd_3rd", "0"}}, {"engine key_candidate_2nd_3rd i:0"}, {}},
        {"Unicode", [](Page* p) { radio(p, "unicode_set_radiobtn")->click(); },
         {{"scope_gbk", "2"}}, {"engine scope_gbk i:2"}, {}},
        {"pick word off (hidden row)", [](Page* p) { radio(p, "citozi_unused_radiobtn")->click(); },
         {{"key_pair_zi_from_ci", "0"}}, {"engine key_pair_zi_from_ci i:0"}, {}},
        {"Ctrl键", [](Page* p) { radio(p, "CnEn_Ctrl_RadioBtn")->click(); },
         {{"key_change_mode", "1"}}, {}, {}},
        {"Shift键 again writes nothing", [](Page* p) { radio(p, "CnEn_Shift_RadioBtn")->click(); }, {}, {}, {}},
        {"不使用快捷键 for the switch", [](Page* p) { radio(p, "CnEn_Unused")->click(); },
         {{"key_change_mode", "2"}}, {}, {}},
        {"comma and full stop off", [](Page* p) { box(p, "PageTurn_dot_checkbox")->click(); },
         {{"key_pair_candidate_page", "144"}}, {}, {}},
        {"brackets on", [](Page* p) { box(p, "PageTurn_bracket_left_and_right_checkbox")->click(); },
         {{"key_pair_candidate_page", "156"}}, {}, {}},
        {"number dot off stores 0", [](Page* p) { box(p, "symboleChangeAfterNumCheckBox")->click(); },
         {{"english_dot_follow_number", "0"}}, {}, {}},
        {"number dot on again stores the state 2",
         [](Page* p) {
             // Off and then on again. The final record is 2, the checkbox's Checked state value,
             // not 1.
             box(p, "symboleChangeAfterNumCheckBox")->click();
             box(p, "symboleChangeAfterNumCheckBox")->click();
         },
         {{"english_dot_follow_number", "2"}}, {}, {}},
        {"中英切换候选上屏 off", [](Page* p) { box(p, "post_after_switch")->click(); },
         {{"post_after_switch", "0"}}, {}, {}},
        {"英文候选 off", [](Page* p) { box(p, "checkBoxUseEnglishInput")->click(); },
         {{"use_english_input", "0"}}, {}, {}},
        {"符号补全 off", [](Page* p) { box(p, "Auto_compeleted_punctuation_checkbox")->click(); },
         {{"punctuation_auto_complete", "0"}}, {}, {}},
        {"plan off is stored, not recorded", [](Page* p) { box(p, "join_the_plan_checkbox")->click(); }, {}, {},
         [c] { return c->join_the_plan() == 0; }},
        {"tone help off (hidden) is stored, not recorded", [](Page* p) { box(p, "UseHZToneCheckBox")->click(); },
         {}, {}, [c] { return c->use_hz_tone() == 0; }},
        {"history keys on (hidden) store the state 2",
         [](Page* p) { box(p, "checkBoxUsingHistoryShortcut")->click(); }, {}, {},
         [c] { return c->using_history_shortcut() == 2; }},
        {"English punctuation on (hidden)",
         [](Page* p) { box(p, "checkBoxUsingEnglishPunctuationInChineseMode")->click(); },
         {{"using_english_punctuation_in_chinese_mode", "1"}}, {}, {}},
        {"numpad on (hidden) stores the state 2",
         [](Page* p) { box(p, "notePadToGetCandiatesCheckBox")->click(); },
         {{"numpad_select_enabled", "2"}}, {}, {}},
        {"全双拼切换 on",
         [](Page* p) { box(p, "quan_shuang_checkbox")->click(); },
         {{"use_key_quan_shuang_pin", "1"}, {"key_quan_shuang_pin", "72"}}, {}, {}},
        {"全双拼切换 K", [](Page* p) { select(p, "quan_shuang_combo", "K"); },
         {{"key_quan_shuang_pin", "75"}}, {}, {}},
        {"繁简切换 J", [](Page* p) { select(p, "simple_traditional_switch_combo", "J"); },
         {{"key_jian_fan", "74"}}, {}, {}},
        {"繁简切换 off", [](Page* p) { box(p, "simple_traditoal_switch_checkbox")->click(); },
         {{"use_key_jian_fan", "0"}, {"key_jian_fan", "70"}}, {}, {}},
        {"五笔拼音切换 off", [](Page* p) { box(p, "pinyin_wubi_checkbox")->click(); },
         {{"use_wubi_pinyin_shortcut", "0"}}, {}, {}},
        {"五笔拼音切换 P", [](Page* p) { select(p, "pinyin_wubi_combo", "P"); },
         {{"key_wubi_pinyin_shortcut", "80"}}, {}, {}},
        {"英文输入法 off (hidden)", [](Page* p) { box(p, "cnEn_switch_checkbox")->click(); },
         {{"use_key_english_input", "0"}, {"key_english_input", "69"}}, {}, {}},
        {"英文输入法 Q (hidden)", [](Page* p) { select(p, "cnen_switch_combo", "Q"); },
         {{"key_english_input", "81"}}, {}, {}},
        {"截图识字 off (hidden)", [](Page* p) { box(p, "ocr_checkbox")->click(); },
         {{"use_ocr_addon_shortcut", "0"}}, {}, {}},
        {"截图识字 T (hidden)", [](Page* p) { select(p, "ocr_combo", "T"); },
         {{"key_ocr_addon_shortcut", "84"}}, {}, {}},
        {"快速切换 Ctrl + /", [](Page* p) { select(p, "shortcut_combo", "Ctrl + /"); },
         {{"shortcutindex", "3"}}, {}, {}},
        {"字频 慢速", [](Page* p) { select(p, "character_frequence_combo", "慢速"); },
         {{"zirate", "2"}}, {}, {}},
        {"词频 固定", [](Page* p) { select(p, "phrase_frequence_combo", "固定"); },
         {{"cirate", "0"}}, {}, {}},
    };
    return rows;
}

} // namespace

class AdvancedPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadRecordsAndSendsNothing_data();
    void loadRecordsAndSendsNothing();
    void controlsWriteTheStore_data();
    void controlsWriteTheStore();
    void letterRowsFollowTheirSwitch();
    void secondLoadKeepsOneConnectionPerRow();
    void resetShowsAndRecordsTheDefaults();
    void wheelChangesNothing();
    void sectionsShownBySettings_data();
    void sectionsShownBySettings();
    void sectionIconsStandAsOnTheBasicPage();
    void hiddenRowsTakeNoRoom_data();
    void hiddenRowsTakeNoRoom();
    void rowLabelsStandAtTheMiddleOfTheirRows();
    void typedDomainGoesToTheStore();
    void domainHintFollowsServerIni();
    void termsPageGoesToTheUrlOpener();
    void fcitxToolIsStartedWithoutArguments();
    void missingFcitxToolIsReported();
    void clashingKeysAreWrittenButNotSaved_data();
    void clashingKeysAreWrittenButNotSaved();

private:
    void loadSettings(const QByteArray& ini);
    QStringList busLines();

    // Watches the private session bus; busLines drains everything it has seen since the last
    // drain.
    std::unique_ptr<BusObserver> m_observer;
};

void AdvancedPageTest::initTestCase()
{
    TestEnv::requireIsolation();
    // The page sends its immediate notices over the session bus, so the run needs one before the
    // observer can be built.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    m_observer = std::make_unique<BusObserver>();
    QVERIFY(m_observer->isConnected());
    // An unreachable server.ini keeps every network call of the pages from reaching anything, and
    // the fake fcitx tool is installed once for the run.
    QVERIFY(writeServerIniUnreachable());
    QVERIFY(FcitxToolFake::Install());
}

void AdvancedPageTest::init()
{
    // Every case starts from default settings, with no recorded program starts from earlier cases.
    loadSettings("[advanced]\n");
    TestEnv::clearFakeCalls();
}

void AdvancedPageTest::cleanup()
{
    // The main window's start-up version check runs on the pool; it must end
    // while the application still exists.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    // fcitx's tool comes back for the next case when one removed it.
    QVERIFY(FcitxToolFake::Install());
}

void AdvancedPageTest::loadSettings(const QByteArray& ini)
{
    // Writes the given settings as the config file and loads them. Sending the pending changes and
    // draining the bus afterwards leaves both the store's records and the observer empty for the
    // case.
    QVERIFY(writeFixture(Config::configFilePath(), ini));
    Config::Instance()->LoadConfig();
    // What earlier cases recorded goes out to the private bus and is forgotten.
    Config::Instance()->SendDbusMsg();
    QVERIFY(Config::Instance()->PendingChanges().isEmpty());
    busLines();
}

QStringList AdvancedPageTest::busLines()
{
    bool ok = false;
    // A missing marker means the drain may not have waited for every line. It is only logged, and
    // the caller's comparison still decides the case.
    const QStringList lines = m_observer->takeAll(&ok);
    if (!ok)
        qWarning("the observer's marker did not come back");
    return lines;
}

void AdvancedPageTest::loadRecordsAndSendsNothing_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("checkedRadios");
    QTest::addColumn<QString>("letters"); // quan/shuang, jian/fan, wubi/pinyin, english, ocr
    QTest::addColumn<bool>("dotPair");
    QTest::addColumn<bool>("bracketPair");
    QTest::addColumn<QString>("indexes"); // quick switch, zirate, cirate

    QTest::newRow("defaults") << QByteArray("[advanced]\n")
                              << "CnEn_Shift_RadioBtn Candidates_None citozi_bracket_radioBtn gbk_set_radiobtn"
                              << "H F W E O" << true << false << "0 1 1";
    // Every radio group and letter combo is moved off its default. For example
    // key_pair_zi_from_word=0 checks citozi_unused_radiobtn, and key_pair_candidate_page=8 turns
    // the dot pair off and the bracket pair on.
    QTest::newRow("other choices")
        << QByteArray("[basic]\nshortcutindex=2\nzirate=0\ncirate=2\n"
                      "[advanced]\nkey_change_mode=1\nkey_candidate_2nd_3rd=2\nkey_pair_zi_from_word=0\n"
                      "scope_gbk=2\nkey_pair_candidate_page=8\nkey_quan_shuang_pin=90\nkey_jian_fan=65\n")
        << "CnEn_Ctrl_RadioBtn Candidates_Shift_radiobtn citozi_unused_radiobtn unicode_set_radiobtn"
        << "Z A W E O" << false << true << "2 0 2";
    // Out-of-range values leave three radio groups with nothing checked and only Candidates_None
    // on. The three letter combos with unknown codes show their first item "A", and the index
    // combos sit at -1, while cirate keeps its default 1.
    QTest::newRow("unknown values keep the first state")
        << QByteArray("[basic]\nshortcutindex=7\nzirate=-1\n"
                      "[advanced]\nkey_change_mode=5\nkey_candidate_2nd_3rd=9\nkey_pair_zi_from_word=3\n"
                      "scope_gbk=0\nkey_pair_candidate_page=0\nkey_quan_shuang_pin=97\nkey_jian_fan=0\n"
                      "key_wubi_pinyin=400\n")
        << "Candidates_None" << "A A A E O" << false << false << "-1 -1 1";
}

void AdvancedPageTest::loadRecordsAndSendsNothing()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, checkedRadios);
    QFETCH(QString, letters);
    QFETCH(bool, dotPair);
    QFETCH(bool, bracketPair);
    QFETCH(QString, indexes);
    loadSettings(ini);

    Page page;
    // Loading twice, as after a login, must still record nothing and send nothing.
    page.LoadConfigInfo();
    page.LoadConfigInfo();
    QCOMPARE(pendingNow(), Pending());
    QCOMPARE(busLines(), QStringList());

    QStringList checked;
    for (QRadioButton* button : page.findChildren<QRadioButton*>()) {
        if (button->isChecked())
            checked << button->objectName();
    }
    QStringList expected = checkedRadios.split(QLatin1Char(' '));
    // Both lists are sorted, so the order in which findChildren returns the buttons does not
    // matter.
    std::sort(checked.begin(), checked.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(checked, expected);

    QStringList shown;
    for (const char* name : {"quan_shuang_combo", "simple_traditional_switch_combo", "pinyin_wubi_combo",
                             "cnen_switch_combo", "ocr_combo"}) {
        // Each letter combo offers all 26 letters.
        QCOMPARE(combo(&page, name)->count(), 26);
        shown << combo(&page, name)->currentText();
    }
    QCOMPARE(shown.join(QLatin1Char(' ')), letters);

    QCOMPARE(box(&page, "PageTurn_dot_checkbox")->isChecked(), dotPair);
    QCOMPARE(box(&page, "PageTurn_bracket_left_and_right_checkbox")->isChecked(), bracketPair);
    // The minus/plus and up/down pairs are fixed: they are always checked and cannot be changed.
    for (const char* fixed : {"PageTurn_minusandplus_checkbox", "PageTurn_upanddown_checkbox"}) {
        QVERIFY2(box(&page, fixed)->isChecked() && !box(&page, fixed)->isEnabled(), fixed);
    }
    const QString shownIndexes = QStringList{QString::number(combo(&page, "shortcut_combo")->currentIndex()),
                                             QString::number(combo(&page, "character_frequence_combo")->currentIndex()),
                                             QString::number(combo(&page, "phrase_frequence_combo")->currentIndex())}
                                     .join(QLatin1Char(' '));
    QCOMPARE(shownIndexes, indexes);
}

void AdvancedPageTest::controlsWriteTheStore_data()
{
    QTest::addColumn<int>("row");
    // Only the row's index goes into the data, because a QTest column needs a registered type and
    // ControlRow is not one.
    for (int i = 0; i < controlRows().size(); ++i)
        QTest::newRow(controlRows().at(i).name) << i;
}

void AdvancedPageTest::controlsWriteTheStore()
{
    QFETCH(int, row);
    const ControlRow& control = controlRows().at(row);
    Page page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    control.act(&page);
    QCOMPARE(pendingNow(), control.pending);
    // Exactly the listed immediate notices: rows with an empty list must send nothing to the
    // engine at once.
    QCOMPARE(busLines(), control.immediate);
    if (control.stored)
        QVERIFY(control.stored());
}

void AdvancedPageTest::letterRowsFollowTheirSwitch()
{
    Page page;
    const struct {
        const char* box;
        const char* letters;
    } rows[] = {
        {"quan_shuang_checkbox", "quan_shuang_combo"},
        {"simple_traditoal_switch_checkbox", "simple_traditional_switch_combo"},
        {"pinyin_wubi_checkbox", "pinyin_wubi_combo"},
        {"cnEn_switch_checkbox", "cnen_switch_combo"},
        {"ocr_checkbox", "ocr_combo"},
    };
    for (const auto& row : rows) {
        // Two clicks per row check both directions: the combo is usable exactly while its switch
        // is ticked.
        for (int i = 0; i < 2; ++i) {
            box(&page, row.box)->click();
            QVERIFY2(combo(&page, row.letters)->isEnabled() == box(&page, row.box)->isChecked(), row.box);
        }
    }
}

// After a login the page loads again: every row of the table still has one
// connection, so one action has one effect.
void AdvancedPageTest::secondLoadKeepsOneConnectionPerRow()
{
    Page page;
    // The second load must not connect the controls a second time; otherwise the click below would
    // send two lines and start the tool twice.
    page.LoadConfigInfo();
    page.LoadConfigInfo();
    radio(&page, "Candidates_ctrl_raidoBtn")->click();
    QCOMPARE(busLines(), QStringList{"engine key_candidate_2nd_3rd i:1"});
    child<QPushButton>(&page, "set_fcitx_btn")->click();
    // The tool is started detached, so the start is polled for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(FcitxToolFake::Starts().size(), 1, 20000);
    // A detached start is not waited for; give a second one the time to show up.
    QTest::qWait(200);
    QCOMPARE(FcitxToolFake::Starts().size(), 1);
}

void AdvancedPageTest::resetShowsAndRecordsTheDefaults()
{
    // Every setting the reset touches starts away from its default, so each check below proves
    // that the reset moved it.
    loadSettings("[basic]\nshortcutindex=3\nzirate=2\ncirate=0\n"
                 "[advanced]\nkey_change_mode=1\nkey_pair_candidate_page=8\nkey_candidate_2nd_3rd=1\n"
                 "key_pair_zi_from_word=0\nscope_gbk=2\nuse_key_quan_shuang_pin=1\nkey_quan_shuang_pin=75\n"
                 "use_key_jian_fan=0\nkey_jian_fan=74\nuse_wubi_pinyin=0\nkey_wubi_pinyin=80\n"
                 "english_dot_follow_number=0\npost_after_switch=0\nuse_english_input=0\njoin_the_plan=0\n"
                 "punctuation_auto_complete=0\nnumpad_select_enabled=1\nusing_history_shortcut=1\n"
                 "use_hz_tone=0\n");
    Page page;
    Config* config = Config::Instance();
    // The store is reset first, as the window does. Its records are then snapshotted, so the
    // page's reset is shown to keep or add records and never drop them.
    config->resetDefaultOptionAdvanced();
    const Pending afterStoreReset = pendingNow();
    // ResetConfigInfo sets the controls by program. Their slots write the store again, which the
    // checks below rely on.
    page.ResetConfigInfo();

    for (const char* name : {"CnEn_Shift_RadioBtn", "Candidates_None", "citozi_bracket_radioBtn", "gbk_set_radiobtn"})
        QVERIFY2(radio(&page, name)->isChecked(), name);
    const struct {
        const char* box;
        bool checked;
    } boxes[] = {
        {"PageTurn_dot_checkbox", true},      {"PageTurn_minusandplus_checkbox", true},
        {"PageTurn_upanddown_checkbox", true}, {"PageTurn_bracket_left_and_right_checkbox", false},
        {"cnEn_switch_checkbox", true},       {"quan_shuang_checkbox", false},
        {"simple_traditoal_switch_checkbox", true}, {"pinyin_wubi_checkbox", true},
        {"ocr_checkbox", true},               {"UseHZToneCheckBox", true},
        {"symboleChangeAfterNumCheckBox", true}, {"post_after_switch", true},
        {"checkBoxUseEnglishInput", true},    {"join_the_plan_checkbox", true},
        {"Auto_compeleted_punctuation_checkbox", true}, {"notePadToGetCandiatesCheckBox", false},
        {"checkBoxUsingEnglishPunctuationInChineseMode", false}, {"checkBoxUsingHistoryShortcut", false},
    };
    for (const auto& b : boxes)
        QVERIFY2(box(&page, b.box)->isChecked() == b.checked, b.box);
    const struct {
        const char* combo;
        const char* text;
    } letters[] = {{"cnen_switch_combo", "E"}, {"quan_shuang_combo", "H"}, {"simple_traditional_switch_combo", "F"},
                   {"pinyin_wubi_combo", "W"}, {"ocr_combo", "O"}};
    for (const auto& l : letters)
        QVERIFY2(combo(&page, l.combo)->currentText() == QLatin1String(l.text), l.combo);
    QCOMPARE(combo(&page, "shortcut_combo")->currentIndex(), 0);
    QCOMPARE(combo(&page, "character_frequence_combo")->currentIndex(), 1);
    QCOMPARE(combo(&page, "phrase_frequence_combo")->currentIndex(), 1);

    // The slots ran: the boxes the store had reset to 1 now hold the ticked state 2.
    QCOMPARE(config->english_dot_follow_number(), 2);
    QCOMPARE(config->join_the_plan(), 2);
    QCOMPARE(config->use_hz_tone(), 2);
    Pending pending = pendingNow();
    QCOMPARE(pending.value("english_dot_follow_number"), QStringLiteral("2"));
    // The reset records the default letter H as 72 and the default switch key as 0.
    QCOMPARE(pending.value("key_quan_shuang_pin"), QStringLiteral("72"));
    QCOMPARE(pending.value("key_change_mode"), QStringLiteral("0"));
    // The page may add records on top of the store's reset but must not remove any.
    QVERIFY(pending.size() >= afterStoreReset.size());
    // Radio buttons set by the program send no immediate notice.
    QCOMPARE(busLines(), QStringList());
}

void AdvancedPageTest::wheelChangesNothing()
{
    Page page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (CustomizeCombobox* list : page.findChildren<CustomizeCombobox*>()) {
        const int index = list->currentIndex();
        for (int delta : {-120, 120}) {
            // One wheel notch down and one up, as an angle delta of -120 or +120 on the y axis
            // with no pixel delta, sent straight to the combo.
            QWheelEvent wheel(QPointF(5, 5), list->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list, &wheel);
        }
        // The combo must ignore the wheel, so neither notch changes the current item.
        QVERIFY2(list->currentIndex() == index, qPrintable(list->objectName()));
    }
    QCOMPARE(pendingNow(), Pending());
}

void AdvancedPageTest::sectionsShownBySettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("plan");
    QTest::addColumn<bool>("domain");
    // By default the plan section is shown and the domain section is hidden.
    QTest::newRow("defaults") << QByteArray("[advanced]\n") << true << false;
    QTest::newRow("domain asked for, plan not")
        << QByteArray("[advanced]\nshow_join_the_plan_option=0\nshow_domain_option=1\n") << false << true;
}

void AdvancedPageTest::sectionsShownBySettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, plan);
    QFETCH(bool, domain);
    loadSettings(ini);
    Page page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (const char* name : {"exp_logo_label", "experience_program_label"})
        QVERIFY2(child<QLabel>(&page, name)->isVisible() == plan, name);
    QCOMPARE(box(&page, "join_the_plan_checkbox")->isVisible(), plan);
    QCOMPARE(child<QPushButton>(&page, "read_plan_btn")->isVisible(), plan);
    for (const char* name : {"label_domain_option_icon", "label_domain_option", "label_domain_address",
                             "label_domain_address_hint"})
        QVERIFY2(child<QLabel>(&page, name)->isVisible() == domain, name);
    auto* edit = child<QLineEdit>(&page, "line_edit_domain");
    QCOMPARE(edit->isVisible(), domain);
    QCOMPARE(edit->text(), domain ? QStringLiteral("127.0.0.1") : QString());
    // Rows the page never shows.
    for (const char* name : {"statusbar_switch_checkbox", "cnEn_switch_checkbox", "ocr_checkbox",
                             "soft_panel_switch_checkbox", "UseHZToneCheckBox", "checkBoxUsingHistoryShortcut",
                             "checkBoxUsingEnglishPunctuationInChineseMode", "notePadToGetCandiatesCheckBox"})
        QVERIFY2(!box(&page, name)->isVisible(), name);
    // The 以词定字 radio row is never shown, while the number-dot row always is.
    QVERIFY(!radio(&page, "citozi_bracket_radioBtn")->isVisible());
    QVERIFY(box(&page, "symboleChangeAfterNumCheckBox")->isVisible());
    QCOMPARE(pendingNow(), Pending());
}

namespace {

// Room between a section's icon and its title, in the page's pixels.
int iconGap(QWidget* page, const char* icon, const char* title)
{
    auto* iconLabel = child<QLabel>(page, icon);
    auto* titleLabel = child<QLabel>(page, title);
    // The distance from the icon's right edge to the title's left edge, both in the page's
    // coordinates. For example, an icon at x 10 and 20 wide next to a title at x 38 gives a gap of
    // 8.
    return titleLabel->mapTo(page, QPoint(0, 0)).x() - (iconLabel->mapTo(page, QPoint(0, 0)).x() + iconLabel->width());
}

} // namespace

// With the tool's style sheet, each section icon stands as far from its
// title as the basic page's icons do.
void AdvancedPageTest::sectionIconsStandAsOnTheBasicPage()
{
    const ToolStyle style;
    BasicConfigStackedWidget basic;
    Page page;
    for (QWidget* w : {static_cast<QWidget*>(&basic), static_cast<QWidget*>(&page)}) {
        w->resize(590, 536);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    const int expected = iconGap(&basic, "basic_label", "normal_set_label");
    // A positive gap on the basic page keeps two overlapping or unlaid-out pages from matching
    // each other at zero.
    QVERIFY2(expected > 0, qPrintable(QStringLiteral("basic page gap %1").arg(expected)));
    QCOMPARE(iconGap(&basic, "smart_label", "smart_option_label"), expected);
    QCOMPARE(iconGap(&page, "key_label", "key_set_head_label"), expected);
    QCOMPARE(iconGap(&page, "other_label", "other_set_head_label"), expected);
    QCOMPARE(iconGap(&page, "exp_logo_label", "experience_program_label"), expected);
}

void AdvancedPageTest::hiddenRowsTakeNoRoom_data()
{
    QTest::addColumn<QByteArray>("ini");
    // The four combinations of the plan and domain sections.
    QTest::newRow("defaults: plan, no domain") << QByteArray("[advanced]\n");
    QTest::newRow("domain, no plan") << QByteArray("[advanced]\nshow_join_the_plan_option=0\nshow_domain_option=1\n");
    QTest::newRow("plan and domain") << QByteArray("[advanced]\nshow_domain_option=1\n");
    QTest::newRow("neither") << QByteArray("[advanced]\nshow_join_the_plan_option=0\n");
}

// The page's column holds rows the page never shows (以词定字, the tone and
// history rows) and sections the settings switch off. Each shown row stands
// exactly one row spacing below the one before it, and a row with nothing
// shown has no height at all, so no section has a blank band of its own.
void AdvancedPageTest::hiddenRowsTakeNoRoom()
{
    QFETCH(QByteArray, ini);
    loadSettings(ini);
    const ToolStyle style;
    Page page;
    QBoxLayout* column = shownColumn(page);
    QVERIFY(column);
    QVERIFY(!child<QLabel>(&page, "CiToCharacterLabel")->isVisible());

    QStringList faults;
    QRect previous;
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        // Spacers are skipped, since they are meant to take room.
        if (item->spacerItem())
            continue;
        const QRect row = item->geometry();
        if (item->isEmpty()) {
            if (row.height() > 0)
                faults << QStringLiteral("empty row %1 is %2 px high").arg(i).arg(row.height());
            continue;
        }
        // QRect::bottom() is top + height - 1, hence the - 1. For example, a row at top 100 and 20
        // high has its bottom at 119; a next row at top 126 then stands 6 pixels below. The first
        // shown row is not measured against anything.
        const int gap = previous.isNull() ? column->spacing() : row.top() - previous.bottom() - 1;
        if (gap != column->spacing())
            faults << QStringLiteral("row %1 stands %2 px below the one before").arg(i).arg(gap);
        previous = row;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));

    // The same seen from the widgets: 其它选项 is as far from its first shown
    // row as 按键设置 is from its own.
    const auto below = [&page](const char* title, const char* row) {
        QWidget* head = child<QLabel>(&page, title);
        return child<QWidget>(&page, row)->mapTo(&page, QPoint(0, 0)).y()
               - (head->mapTo(&page, QPoint(0, 0)).y() + head->height());
    };
    // charactersetLabel_6 is taken as the first row shown under 其它选项, and ChEnSwitch_label as the
    // first under 按键设置.
    QCOMPARE(below("other_set_head_label", "charactersetLabel_6"), below("key_set_head_label", "ChEnSwitch_label"));
}

// Each row of 按键设置 begins with its label, 125 pixels wide, its text at
// the right and halfway down the row, however tall the row's controls make
// it: 候选翻页 beside its two lines of boxes and 快捷键 beside its shortcut
// rows as well as the one-line rows.
void AdvancedPageTest::rowLabelsStandAtTheMiddleOfTheirRows()
{
    const ToolStyle style;
    Page page;
    QBoxLayout* column = shownColumn(page);
    QVERIFY(column);

    QStringList faults;
    for (const char* name : {"ChEnSwitch_label", "CandiatesPageKeyLabel", "second_third_candidates_label",
                             "charactersetLabel", "charactersetLabel_2", "shortcut_label", "charactersetLabel_3",
                             "charactersetLabel_4", "charactersetLabel_5"}) {
        auto* label = child<QLabel>(&page, name);
        QRect row;
        // The search stops at the first row layout of the column that holds the label directly.
        for (int i = 0; i < column->count() && row.isNull(); ++i) {
            QLayout* layout = column->itemAt(i)->layout();
            if (layout && layout->indexOf(label) >= 0)
                row = layout->geometry();
        }
        if (row.isNull()) {
            faults << QStringLiteral("%1 opens no row").arg(QLatin1String(name));
            continue;
        }
        // The label is mapped into the widget that owns the column, the same coordinates as the
        // layout's geometry, so the two rectangles can be compared.
        const QRect at(label->mapTo(column->parentWidget(), QPoint(0, 0)), label->size());
        if (label->width() != 125)
            faults << QStringLiteral("%1 is %2 px wide").arg(QLatin1String(name)).arg(label->width());
        if (label->alignment() != (Qt::AlignRight | Qt::AlignVCenter))
            faults << QStringLiteral("%1 is aligned %2").arg(QLatin1String(name)).arg(int(label->alignment()));
        // The label must fill its row from top to bottom. Together with its vertical centring,
        // this puts its text halfway down however tall the row is.
        if (at.top() != row.top() || at.bottom() != row.bottom())
            faults << QStringLiteral("%1 spans %2 to %3 of its row's %4 to %5")
                          .arg(QLatin1String(name))
                          .arg(at.top())
                          .arg(at.bottom())
                          .arg(row.top())
                          .arg(row.bottom());
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The two rows that stand taller than a line are what this is about.
    const int line = child<QLabel>(&page, "charactersetLabel")->height();
    QVERIFY(child<QLabel>(&page, "CandiatesPageKeyLabel")->height() > 2 * line);
    QVERIFY(child<QLabel>(&page, "shortcut_label")->height() > 2 * line);
}

void AdvancedPageTest::typedDomainGoesToTheStore()
{
    loadSettings("[advanced]\nshow_domain_option=1\n");
    Page page;
    auto* edit = child<QLineEdit>(&page, "line_edit_domain");
    edit->clear();
    QTest::keyClicks(edit, "10.1.2.3");
    QCOMPARE(Config::Instance()->domain().host(), QStringLiteral("127.0.0.1"));
    QVERIFY(Config::Instance()->SaveServerConfig());
    QVERIFY(QString::fromUtf8(TestEnv::readConfigFile(QStringLiteral("server"))).contains(QStringLiteral("10.1.2.3")));
}

// The hint in the empty domain field is the default host, and a "server.ini"
// that names another host makes that one the default.
void AdvancedPageTest::domainHintFollowsServerIni()
{
    // Restores the unreachable server.ini and the default settings when the case ends, even if a
    // check fails part way.
    const auto restore = qScopeGuard([this] {
        QVERIFY(writeServerIniUnreachable());
        loadSettings("[advanced]\n");
    });
    // Names localhost with port 1, so the default host differs from the unreachable one used
    // elsewhere.
    QVERIFY(writeServerIni(1, QStringLiteral("localhost")));
    loadSettings("[advanced]\nshow_domain_option=1\n");
    Page page;
    auto* edit = child<QLineEdit>(&page, "line_edit_domain");
    QCOMPARE(edit->placeholderText(), QStringLiteral("localhost"));
    QCOMPARE(edit->text(), QStringLiteral("localhost"));
    // Filling in the hint and the text records nothing.
    QCOMPARE(pendingNow(), Pending());
}

void AdvancedPageTest::termsPageGoesToTheUrlOpener()
{
    Page page;
    const QString expected = Config::Instance()->domain().toString() + QStringLiteral("/privacy.html");
    QVERIFY(expected.startsWith(QStringLiteral("https://127.0.0.1:")));
    child<QPushButton>(&page, "read_plan_btn")->click();
    QTRY_COMPARE_WITH_TIMEOUT(TestEnv::fakeCalls(QStringLiteral("xdg-open")).size(), 1, 20000);
    // The opener gets the whole address as its only argument.
    QCOMPARE(TestEnv::fakeCalls(QStringLiteral("xdg-open")).first().args, QStringList{expected});
}

// Only fcitx's own file is started, never a program of that name that
// comes first on PATH.
void AdvancedPageTest::fcitxToolIsStartedWithoutArguments()
{
    Page page;
    bool warned = false;
    // Any dialog at all counts as a warning; it is closed so the case cannot hang on it.
    ModalDriver driver([&](QWidget* dialog) {
        warned = true;
        dialog->close();
    });
    child<QPushButton>(&page, "set_fcitx_btn")->click();
    QTRY_COMPARE_WITH_TIMEOUT(FcitxToolFake::Starts().size(), 1, 20000);
    QCOMPARE(FcitxToolFake::Starts().first().args, QStringList());
    QVERIFY(!warned);
    // A detached start is not waited for; give a wrong one the time to show up.
    QTest::qWait(200);
    // Starts of the copy on PATH are logged under its bare name, so none may appear.
    QCOMPARE(FcitxToolFake::PathCopyStarts().size(), 0);
}

// Without fcitx's own file the page warns, even though a program of that
// name is on PATH, and starts nothing.
void AdvancedPageTest::missingFcitxToolIsReported()
{
    // The pages still look at the fake's path, now with no file there. cleanup installs the file
    // again.
    QVERIFY(FcitxToolFake::Remove());
    // The copy on PATH is there all the same.
    QVERIFY(QFile::exists(TestEnv::fakeBinDir() + QStringLiteral("/fcitx-configtool")));
    Page page;
    QString title;
    QString text;
    ModalDriver driver([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    child<QPushButton>(&page, "set_fcitx_btn")->click();
    QVERIFY(driver.ActionRan());
    QVERIFY(!driver.NeededWatchdog());
    QCOMPARE(title, QStringLiteral("警告"));
    QCOMPARE(text, QStringLiteral("fcitx配置工具不存在！"));
    QCOMPARE(pendingNow(), Pending());
    // Gives a detached start time to be logged before the two counts.
    QTest::qWait(200);
    QCOMPARE(FcitxToolFake::PathCopyStarts().size(), 0);
    QCOMPARE(FcitxToolFake::Starts().size(), 0);
}

namespace {

// The tool's window with the process end recorded instead of taken.
class TestWindow : public MainWindow {
protected:
    // Left empty, so a call that would end the process returns and the test keeps running.
    void EndProcess(int) override {}
};

} // namespace

void AdvancedPageTest::clashingKeysAreWrittenButNotSaved_data()
{
    QTest::addColumn<QString>("switchKey");
    QTest::addColumn<QString>("candidateKeys");
    QTest::addColumn<bool>("conflict");
    // Only the same key on both sides, Shift with left/right Shift or Ctrl with left/right Ctrl,
    // clashes; other pairs apply normally.
    QTest::newRow("Shift and left/right Shift") << "CnEn_Shift_RadioBtn" << "Candidates_Shift_radiobtn" << true;
    QTest::newRow("Ctrl and left/right Ctrl") << "CnEn_Ctrl_RadioBtn" << "Candidates_ctrl_raidoBtn" << true;
    QTest::newRow("Shift and left/right Ctrl") << "CnEn_Shift_RadioBtn" << "Candidates_ctrl_raidoBtn" << false;
    QTest::newRow("none and left/right Shift") << "CnEn_Unused" << "Candidates_Shift_radiobtn" << false;
}

void AdvancedPageTest::clashingKeysAreWrittenButNotSaved()
{
    QFETCH(QString, switchKey);
    QFETCH(QString, candidateKeys);
    QFETCH(bool, conflict);
    // The config file as it was before, so a refused Apply can be shown to have left it untouched.
    const QByteArray before = TestEnv::readFile(Config::configFilePath());

    TestWindow window;
    window.show();
    child<QPushButton>(&window, "advanced_option_button")->click();
    auto* page = window.findChild<Page*>();
    QVERIFY(page && page->isVisible());
    // Of the two clicks, only the candidate keys send an immediate notice; a switch key is only
    // recorded, as the control table also shows.
    radio(page, qPrintable(switchKey))->click();
    radio(page, qPrintable(candidateKeys))->click();
    const QStringList immediate = busLines();
    QCOMPARE(immediate.size(), 1);
    QVERIFY(immediate.first().startsWith(QStringLiteral("engine key_candidate_2nd_3rd i:")));

    QString notice;
    // The lookups are guarded, so a dialog without these children is left alone instead of
    // crashing the case.
    ModalDriver driver([&](QWidget* dialog) {
        if (auto* content = dialog->findChild<QLabel*>(QStringLiteral("content_label")))
            notice = content->text();
        if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok_push_button")))
            ok->click();
    });
    child<QPushButton>(&window, "apply_button")->click();
    // When the keys clash, the notice appears, the file stays as it was, nothing is sent and the
    // records stay for a later Apply. Otherwise no notice appears, the records are written out and
    // the file changes.
    if (conflict) {
        QVERIFY(driver.ActionRan());
        QCOMPARE(notice, QString::fromUtf8(kKeyConflict));
        QCOMPARE(TestEnv::readFile(Config::configFilePath()), before);
        QCOMPARE(busLines(), QStringList());
        QVERIFY(!Config::Instance()->PendingChanges().isEmpty());
    } else {
        QCOMPARE(notice, QString());
        QVERIFY(Config::Instance()->PendingChanges().isEmpty());
        QVERIFY(TestEnv::readFile(Config::configFilePath()) != before);
    }
}

// QTEST_MAIN creates the application the pages need and runs initTestCase, then init and cleanup
// around each listed slot.
QTEST_MAIN(AdvancedPageTest)
#include "tst_advancedpage.moc"
