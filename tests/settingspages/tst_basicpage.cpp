/*
 * Tests the basic settings page against the Config store, the config file and the bus. It checks
 * what a new page shows, and that loading and resetting record nothing they need not. It also
 * checks that each user action leads to the expected pending names, saved lines and bus lines. The
 * BasicRows table feeds RunValueRow one row per data tag. Dialogs opened from the page are driven
 * by ModalDriver through InModal, or closed by ModalCloser where a dialog only must not hang the
 * run. Each case starts from the store's defaults through the PageTestCase base.
 */
#include "tst_basicpage.h"

#include "basicconfigstackedwidget.h"
#include "busobserver.h"
#include "config.h"
#include "modaldriver.h"
#include "pagetestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedPointer>
#include <QWheelEvent>
#include <QtTest>

using namespace PageTest;

namespace {

using Page = BasicConfigStackedWidget;

void Click(QWidget* page, const char* name)
{
    // QVERIFY2 reports the missing name and returns from this helper before the click.
    QAbstractButton* button = Child<QAbstractButton>(page, name);
    QVERIFY2(button, name);
    button->click();
}

bool Checked(QWidget* page, const char* name)
{
    return Child<QAbstractButton>(page, name)->isChecked();
}

bool Shown(QWidget* page, const char* name)
{
    // isVisibleTo(page) answers from the widgets' own shown state, so the page need not be on
    // screen.
    return Child<QWidget>(page, name)->isVisibleTo(page);
}

// Clicks a check box; the button that opens its settings follows it.
std::function<void(QWidget*)> ToggleWithButton(const char* box, const char* button, bool shown)
{
    return [=](QWidget* p) {
        Click(p, box);
        QCOMPARE(Shown(p, button), shown);
    };
}

// Runs the dialog that `open` starts and lets `inside` act on it.
void InModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inside)
{
    // The driver is made before open() runs, so it is in place when the dialog starts. The checks
    // require that the action ran and that no watchdog was needed.
    ModalDriver driver(inside);
    open();
    QVERIFY(driver.ActionRan());
    QVERIFY(!driver.NeededWatchdog());
}

// Closes every modal dialog shortly after it opens, for as long as it lives,
// so that a dialog run more often than expected cannot hang the test.
class ModalCloser {
public:
    ModalCloser()
    {
        // Every 20 ms the active modal widget, if there is one, is closed. The timer fires only
        // while an event loop runs, such as a modal dialog's, and it stops when the closer is
        // destroyed.
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

const QList<ValueRow>& BasicRows()
{
    // Built once and kept, so values_data and values index the same list. Some rows have an empty
    // pending list and an empty announced list but a saved line: those keys reach the file on
    // SaveConfig without being a pending change or a bus line.
    static const QList<ValueRow> rows = {
        {"繁体", {}, [](QWidget* p) { Click(p, "radio_button_hz_output_traditional"); },
         {}, {"basic/hz_output_mode=2"}, {}},
        {"简体", [] { Config::Instance()->set_hz_output_mode(2); },
         [](QWidget* p) { Click(p, "radio_button_hz_output_simplified"); }, {}, {"basic/hz_output_mode=1"}, {}},
        {"英文", {}, [](QWidget* p) { Click(p, "en_radiobutton"); },
         {}, {"basic/startup_with_english_input=1"}, {}},
        {"五笔", {}, [](QWidget* p) { Click(p, "radio_button_default_chinese_input_mode_wubi"); },
         {}, {"basic/default_chinese_input_mode=1"}, {}},
        {"双拼", {},
         [](QWidget* p) {
             Click(p, "shuangpin_radioBtn");
             QVERIFY(Shown(p, "modify_sp_btn"));
         },
         {"pinyin_mode"}, {"basic/pinyin_mode=1"}, {"engine pinyin_mode i:1"}},
        {"全拼", [] { Config::Instance()->SetPInyinMode(1); },
         [](QWidget* p) {
             // The row's prepare stored pinyin mode 1, so the button is visible before the click
             // and hidden after it.
             QVERIFY(Shown(p, "modify_sp_btn"));
             Click(p, "quanpin_radioBtn");
             QVERIFY(!Shown(p, "modify_sp_btn"));
         },
         {"pinyin_mode"}, {"basic/pinyin_mode=0"}, {"engine pinyin_mode i:0"}},
        {"词语联想 off", {}, ToggleWithButton("suggest_checkbox", "word_suggest_btn", false),
         {"enablesuggestion"}, {"mode/enablesuggestion=0"}, {"engine enablesuggestion i:0"}},
        {"模糊音 on", {}, ToggleWithButton("fuzzy_checkbox", "fuzzy_set_btn", true),
         {"enablefuzzy"}, {"basic/enablefuzzy=1"}, {"engine enablefuzzy i:1"}},
        {"自定义短语 off", {}, ToggleWithButton("fast_reply_checkbox", "fast_reply_btn", false),
         {"enableCustomPhrase"}, {"phrase/enableCustomPhrase=0"}, {"engine enableCustomPhrase i:0"}},
        {"最少字数 8", {},
         [](QWidget* p) {
             auto* combo = Child<QComboBox>(p, "min_character_combo");
             combo->setCurrentIndex(combo->findText(QStringLiteral("8")));
         },
         {"first_letter_input_min_hz"}, {"basic/first_letter_input_min_hz=8"},
         {"engine first_letter_input_min_hz i:8"}},
        {"模糊音设置 zh=z n=l", [] { Config::Instance()->SetFuzzySwitch(1); },
         [](QWidget* p) {
             // The row stores the fuzzy switch as 1 first, because with the switch off the button
             // opens no dialog. zh_z is bits 0 and 12 and n_l is bits 4 and 16, so 1 + 4096 + 16 +
             // 65536 = 69649. That value is saved under both the basic and the mode groups.
             InModal([p] { Click(p, "fuzzy_set_btn"); },
                     [](QWidget* dialog) {
                         Child<QCheckBox>(dialog, "zh_z")->setChecked(true);
                         Child<QCheckBox>(dialog, "n_l")->setChecked(true);
                         Child<QPushButton>(dialog, "confirm_btn")->click();
                     });
         },
         {"fuzzyconfig"}, {"basic/fuzzyconfig=69649", "mode/fuzzyconfig=69649"}, {"engine fuzzyconfig i:69649"}},
        {"词语联想设置 2 3 5", {},
         [](QWidget* p) {
             // The pending and announced lists are in sorted name order. The saved lines are each
             // checked on their own, so their order does not matter.
             InModal([p] { Click(p, "word_suggest_btn"); },
                     [](QWidget* dialog) {
                         Child<QComboBox>(dialog, "suggestsyllablelocation")->setCurrentText(QStringLiteral("2"));
                         Child<QComboBox>(dialog, "suggestwordlocation")->setCurrentText(QStringLiteral("3"));
                         Child<QComboBox>(dialog, "suggestwordcount")->setCurrentText(QStringLiteral("5"));
                         Child<QPushButton>(dialog, "button_ok")->click();
                     });
         },
         {"suggestsyllablelocation", "suggestwordcount", "suggestwordlocation"},
         {"mode/suggestsyllablelocation=2", "mode/suggestwordlocation=3", "mode/suggestwordcount=5"},
         {"engine suggestsyllablelocation i:2", "engine suggestwordcount i:5", "engine suggestwordlocation i:3"}},
    };
    return rows;
}

} // namespace

void TestBasicPage::showsTheDefaults()
{
    // The page is built right after init reset the store, so every check here reads the defaults.
    // super_simple_checkbox is expected to be checked yet disabled.
    Page page;
    for (const char* name : {"radio_button_hz_output_simplified", "ch_raidobtn", "radio_button_default_chinese_input_mode_pinyin",
                             "quanpin_radioBtn", "suggest_checkbox", "super_simple_checkbox", "fast_reply_checkbox"})
        QVERIFY2(Checked(&page, name), name);
    for (const char* name : {"radio_button_hz_output_traditional", "en_radiobutton", "radio_button_default_chinese_input_mode_wubi",
                             "shuangpin_radioBtn", "fuzzy_checkbox"})
        QVERIFY2(!Checked(&page, name), name);
    QVERIFY(!Shown(&page, "modify_sp_btn"));
    QVERIFY(Shown(&page, "word_suggest_btn"));
    QVERIFY(!Shown(&page, "fuzzy_set_btn"));
    QVERIFY(Shown(&page, "fast_reply_btn"));
    QVERIFY(!Child<QWidget>(&page, "super_simple_checkbox")->isEnabled());
    QCOMPARE(Child<QComboBox>(&page, "min_character_combo")->currentText(), QStringLiteral("4"));
    QCOMPARE(Child<QWidget>(&page, "super_simple_tip")->toolTip(),
             QStringLiteral("输入词时，键入每个字的拼音首字母即可,比声母组合又进一步"));
    QCOMPARE(PendingNames(), QStringList());
}

// As after a login: another user's values in the store, shown without one
// of them being written back.
void TestBasicPage::loadShowsTheStoreAndWritesNothing()
{
    Page page;
    Config* config = Config::Instance();
    config->set_hz_output_mode(2);
    config->set_startup_with_english_input(1);
    config->set_default_chinese_input_mode(1);
    config->SetPInyinMode(1);
    config->SetPhraseSuggestionFlag(0);
    config->SetFuzzySwitch(1);
    config->set_first_letter_input_min_hz(6);
    config->SetIsUseCustomizePhrase(0);
    // The page was built on the defaults. Settle announces the new store values, so the check
    // after loading sees only what LoadConfigInfo records.
    Settle();

    page.LoadConfigInfo();
    for (const char* name : {"radio_button_hz_output_traditional", "en_radiobutton", "radio_button_default_chinese_input_mode_wubi",
                             "shuangpin_radioBtn", "fuzzy_checkbox", "super_simple_checkbox"})
        QVERIFY2(Checked(&page, name), name);
    for (const char* name : {"suggest_checkbox", "fast_reply_checkbox"})
        QVERIFY2(!Checked(&page, name), name);
    QVERIFY(Shown(&page, "modify_sp_btn"));
    QVERIFY(!Shown(&page, "word_suggest_btn"));
    QVERIFY(Shown(&page, "fuzzy_set_btn"));
    QVERIFY(!Shown(&page, "fast_reply_btn"));
    QCOMPARE(Child<QComboBox>(&page, "min_character_combo")->currentText(), QStringLiteral("6"));
    QCOMPARE(PendingNames(), QStringList());
    QCOMPARE(config->hz_output_mode(), 2);
    QCOMPARE(config->first_letter_input_min_hz(), 6);
}

// An output script other than 1 or 2 and a length outside 2 to 8 are shown
// as nothing and stay stored until the user picks something.
void TestBasicPage::oddStoredValuesLeaveControlsAlone()
{
    Page page;
    Config* config = Config::Instance();
    config->set_hz_output_mode(3);
    config->set_first_letter_input_min_hz(9);
    Settle();

    page.LoadConfigInfo();
    QVERIFY(Checked(&page, "radio_button_hz_output_simplified"));
    QCOMPARE(Child<QComboBox>(&page, "min_character_combo")->currentIndex(), -1);
    QCOMPARE(config->hz_output_mode(), 3);
    QCOMPARE(config->first_letter_input_min_hz(), 9);
    QCOMPARE(PendingNames(), QStringList());

    // A reset that finds such a length stored while the combo shows one
    // leaves the combo without a selection and writes no length of its own.
    Page shown;
    QCOMPARE(Child<QComboBox>(&shown, "min_character_combo")->currentIndex(), -1);
    Child<QComboBox>(&shown, "min_character_combo")->setCurrentText(QStringLiteral("5"));
    // Stored again after the user's choice of 5, so the reset finds 9 while the combo shows 5.
    config->set_first_letter_input_min_hz(9);
    shown.ResetConfigInfo();
    QCOMPARE(Child<QComboBox>(&shown, "min_character_combo")->currentIndex(), -1);
    QCOMPARE(config->first_letter_input_min_hz(), 9);
}

void TestBasicPage::values_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < BasicRows().size(); ++i)
        QTest::newRow(BasicRows().at(i).name) << i;
}

void TestBasicPage::values()
{
    QFETCH(int, row);
    // A new page is built for each row, after RunValueRow has restored the defaults.
    RunValueRow(BasicRows().at(row), [] { return new Page; }, m_bus);
}

void TestBasicPage::wheelOverTheComboChangesNothing()
{
    Page page;
    page.show();
    // The page is shown and exposed so the wheel events reach a combo on screen. Both directions
    // must leave the default "4".
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* combo = Child<QComboBox>(&page, "min_character_combo");
    const QPoint centre = combo->rect().center();
    // An angle delta of 120 is one wheel step upward, and -120 is one step downward.
    for (int delta : {120, -120}) {
        QWheelEvent wheel(centre, combo->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        QCOMPARE(combo->currentText(), QStringLiteral("4"));
    }
    QCOMPARE(PendingNames(), QStringList());
}

// Were a connection made twice, one click would run the dialog twice.
void TestBasicPage::loadingTwiceKeepsOneConnection()
{
    Page page;
    page.LoadConfigInfo();
    page.LoadConfigInfo();
    {
        // The first opening builds the dialog.
        ModalCloser closer;
        Click(&page, "word_suggest_btn");
    }
    auto* dialog = page.findChild<QDialog*>(QStringLiteral("suggestset"));
    QVERIFY(dialog);
    int runs = 0;
    // The counter only sees the second click. The first click built the dialog, so one run per
    // click gives exactly 1.
    connect(dialog, &QDialog::finished, [&runs] { ++runs; });
    {
        ModalCloser closer;
        Click(&page, "word_suggest_btn");
    }
    QCOMPARE(runs, 1);

    // The check boxes write once per change as well: the store sees the
    // unchecked state, and the button follows it.
    Click(&page, "suggest_checkbox");
    // The click unchecks the box that is on by default, which stores 0 and hides the settings
    // button.
    QCOMPARE(Config::Instance()->GetPhraseSuggestionFlag(), 0);
    QVERIFY(!Shown(&page, "word_suggest_btn"));
}

void TestBasicPage::resetOnDefaultsWritesNothing()
{
    Page page;
    Config::Instance()->resetDefaultOptionBasic();
    // Settle clears what the store's reset recorded, so the page's own reset is all that is left
    // to check.
    Settle();
    page.ResetConfigInfo();
    QCOMPARE(PendingNames(), QStringList());
}

// The main window's reset while this page is shown: the store resets the
// page's keys, the page shows the defaults; other pages' keys stay.
void TestBasicPage::resetTouchesOnlyTheBasicKeys()
{
    Page page;
    for (const char* name : {"radio_button_hz_output_traditional", "en_radiobutton", "radio_button_default_chinese_input_mode_wubi",
                             "shuangpin_radioBtn", "suggest_checkbox", "fuzzy_checkbox", "fast_reply_checkbox"})
        Click(&page, name);
    Child<QComboBox>(&page, "min_character_combo")->setCurrentText(QStringLiteral("7"));
    Config* config = Config::Instance();
    config->SetWBVersion(1);
    config->set_key_change_mode(1);
    config->SetCandidatesNum(7);
    config->SetPhoneCorrectConfig(3);
    // The other pages' keys set here are announced together with the clicks, so the pending list
    // below comes only from the two resets.
    Settle();

    config->resetDefaultOptionBasic();
    page.ResetConfigInfo();

    QCOMPARE(config->hz_output_mode(), 1);
    QCOMPARE(config->startup_with_english_input(), 0);
    QCOMPARE(config->GetPinyinMode(), 0);
    QCOMPARE(config->GetPhraseSuggestionFlag(), 1);
    QCOMPARE(config->GetFuzzySwitch(), 0);
    QCOMPARE(config->first_letter_input_min_hz(), 4);
    QCOMPARE(config->GetIsUseCustomzizePhrase(), 1);
    // The default input method is shown as stored: resetting the store chose it.
    QCOMPARE(config->default_chinese_input_mode(), 0);
    QVERIFY(Checked(&page, "radio_button_default_chinese_input_mode_pinyin"));
    QVERIFY(!Shown(&page, "modify_sp_btn"));
    QVERIFY(!Shown(&page, "fuzzy_set_btn"));

    QCOMPARE(config->GetWBVersion(), 1);
    QCOMPARE(config->key_change_mode(), 1);
    QCOMPARE(config->GetCandidatesNum(), 7);
    QCOMPARE(config->GetPhoneCorrectConfig(), 3);
    // The store's reset and the page's reset together leave these names pending. Some of them are
    // keys the clicks never changed, such as sp_file_name and fuzzyconfig.
    QCOMPARE(PendingNames(), QStringList({"enableCustomPhrase", "enablefuzzy", "enablesuggestion", "first_letter_input_min_hz",
                                          "fuzzyconfig", "pinyin_mode", "sp_file_name", "suggestsyllablelocation",
                                          "suggestwordcount", "suggestwordlocation"}));
    QVERIFY(config->SaveConfig());
    // The file holds the basic default and the wubi version that was set before the reset.
    QCOMPARE(SavedText("basic/hz_output_mode"), QStringLiteral("1"));
    QCOMPARE(SavedText("mode/wubi_version"), QStringLiteral("1"));
}

void TestBasicPage::buttonsOpenTheirDialogs_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("词语联想设置") << "word_suggest_btn" << "suggestset";
    QTest::newRow("模糊音设置") << "fuzzy_set_btn" << "FuzzyDialog";
    QTest::newRow("双拼方案设定") << "modify_sp_btn" << "SPSchemeViewDlg";
    QTest::newRow("自定义短语设置") << "fast_reply_btn" << "ToViewPhraseDialog";
}

void TestBasicPage::buttonsOpenTheirDialogs()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    // Both switches are set before the page is built, so fuzzy_set_btn opens its dialog and
    // modify_sp_btn is shown. These two are then the only pending names, and the closed dialog
    // adds none.
    Config::Instance()->SetFuzzySwitch(1);
    Config::Instance()->SetPInyinMode(1);
    Page page;
    QString shown;
    InModal([&] { page.findChild<QPushButton*>(button)->click(); },
            [&shown](QWidget* modal) {
                shown = modal->objectName();
                modal->close();
            });
    QCOMPARE(shown, dialog);
    // Closing a dialog writes nothing.
    QCOMPARE(PendingNames(), QStringList({"enablefuzzy", "pinyin_mode"}));
}

void TestBasicPage::fuzzyButtonOpensNothingWhileFuzzyIsOff()
{
    Page page;
    // The closer keeps a dialog that did open from hanging the test; the check then finds that
    // none was built.
    ModalCloser closer;
    Child<QPushButton>(&page, "fuzzy_set_btn")->click();
    // The dialog is built the first time it opens: it never was.
    QVERIFY(!page.findChild<QDialog*>(QStringLiteral("FuzzyDialog")));
}
