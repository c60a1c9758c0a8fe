/*
 * Tests three dialogs opened from the settings pages, each on its own: the fuzzy pinyin dialog,
 * the word association dialog and the error correction dialog. Each case seeds the Config store,
 * settles the bus and builds the dialog. It then sets or reloads the dialog's initial value,
 * presses buttons, and compares the store and the pending names. Where a value is confirmed, it
 * also compares the saved file and the bus lines through CheckApplied. kPairs and kRules list the
 * check boxes in bit order, so a row's expected mask follows from the positions of its boxes.
 */
#include "tst_settingsdialogs.h"

#include "busobserver.h"
#include "config.h"
#include "fuzzydialog.h"
#include "pagetestsupport.h"
#include "phonecorrectdlg.h"
#include "suggestsetwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace PageTest;

namespace {

// The pairs in bit order: the box's name and its text.
const char* const kPairs[][2] = {
    {"zh_z", "zh = z"}, {"ch_c", "ch = c"}, {"sh_s", "sh = s"}, {"k_g", "k = g"},
    {"n_l", "n = l"}, {"r_l", "r = l"}, {"h_f", "h = f"}, {"hu_f", "hu = f"},
    {"wang_huang", "wang = huang"}, {"ang_an", "ang = an"}, {"eng_en", "eng = en"}, {"ing_in", "ing = in"},
};

// The correction rules in bit order.
const char* const kRules[] = {"gn", "mg", "iou", "uei", "uen"};

QList<QCheckBox*> Boxes(QWidget* dialog, const QStringList& names)
{
    QList<QCheckBox*> boxes;
    for (const QString& name : names)
        boxes << dialog->findChild<QCheckBox*>(name);
    return boxes;
}

QStringList PairNames()
{
    QStringList names;
    for (const auto& pair : kPairs)
        names << QString::fromLatin1(pair[0]);
    return names;
}

QStringList RuleNames()
{
    QStringList names;
    for (const char* rule : kRules)
        names << QString::fromLatin1(rule);
    return names;
}

// A missing button fails with its name, and the click is skipped.
void Press(QWidget* dialog, const QString& button)
{
    QPushButton* found = dialog->findChild<QPushButton*>(button);
    QVERIFY2(found, qPrintable(button));
    found->click();
}

QStringList ComboItems(QWidget* dialog, const char* name)
{
    QStringList items;
    const auto* combo = Child<QComboBox>(dialog, name);
    // Reads the items in list order, so the comparisons check order as well as content.
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

// ---------------------------------------------------------------- fuzzy pinyin

void TestSettingsDialogs::fuzzyPairs_data()
{
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("stored");
    for (int i = 0; i < 12; ++i)
        QTest::newRow(kPairs[i][1]) << QStringList{QString::fromLatin1(kPairs[i][0])} << ((1 << i) | (1 << (i + 12)));
    QTest::newRow("zh = z, n = l") << QStringList{"zh_z", "n_l"} << (1 | 4096 | 16 | 65536);
    // All twelve boxes set bits 0 to 23: 2^24 - 1 = 16777215.
    QTest::newRow("all") << PairNames() << 16777215;
    QTest::newRow("none") << QStringList() << 0;
}

// Each box stands for its pair's two bits; confirming stores exactly those
// and announces them, and the stored value shows the same boxes again.
void TestSettingsDialogs::fuzzyPairs()
{
    QFETCH(QStringList, checked);
    QFETCH(int, stored);
    // 7 differs from every row's value, so confirming records fuzzyconfig as pending in each row,
    // the "none" row included.
    Config::Instance()->SetFuzzyConfig(7);
    Settle();

    FuzzyDialog dialog;
    // SetInitValue(0) sets the boxes regardless of the store's 7, so every row starts from twelve
    // unchecked boxes.
    dialog.SetInitValue(0);
    for (int i = 0; i < 12; ++i) {
        QCheckBox* box = Child<QCheckBox>(&dialog, kPairs[i][0]);
        QVERIFY2(box, kPairs[i][0]);
        QCOMPARE(box->text(), QString::fromUtf8(kPairs[i][1]));
        QVERIFY(!box->isChecked());
    }
    for (QCheckBox* box : Boxes(&dialog, checked))
        box->setChecked(true);
    Press(&dialog, "confirm_btn");
    // Confirming accepts the dialog as well as storing the value.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(Config::Instance()->GetFuzzyConfig(), stored);
    QCOMPARE(PendingNames(), QStringList{"fuzzyconfig"});
    const QString value = QString::number(stored);
    CheckApplied({"basic/fuzzyconfig=" + value, "mode/fuzzyconfig=" + value}, {"engine fuzzyconfig i:" + value}, m_bus);

    // Feeding the confirmed value back must check the same boxes, the round trip an opener
    // performs.
    dialog.SetInitValue(stored);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(Child<QCheckBox>(&dialog, kPairs[i][0])->isChecked(), checked.contains(QString::fromLatin1(kPairs[i][0])));
}

// Bit 12 is the twin of bit 0 and not shown; confirming it unchanged stores 0.
void TestSettingsDialogs::fuzzyShowsOnlyTheFirstTwelveBits()
{
    FuzzyDialog dialog;
    dialog.SetInitValue(4096);
    for (QCheckBox* box : Boxes(&dialog, PairNames()))
        QVERIFY(!box->isChecked());
    // With no box checked, confirming writes zero for both bits of every pair, bit 12 included.
    Press(&dialog, "confirm_btn");
    QCOMPARE(Config::Instance()->GetFuzzyConfig(), 0);
}

void TestSettingsDialogs::fuzzyWritesOnlyOnConfirm_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("pending");
    // 4097 is the zh_z pair. The reset clears its box, so only confirming changes the store, to 0.
    const int stored = 1 | 4096;
    QTest::newRow("恢复默认, 取消") << QStringList{"reset_btn", "cancel_btn"} << stored << QStringList();
    QTest::newRow("恢复默认, close") << QStringList{"reset_btn", "close_btn"} << stored << QStringList();
    QTest::newRow("恢复默认, 确定") << QStringList{"reset_btn", "confirm_btn"} << 0 << QStringList{"fuzzyconfig"};
}

void TestSettingsDialogs::fuzzyWritesOnlyOnConfirm()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, stored);
    QFETCH(QStringList, pending);
    Config* config = Config::Instance();
    config->SetFuzzyConfig(1 | 4096);
    Settle();

    FuzzyDialog dialog;
    dialog.SetInitValue(config->GetFuzzyConfig());
    // PressInTurn checks that the dialog is closed after the last button, so cancel, close and
    // confirm must each close it.
    PressInTurn(&dialog, buttons);
    QCOMPARE(config->GetFuzzyConfig(), stored);
    QCOMPARE(PendingNames(), pending);
    // The opener passes the stored value again: the next opening shows it.
    dialog.SetInitValue(config->GetFuzzyConfig());
    QCOMPARE(Child<QCheckBox>(&dialog, "zh_z")->isChecked(), stored != 0);
}

// ---------------------------------------------------------------- word association

void TestSettingsDialogs::suggestPositionListFollowsTheCandidateCount_data()
{
    QTest::addColumn<int>("candidates");
    QTest::addColumn<QStringList>("positions");
    QTest::newRow("3") << 3 << QStringList{"2", "3"};
    QTest::newRow("5") << 5 << QStringList{"2", "3", "4", "5"};
    QTest::newRow("9") << 9 << QStringList{"2", "3", "4", "5", "6", "7", "8", "9"};
}

// The list is made when the dialog is built and not rebuilt later.
void TestSettingsDialogs::suggestPositionListFollowsTheCandidateCount()
{
    QFETCH(int, candidates);
    QFETCH(QStringList, positions);
    Config::Instance()->SetCandidatesNum(candidates);
    SuggestsetWidget dialog;
    QCOMPARE(ComboItems(&dialog, "suggestsyllablelocation"), QStringList({"1", "2", "3", "4", "5"}));
    QCOMPARE(ComboItems(&dialog, "suggestwordlocation"), positions);
    QCOMPARE(ComboItems(&dialog, "suggestwordcount"), QStringList({"1", "2", "3", "4", "5"}));

    // Switches to a count with a different list length, 9 or 3, to show that the reload keeps the
    // list built at construction.
    Config::Instance()->SetCandidatesNum(candidates == 9 ? 3 : 9);
    dialog.ReloadWidget();
    QCOMPARE(ComboItems(&dialog, "suggestwordlocation"), positions);
    Child<QComboBox>(&dialog, "suggestwordlocation")->setCurrentText(positions.last());
    Press(&dialog, "button_ok");
    // The last item is the candidate count itself: for 5 the list runs from 2 to 5, and 5 is
    // stored.
    QCOMPARE(Config::Instance()->GetSuggestWordLocation(), candidates);
}

void TestSettingsDialogs::suggestReloadShowsTheStore()
{
    SuggestsetWidget dialog;
    // 4 is the syllable position a new dialog shows under the defaults restored in init.
    QCOMPARE(Child<QComboBox>(&dialog, "suggestsyllablelocation")->currentText(), QStringLiteral("4"));
    Config* config = Config::Instance();
    config->SetSuggestSyllable(1);
    config->SetSuggestWordLocation(4);
    config->SetSuggestWordCount(5);
    dialog.ReloadWidget();
    QCOMPARE(Child<QComboBox>(&dialog, "suggestsyllablelocation")->currentText(), QStringLiteral("1"));
    QCOMPARE(Child<QComboBox>(&dialog, "suggestwordlocation")->currentText(), QStringLiteral("4"));
    QCOMPARE(Child<QComboBox>(&dialog, "suggestwordcount")->currentText(), QStringLiteral("5"));
}

void TestSettingsDialogs::suggestWritesOnlyOnConfirm_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<int>("closeSignals");
    // The reset values 4, 2 and 2 reach the store only through 确认, the one button that also emits
    // CloseSuggestSetWidget.
    QTest::newRow("恢复默认, 确认") << QStringList{"button_reset", "button_ok"} << QList<int>{4, 2, 2} << 1;
    QTest::newRow("恢复默认, 取消") << QStringList{"button_reset", "button_cancel"} << QList<int>{1, 3, 5} << 0;
    QTest::newRow("恢复默认, close") << QStringList{"button_reset", "clostBtn"} << QList<int>{1, 3, 5} << 0;
}

void TestSettingsDialogs::suggestWritesOnlyOnConfirm()
{
    QFETCH(QStringList, buttons);
    QFETCH(QList<int>, stored);
    QFETCH(int, closeSignals);
    Config* config = Config::Instance();
    config->SetSuggestSyllable(1);
    config->SetSuggestWordLocation(3);
    config->SetSuggestWordCount(5);
    Settle();

    SuggestsetWidget dialog;
    // The spy is connected before any button is pressed, so the single emission on confirm is
    // counted.
    QSignalSpy closed(&dialog, &SuggestsetWidget::CloseSuggestSetWidget);
    dialog.ReloadWidget();
    PressInTurn(&dialog, buttons);
    QCOMPARE(QList<int>({config->GetSuggestSyllable(), config->GetSuggestWordLocation(), config->GetSuggestWordCount()}), stored);
    QCOMPARE(closed.count(), closeSignals);
    // On confirm all three names are pending, in sorted order; on cancel or close nothing is.
    QCOMPARE(PendingNames(), closeSignals ? QStringList({"suggestsyllablelocation", "suggestwordcount", "suggestwordlocation"})
                                          : QStringList());
}

// A position beyond the list made at construction is shown as no selection
// and kept on "确认", instead of storing the index of nothing.
void TestSettingsDialogs::suggestKeepsAValueItsListLacks()
{
    Config* config = Config::Instance();
    // With 3 candidates the position list holds only "2" and "3", so the stored 5 has no item.
    config->SetCandidatesNum(3);
    config->SetSuggestWordLocation(5);
    Settle();

    SuggestsetWidget dialog;
    dialog.ReloadWidget();
    QCOMPARE(Child<QComboBox>(&dialog, "suggestwordlocation")->currentIndex(), -1);
    Press(&dialog, "button_ok");
    QCOMPARE(config->GetSuggestWordLocation(), 5);
    // Confirming records the other two combos but not the position it left unselected.
    QCOMPARE(PendingNames(), QStringList({"suggestsyllablelocation", "suggestwordcount"}));
}

// ---------------------------------------------------------------- error correction

void TestSettingsDialogs::correctionMasks_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("stored");
    QTest::newRow("31") << 31 << RuleNames() << 31;
    QTest::newRow("0") << 0 << QStringList() << 0;
    // 255 also has bits 5 to 7 set, but only bits 0 to 4 have boxes, so confirming stores 31.
    QTest::newRow("255 keeps only the five rules") << 255 << RuleNames() << 31;
    // 5 = 1 + 4, which is bits 0 and 2: the first and third rules.
    QTest::newRow("gn, iou") << 5 << QStringList{"gn", "iou"} << 5;
    QTest::newRow("uen") << 16 << QStringList{"uen"} << 16;
}

// The stored mask shows its rules; "确定" stores what the boxes show and
// tells whoever listens, even when no rule is left.
void TestSettingsDialogs::correctionMasks()
{
    QFETCH(int, mask);
    QFETCH(QStringList, shown);
    QFETCH(int, stored);
    PhoneCorrectDlg dialog;
    // A new dialog reports 31 before any value is set.
    QCOMPARE(dialog.GetCongigResult(), 31);
    dialog.SetInitValue(mask);
    for (const char* rule : kRules)
        QCOMPARE(Child<QCheckBox>(&dialog, rule)->isChecked(), shown.contains(QString::fromLatin1(rule)));
    // The spy is made after SetInitValue, so any emission from setting the initial value is not
    // counted.
    QSignalSpy changed(&dialog, &PhoneCorrectDlg::settingChanged);
    Press(&dialog, "confirmBtn");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.GetCongigResult(), stored);
    QCOMPARE(Config::Instance()->GetPhoneCorrectConfig(), stored);
    // In the "31" row the store already holds 31 from RestoreDefaults. The pending name therefore
    // shows that confirming records the mask even when it is unchanged.
    QCOMPARE(PendingNames(), QStringList{"proofread_mask"});
    const QString value = QString::number(stored);
    CheckApplied({"mode/proofread_mask=" + value}, {"engine proofread_mask i:" + value}, m_bus);
}

void TestSettingsDialogs::correctionWritesOnlyOnConfirm_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("stored");
    // 3 is bits 0 and 1, gn and mg. The reset checks all five boxes, which reach the store as 31
    // only on 确定.
    QTest::newRow("恢复默认设置, 取消") << QStringList{"resetBtn", "cancelBtn"} << 3;
    QTest::newRow("恢复默认设置, close") << QStringList{"resetBtn", "close_btn"} << 3;
    QTest::newRow("恢复默认设置, 确定") << QStringList{"resetBtn", "confirmBtn"} << 31;
}

void TestSettingsDialogs::correctionWritesOnlyOnConfirm()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, stored);
    Config* config = Config::Instance();
    config->SetPhoneCorrectConfig(3);
    Settle();

    PhoneCorrectDlg dialog;
    dialog.SetInitValue(config->GetPhoneCorrectConfig());
    PressInTurn(&dialog, buttons);
    QCOMPARE(config->GetPhoneCorrectConfig(), stored);
    QCOMPARE(PendingNames(), stored == 3 ? QStringList() : QStringList{"proofread_mask"});
    // The next opening shows the stored mask, not what the last one left.
    dialog.SetInitValue(config->GetPhoneCorrectConfig());
    // iou is bit 2, which is unchecked under 3 and checked under 31.
    QCOMPARE(Child<QCheckBox>(&dialog, "iou")->isChecked(), stored == 31);
}
