/*
 * Tests the wubi settings page against the shared Config store and the test's bus: what a new page
 * shows, what each click records and sends, what loading from the store shows and records, what a
 * reset of the wubi keys restores, and where keyboard focus ends after a mouse click. The click
 * cases sit in one table of ValueRow entries; values_data turns each entry's index into a Qt Test
 * row, and values fetches the entry again and hands it, with a factory for a fresh page and m_bus,
 * to RunValueRow. The other tests drive a page directly and compare checked states, PendingNames
 * and the store's getters.
 */
#include "tst_wubipage.h"

#include "busobserver.h"
#include "config.h"
#include "pagetestsupport.h"
#include "wubistackedwidght.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

using namespace PageTest;

namespace {

using Page = wubistackedwidght;

// The page's boxes in the order of their keys in the table below.
const char* const kBoxes[] = {"four_part_input_checkbox", "five_input_choose_first_checkbox", "no_candidate_cancel_checkbox",
                              "enter_cancel_checkbox", "wubi_hint_checkbox", "wubi_dynamic_rate"};

// Reads the checked state of the page's button with this object name, found through Child.
bool Checked(QWidget* page, const char* name)
{
    return Child<QAbstractButton>(page, name)->isChecked();
}

// The lambda keeps the pointer, not a copy of the text, so each name must live as long as the
// action; every call here passes a string literal.
std::function<void(QWidget*)> ClickOn(const char* name)
{
    return [name](QWidget* page) { Child<QAbstractButton>(page, name)->click(); };
}

const QList<ValueRow>& WubiRows()
{
    // Built once, on the first call, and shared by values_data and values. Each entry holds a
    // label, an optional setup run before the page acts, the action, the key names expected
    // pending, and the expected mode and engine lines. The 86版 entry first stores version 1 so
    // that the click on the 86 radio changes the value, and 0 is then what must be recorded.
    static const QList<ValueRow> rows = {
        {"98版", {}, ClickOn("version98_radio_button"), {"wubi_version"}, {"mode/wubi_version=1"}, {"engine wubi_version i:1"}},
        {"86版", [] { Config::Instance()->SetWBVersion(1); }, ClickOn("version86_radio_button"), {"wubi_version"},
         {"mode/wubi_version=0"}, {"engine wubi_version i:0"}},
        {"四码唯一 off", {}, ClickOn("four_part_input_checkbox"), {"wubi_four_unique"}, {"mode/wubi_four_unique=0"},
         {"engine wubi_four_unique i:0"}},
        {"第五码 off", {}, ClickOn("five_input_choose_first_checkbox"), {"wubi_five_unique"}, {"mode/wubi_five_unique=0"},
         {"engine wubi_five_unique i:0"}},
        {"空码取消 on", {}, ClickOn("no_candidate_cancel_checkbox"), {"wubi_no_candidate_cancel"},
         {"mode/wubi_no_candidate_cancel=1"}, {"engine wubi_no_candidate_cancel i:1"}},
        {"回车取消 on", {}, ClickOn("enter_cancel_checkbox"), {"wubi_enter_cancel"}, {"mode/wubi_enter_cancel=1"},
         {"engine wubi_enter_cancel i:1"}},
        {"逐键提醒 on", {}, ClickOn("wubi_hint_checkbox"), {"wubi_hint"}, {"mode/wubi_hint=1"}, {"engine wubi_hint i:1"}},
        {"动态词频 off", {}, ClickOn("wubi_dynamic_rate"), {"dynamic_wubi_rate"}, {"mode/dynamic_wubi_rate=0"},
         {"engine dynamic_wubi_rate i:0"}},
        {"回车取消 on then off", {},
         [](QWidget* page) {
             // Two clicks leave the box at its starting value, yet the row still expects
             // wubi_enter_cancel pending, with 0 written.
             ClickOn("enter_cancel_checkbox")(page);
             ClickOn("enter_cancel_checkbox")(page);
         },
         {"wubi_enter_cancel"}, {"mode/wubi_enter_cancel=0"}, {"engine wubi_enter_cancel i:0"}},
    };
    return rows;
}

} // namespace

void TestWubiPage::showsTheDefaults()
{
    Page page;
    QVERIFY(Checked(&page, "version86_radio_button"));
    QVERIFY(!Checked(&page, "version98_radio_button"));
    // Same order as kBoxes: four-part and fifth-key on, the three cancel and hint boxes off,
    // dynamic rate on.
    const bool expected[] = {true, true, false, false, false, true};
    for (int i = 0; i < 6; ++i)
        QVERIFY2(Checked(&page, kBoxes[i]) == expected[i], kBoxes[i]);
    // Building the page records no pending change.
    QCOMPARE(PendingNames(), QStringList());
}

void TestWubiPage::values_data()
{
    QTest::addColumn<int>("row");
    // Each Qt Test row is named by the entry's label and carries only its index.
    for (int i = 0; i < WubiRows().size(); ++i)
        QTest::newRow(WubiRows().at(i).name) << i;
}

void TestWubiPage::values()
{
    QFETCH(int, row);
    // RunValueRow gets a factory rather than a page.
    RunValueRow(WubiRows().at(row), [] { return new Page; }, m_bus);
}

// As after a login: the page shows the other values and records nothing;
// a wubi_version other than 0 shows as "98版".
void TestWubiPage::loadShowsTheStoreAndWritesNothing()
{
    Page page;
    Config* config = Config::Instance();
    // 2 is neither 0 nor 1, so this shows that the page maps any nonzero version to the 98 radio
    // while leaving the stored 2 untouched.
    config->SetWBVersion(2);
    config->SetFourUniqueFlag(0);
    config->SetFiveUniqueFlag(0);
    config->SetWBNoCandidateCancel(1);
    config->SetWBEnterCancel(1);
    config->SetIsWBHint(1);
    config->SetUseDynamicWubiRate(0);
    Settle();

    page.LoadConfigInfo();
    QVERIFY(Checked(&page, "version98_radio_button"));
    // Each box shows the opposite of its default, because every store value set above is the
    // opposite of that default.
    const bool expected[] = {false, false, true, true, true, false};
    for (int i = 0; i < 6; ++i)
        QVERIFY2(Checked(&page, kBoxes[i]) == expected[i], kBoxes[i]);
    QCOMPARE(PendingNames(), QStringList());
    // The load did not write back the 1 that the 98 radio stands for.
    QCOMPARE(config->GetWBVersion(), 2);

    // Still connected, once: a click after the load writes.
    Child<QAbstractButton>(&page, "wubi_hint_checkbox")->click();
    // The hint was stored as 1, so one click unchecks it and writes 0. This proves the page's
    // handler is still attached after the load.
    QCOMPARE(config->GetIsWBHint(), 0);
}

void TestWubiPage::resetRestoresAllSevenKeys()
{
    Page page;
    // Every wubi control is first moved off its default, and two keys outside the wubi set are
    // changed, so that the reset can be shown to touch only the seven.
    Child<QAbstractButton>(&page, "version98_radio_button")->click();
    for (const char* box : kBoxes)
        Child<QAbstractButton>(&page, box)->click();
    Config* config = Config::Instance();
    config->SetPInyinMode(1);
    config->set_key_change_mode(2);
    Settle();

    // The store is reset first and the page second. The checks below read the store and then the
    // page's box.
    config->resetDefaultOptionWubi();
    page.ResetConfigInfo();

    QCOMPARE(config->GetWBVersion(), 0);
    QCOMPARE(config->GetFourUniqueFlag(), 1);
    QCOMPARE(config->GetFiveUniqueFlag(), 1);
    QCOMPARE(config->GetWbNoCandidateCancel(), 0);
    QCOMPARE(config->GetWBEnterCancel(), 0);
    QCOMPARE(config->GetIsWBHint(), 0);
    QCOMPARE(config->UseDynamicWubiRate(), 1);
    QVERIFY(Checked(&page, "wubi_dynamic_rate"));
    QCOMPARE(config->GetPinyinMode(), 1);
    QCOMPARE(config->key_change_mode(), 2);
    // All seven wubi keys are pending, listed in alphabetical order.
    QCOMPARE(PendingNames(), QStringList({"dynamic_wubi_rate", "wubi_enter_cancel", "wubi_five_unique", "wubi_four_unique",
                                          "wubi_hint", "wubi_no_candidate_cancel", "wubi_version"}));

    // The expected mode lines cover three of the keys, while the engine lines cover all seven.
    CheckApplied({"mode/wubi_enter_cancel=0", "mode/wubi_no_candidate_cancel=0", "mode/wubi_version=0"},
                 {"engine dynamic_wubi_rate i:1", "engine wubi_enter_cancel i:0", "engine wubi_five_unique i:1",
                  "engine wubi_four_unique i:1", "engine wubi_hint i:0", "engine wubi_no_candidate_cancel i:0",
                  "engine wubi_version i:0"},
                 m_bus);
}

// The page sits 40 pixels below the line edit, so the two never overlap and the click lands only
// on the radio.
void TestWubiPage::clickingAnEditionKeepsTheFocus()
{
    QWidget window;
    auto* elsewhere = new QLineEdit(&window);
    auto* page = new Page(&window);
    page->move(0, 40);
    window.resize(700, 520);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus();
    QTRY_VERIFY(elsewhere->hasFocus());
    auto* radio = Child<QAbstractButton>(page, "version98_radio_button");
    // The click lands 8 pixels from the radio's left edge, at half its height.
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(8, radio->height() / 2));
    QVERIFY(radio->isChecked());
    // Checking the radio must not pull keyboard focus off the line edit that held it.
    QVERIFY(elsewhere->hasFocus());
}
