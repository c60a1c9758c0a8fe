// The appearance page against the store, offscreen: loading records
// nothing, every control writes its key (and only its key), the colour
// dialog writes on confirm only, the wheel changes nothing, and a reset
// shows the defaults and records them again.
#include "config.h"
#include "configdescriptor.h"
#include "customizecombobox.h"
#include "fixture.h"
#include "modaldriver.h"
#include "pagetest.h"
#include "skinstackedwidget.h"
#include "stylepreviewmodel.h"
#include "stylepreviewwidght.h"
#include "testenv.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <functional>

namespace {

// Settings that init() loads before every case: only the two font family keys, so every other skin
// key is absent from the file.
const char kSampleFonts[] = "[skin]\nchinese_font_name=Noto Sans CJK SC\nenglish_font_name=DejaVu Sans\n";

// Renders the swatch button's icon at 18x18 and samples its centre pixel (9,9), so the tests can
// compare what the swatch shows with an expected colour.
QColor swatchColour(QPushButton* button)
{
    return button->icon().pixmap(QSize(18, 18)).toImage().pixelColor(9, 9);
}

// One row for controlsWriteTheStore: the label doubles as the data-row name, act runs on a shown
// page, and pending is compared whole with the recorded changes, so an extra or missing key fails
// the row.
struct ControlRow {
    const char* name;
    std::function<void(SkinStackedWidget*)> act;
    Pending pending;
    // Checks of the page's state afterwards; empty when there is nothing to see.
    std::function<bool(SkinStackedWidget*)> shows;
};

CustomizeCombobox* combo(QWidget* page, const char* name)
{
    return child<CustomizeCombobox>(page, name);
}

// Picks an item by its visible text; a missing item aborts the run with qFatal, so a misspelt item
// cannot pass as a control that wrote nothing.
void select(QWidget* page, const char* comboName, const QString& text)
{
    CustomizeCombobox* list = combo(page, comboName);
    const int index = list->findText(text);
    if (index < 0)
        qFatal("%s has no item %s", comboName, qPrintable(text));
    list->setCurrentIndex(index);
}

// True only when each of the three expand controls has exactly the given enabled state; a mismatch
// in any one of them makes it false.
bool tabControlsEnabled(QWidget* page, bool tab, bool line, bool always)
{
    return box(page, "expand_checkbox")->isEnabled() == tab
        && combo(page, "expand_candidates_combo")->isEnabled() == line
        && box(page, "always_expand_checkbox")->isEnabled() == always;
}

// Pixels of the box's text area (inside the frame, left of the arrow) that
// differ from its background: none when the box shows a blank.
int inkOfShownText(QWidget* box)
{
    // The grab is what the widget paints, so the callers show the page and wait for exposure
    // before counting.
    const QImage image = box->grab().toImage();
    // The rightmost 24 pixels are left out as the arrow area and 3 pixels on every other side as
    // frame; for example, a 200x30 box scans x from 3 to 175 and y from 3 to 26.
    const int arrow = 24;
    // Background is sampled at x=3 on the middle row; every scanned pixel that differs from it
    // counts as one pixel of ink.
    const QRgb background = image.pixel(3, image.height() / 2);
    int ink = 0;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - arrow; ++x)
            ink += image.pixel(x, y) != background;
    }
    return ink;
}

void focusOut(QWidget* widget)
{
    // The event is sent straight to the widget, so its focus-out handling runs without the window
    // having to hold keyboard focus.
    QFocusEvent event(QEvent::FocusOut);
    QApplication::sendEvent(widget, &event);
}

const QList<ControlRow>& controlRows()
{
    // Built once on first call and then reused; the data function and the test both index into it,
    // so its order stays the same between the two calls.
    static const QList<ControlRow> rows = {
        {"标点 off", [](SkinStackedWidget* p) { box(p, "punctuation_checkbox")->click(); },
         {{"tool_bar_config", "195"}}, {}},
        {"全/半角 on", [](SkinStackedWidget* p) { box(p, "full_half_checkbox")->click(); },
         {{"tool_bar_config", "207"}}, {}},
        {"全/双拼 on", [](SkinStackedWidget* p) { box(p, "quan_shuang_checkbox")->click(); },
         {{"tool_bar_config", "459"}}, {}},
        {"隐藏状态栏", [](SkinStackedWidget* p) { box(p, "hide_toobar_checkbox")->click(); },
         {{"hide_tray", "1"}}, {}},
        {"竖排", [](SkinStackedWidget* p) { child<QRadioButton>(p, "vertical_radiobtn")->click(); },
         {{"show_vertical_candidate", "1"}},
         [](SkinStackedWidget* p) { return tabControlsEnabled(p, false, false, false); }},
        {"横排 enables all three even with Tab off",
         [](SkinStackedWidget* p) {
             // Tab is switched off first, so the row proves that returning to horizontal enables
             // all three controls whatever Tab holds; only the final vertical value 0 is expected
             // in the pending set.
             box(p, "expand_checkbox")->click();
             child<QRadioButton>(p, "vertical_radiobtn")->click();
             child<QRadioButton>(p, "horizon_radiobtn")->click();
         },
         {{"use_tab_expand_candidates", "0"}, {"show_vertical_candidate", "0"}},
         [](SkinStackedWidget* p) { return tabControlsEnabled(p, true, true, true); }},
        {"候选词个数 7", [](SkinStackedWidget* p) { select(p, "candidates_combo", "7"); },
         {{"candidates_per_line", "7"}}, {}},
        {"3行", [](SkinStackedWidget* p) { select(p, "expand_candidates_combo", "3行"); },
         {{"expand_candidate_lines", "3"}}, {}},
        {"Tab off", [](SkinStackedWidget* p) { box(p, "expand_checkbox")->click(); },
         {{"use_tab_expand_candidates", "0"}},
         [](SkinStackedWidget* p) { return tabControlsEnabled(p, true, false, true); }},
        {"保持扩展", [](SkinStackedWidget* p) { box(p, "always_expand_checkbox")->click(); },
         {{"always_expand_candidates", "1"}}, {}},
        {"中文字体", [](SkinStackedWidget* p) { select(p, "chinese_font_combo", "Noto Serif CJK SC"); },
         {{"chinese_font_name", "Noto Serif CJK SC"}}, {}},
        {"英文字体", [](SkinStackedWidget* p) { select(p, "english_font_combo", "DejaVu Serif"); },
         {{"english_font_name", "DejaVu Serif"}}, {}},
        {"字体大小 from the list", [](SkinStackedWidget* p) { select(p, "font_size_combo", "32"); },
         {{"font_height", "32"}}, {}},
        {"字体大小 typed 24",
         [](SkinStackedWidget* p) {
             // The box is cleared and then typed into key by key; only the last written value, 24,
             // is expected here, and typedSizeIsStoredKeyByKey checks the steps in between.
             QLineEdit* edit = combo(p, "font_size_combo")->lineEdit();
             edit->clear();
             QTest::keyClicks(edit, "24");
         },
         {{"font_height", "24"}}, {}},
        {"字体大小 emptied and left",
         [](SkinStackedWidget* p) {
             // Leaving an emptied size box must put 16 back both in the box and in the recorded
             // font_height.
             combo(p, "font_size_combo")->lineEdit()->clear();
             focusOut(combo(p, "font_size_combo"));
         },
         {{"font_height", "16"}},
         [](SkinStackedWidget* p) { return combo(p, "font_size_combo")->currentText() == "16"; }},
        {"another colour entry only repaints the swatch",
         [](SkinStackedWidget* p) { combo(p, "color_list_combo")->setCurrentIndex(4); },
         {},
         [](SkinStackedWidget* p) {
             // Index 4 is expected to be the main background entry: the swatch must show that
             // stored colour, and the empty pending set proves that choosing an entry writes
             // nothing.
             const int background = Config::Instance()->GetColorMap().value("main_background_color");
             return swatchColour(child<QPushButton>(p, "select_color_btn"))
                 == StylePreviewWidght::TranshFromIntToColor(background);
         }},
    };
    return rows;
}

} // namespace

// QtTest runs initTestCase once, then each private slot in declaration order with init() before
// it; slots with a _data partner run once per data row.
class SkinPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loadRecordsNothing_data();
    void loadRecordsNothing();
    void controlsWriteTheStore_data();
    void controlsWriteTheStore();
    void typedSizeIsStoredKeyByKey();
    void previewFollowsOnlyItsControls();
    void colourDialog_data();
    void colourDialog();
    void wheelChangesNothing();
    void resetShowsAndRecordsTheDefaults();
    void fontListsHoldOnlyTheTestFontSet();
    void fontBoxesShowTheStoredFamily_data();
    void fontBoxesShowTheStoredFamily();

private:
    void loadSettings(const QByteArray& ini);
};

void SkinPageTest::initTestCase()
{
    // Runs once, before init() first writes the settings file through loadSettings.
    TestEnv::requireIsolation();
}

void SkinPageTest::init()
{
    // Every case starts from the sample settings with an empty pending set, so no case sees what
    // an earlier one changed.
    loadSettings(kSampleFonts);
}

void SkinPageTest::loadSettings(const QByteArray& ini)
{
    // A failed write stops the case here, before LoadConfig reads a stale file.
    QVERIFY(writeFixture(Config::configFilePath(), ini));
    Config::Instance()->LoadConfig();
    // What earlier cases recorded goes out to the private bus and is forgotten.
    Config::Instance()->SendDbusMsg();
    // This empty set is the baseline: pendingNow() == Pending() later means the case itself
    // recorded nothing.
    QVERIFY(Config::Instance()->PendingChanges().isEmpty());
}

void SkinPageTest::loadRecordsNothing_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("comboName");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    // Each row names the settings to load and the index and text one combo must show afterwards;
    // index -1 with empty text means nothing is selected, as for candidates_per_line=12 or an
    // uninstalled family.
    QTest::newRow("sample") << QByteArray(kSampleFonts) << "font_size_combo" << 2 << "18";
    QTest::newRow("height 22 is appended") << QByteArray(kSampleFonts) + "font_height=22\n" << "font_size_combo" << 10
                                           << "22";
    QTest::newRow("font not installed") << QByteArray("[skin]\nchinese_font_name=No Such Family\n")
                                        << "chinese_font_combo" << -1 << "";
    QTest::newRow("count outside the list") << QByteArray(kSampleFonts) + "candidates_per_line=12\n"
                                            << "candidates_combo" << -1 << "";
    QTest::newRow("3 lines") << QByteArray(kSampleFonts) + "expand_candidate_lines=3\n" << "expand_candidates_combo"
                             << 1 << "3行";
    // A stored 9 expand lines shows as the 4行 item at index 2.
    QTest::newRow("9 lines are 4") << QByteArray(kSampleFonts) + "expand_candidate_lines=9\n"
                                   << "expand_candidates_combo" << 2 << "4行";
    QTest::newRow("vertical") << QByteArray(kSampleFonts) + "show_vertical_candidate=1\nuse_tab_expand_candidates=1\n"
                              << "candidates_combo" << 2 << "5";
}

void SkinPageTest::loadRecordsNothing()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, comboName);
    QFETCH(int, index);
    QFETCH(QString, text);
    loadSettings(ini);

    // Neither building the page nor loading it twice may record anything: filling controls from
    // the store must not write back into it.
    SkinStackedWidget page;
    QCOMPARE(pendingNow(), Pending());
    page.LoadConfigInfo();
    page.LoadConfigInfo();
    QCOMPARE(pendingNow(), Pending());

    CustomizeCombobox* list = combo(&page, qPrintable(comboName));
    QCOMPARE(list->currentIndex(), index);
    QCOMPARE(list->currentText(), text);
    // The vertical radio follows the loaded flag, and all three Tab controls are disabled when it
    // is set and enabled when it is not.
    const bool vertical = Config::Instance()->showVerticalCandidates() != 0;
    QCOMPARE(child<QRadioButton>(&page, "vertical_radiobtn")->isChecked(), vertical);
    QVERIFY(tabControlsEnabled(&page, !vertical, !vertical, !vertical));
    // set_checkbox is expected checked and disabled whatever the loaded settings.
    QVERIFY(box(&page, "set_checkbox")->isChecked());
    QVERIFY(!box(&page, "set_checkbox")->isEnabled());
}

void SkinPageTest::controlsWriteTheStore_data()
{
    QTest::addColumn<int>("row");
    // One data row per table entry, named by its label; controlRows() is called on each pass but
    // is built only once.
    for (int i = 0; i < controlRows().size(); ++i)
        QTest::newRow(controlRows().at(i).name) << i;
}

void SkinPageTest::controlsWriteTheStore()
{
    QFETCH(int, row);
    const ControlRow& control = controlRows().at(row);
    SkinStackedWidget page;
    // The page is shown and exposed before the action, so clicks and typed keys reach a visible
    // widget.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    control.act(&page);
    // Compared whole: the control must record its own key and no other.
    QCOMPARE(pendingNow(), control.pending);
    if (control.shows)
        QVERIFY(control.shows(&page));
}

void SkinPageTest::typedSizeIsStoredKeyByKey()
{
    SkinStackedWidget page;
    QLineEdit* edit = combo(&page, "font_size_combo")->lineEdit();
    // Clearing the box already stores 0, before any key is typed.
    edit->clear();
    QCOMPARE(Config::Instance()->fontHeight(), 0);
    // Each keystroke is stored at once: '2' stores 2, then '4' makes 24.
    QTest::keyClick(edit, '2');
    QCOMPARE(Config::Instance()->fontHeight(), 2);
    QTest::keyClick(edit, '4');
    QCOMPARE(Config::Instance()->fontHeight(), 24);
    // The validator admits 1 to 99 only.
    QTest::keyClick(edit, '5');
    // A '5' would make 245, above 99, so the key is refused and the text stays 24.
    QCOMPARE(edit->text(), QStringLiteral("24"));
    edit->clear();
    // A lone 0 is refused as well, leaving the box empty.
    QTest::keyClick(edit, '0');
    QCOMPARE(edit->text(), QString());
}

void SkinPageTest::previewFollowsOnlyItsControls()
{
    SkinStackedWidget page;
    StylePreviewModel* model = page.findChild<StylePreviewWidght*>()->model();
    QCOMPARE(model->candidateCount(), 5);

    // The store's count is changed directly to 8, and the next clicks touch controls that must not
    // refresh the preview, so the model still shows 5.
    Config::Instance()->SetCandidatesNum(8);
    box(&page, "hide_toobar_checkbox")->click();
    box(&page, "punctuation_checkbox")->click();
    child<QRadioButton>(&page, "vertical_radiobtn")->click();
    QCOMPARE(model->candidateCount(), 5);

    // Changing the font size refreshes the preview, which then picks up both the stored count 8
    // and the new height 20.
    select(&page, "font_size_combo", "20");
    QCOMPARE(model->candidateCount(), 8);
    QCOMPARE(model->fontHeight(), 20);
}

void SkinPageTest::colourDialog_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void SkinPageTest::colourDialog()
{
    QFETCH(bool, confirm);
    SkinStackedWidget page;
    // Index 3 is expected to be the caret colour entry that the dialog checks below.
    combo(&page, "color_list_combo")->setCurrentIndex(3); // "光标颜色"
    QPushButton* swatch = child<QPushButton>(&page, "select_color_btn");
    // Snapshots taken so that the cancelled case can prove nothing changed.
    const QColor before = swatchColour(swatch);
    const QMap<QString, int> coloursBefore = Config::Instance()->GetColorMap();
    const QColor chosen(10, 20, 30);

    QString okText;
    // Set up before the click that opens the dialog; the lambda checks the title and the starting
    // colour (the stored caret colour), captures the OK text, sets the new colour and then accepts
    // or rejects.
    ModalDriver driver([&](QWidget* dialog) {
        auto* colours = qobject_cast<QColorDialog*>(dialog);
        QVERIFY(colours);
        QCOMPARE(colours->windowTitle(), QStringLiteral("选择颜色"));
        QCOMPARE(colours->currentColor(),
                 StylePreviewWidght::TranshFromIntToColor(coloursBefore.value("compose_caret_color")));
        okText = colours->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text();
        colours->setCurrentColor(chosen);
        if (confirm)
            colours->accept();
        else
            colours->reject();
    });
    swatch->click();
    // QVERIFY and QCOMPARE inside the lambda return only from the lambda, so the test confirms
    // that the lambda ran and reads its captured result here.
    QVERIFY(driver.ActionRan());
    QCOMPARE(okText, QStringLiteral("确定"));

    // Cancelling leaves the pending set, the swatch and the stored colour map exactly as they
    // were.
    if (!confirm) {
        QCOMPARE(pendingNow(), Pending());
        QCOMPARE(swatchColour(swatch), before);
        QCOMPARE(Config::Instance()->GetColorMap(), coloursBefore);
        return;
    }
    // On confirm, the caret entry holds the chosen colour as an int and every other entry keeps
    // its value.
    QMap<QString, int> expected = coloursBefore;
    expected.insert("compose_caret_color", StylePreviewWidght::TransFormColorToInt(chosen));
    QCOMPARE(Config::Instance()->GetColorMap(), expected);
    // The whole map is expected in the pending set, not just the changed entry: all 8 entries as
    // decimal strings.
    Pending pending;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        pending.insert(it.key(), QString::number(it.value()));
    QCOMPARE(pending.size(), 8);
    QCOMPARE(pendingNow(), pending);
    QCOMPARE(swatchColour(swatch), chosen);
    // The preview model receives the same updated map.
    QCOMPARE(page.findChild<StylePreviewWidght*>()->model()->color_config_map(), expected);
}

void SkinPageTest::wheelChangesNothing()
{
    SkinStackedWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Each combo gets one wheel notch down and one up (±120); its index must stay the same, and at
    // the end nothing may be recorded.
    for (const char* name : {"candidates_combo", "expand_candidates_combo", "font_size_combo", "chinese_font_combo",
                             "color_list_combo", "english_font_combo"}) {
        CustomizeCombobox* list = combo(&page, name);
        const int index = list->currentIndex();
        for (int delta : {-120, 120}) {
            // Arguments: local and global position, zero pixel delta, vertical angle delta, no
            // buttons, no modifiers, no scroll phase, not inverted.
            QWheelEvent wheel(QPointF(5, 5), list->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list, &wheel);
        }
        QVERIFY2(list->currentIndex() == index, name);
    }
    QCOMPARE(pendingNow(), Pending());
}

void SkinPageTest::resetShowsAndRecordsTheDefaults()
{
    // Non-default values for the keys the reset should restore, so every check below tells a reset
    // apart from what was loaded.
    loadSettings("[skin]\nchinese_font_name=Noto Serif CJK SC\nenglish_font_name=DejaVu Serif\n"
                 "toolbar_config=103\nhide_tray=1\nshow_vertical_candidate=1\ncandidates_per_line=9\n"
                 "font_height=22\nuse_tab_expand_candidates=0\nexpand_candidate_lines=2\nalways_expand_candidates=1\n"
                 "compose_string_color=255\n");
    SkinStackedWidget page;
    // The store is reset first and the page afterwards; the checks then cover both the controls
    // and the store.
    Config::Instance()->resetDefaultOptionSkin();
    page.ResetConfigInfo();

    const struct {
        const char* box;
        bool checked;
    } boxes[] = {
        {"simple_tradition_checkbox", true}, {"cn_en_checkbox", true},        {"full_half_checkbox", false},
        {"punctuation_checkbox", true},      {"special_symbol_checkbox", false}, {"set_checkbox", true},
        {"pinyin_wubi_checkbox", true},      {"quan_shuang_checkbox", false}, {"hide_toobar_checkbox", false},
        {"expand_checkbox", true},           {"always_expand_checkbox", false},
    };
    // The failing box's name is printed with the failure.
    for (const auto& b : boxes)
        QVERIFY2(box(&page, b.box)->isChecked() == b.checked, b.box);
    QVERIFY(child<QRadioButton>(&page, "horizon_radiobtn")->isChecked());
    QVERIFY(tabControlsEnabled(&page, true, true, true));
    QCOMPARE(combo(&page, "candidates_combo")->currentText(), QStringLiteral("5"));
    QCOMPARE(combo(&page, "font_size_combo")->currentText(), QStringLiteral("18"));
    QCOMPARE(combo(&page, "expand_candidates_combo")->currentText(), QStringLiteral("4行"));
    QCOMPARE(combo(&page, "color_list_combo")->currentIndex(), 0);
    // The swatch shows the first colour entry, which is selected after the reset.
    QCOMPARE(swatchColour(child<QPushButton>(&page, "select_color_btn")),
             StylePreviewWidght::TranshFromIntToColor(13203968));

    // Each list shows and stores its default family where the font set holds
    // it, else its first family.
    const struct {
        const char* combo;
        ConfigId id;
        QString stored;
    } fonts[] = {
        {"chinese_font_combo", ConfigId::ChineseFontName, Config::Instance()->chineseFont()},
        {"english_font_combo", ConfigId::EnglishFontName, Config::Instance()->englishFont()},
    };
    // For example, when the default family is not among a list's items, both the shown and the
    // stored family must be that list's first item.
    for (const auto& f : fonts) {
        const QComboBox* list = combo(&page, f.combo);
        QVERIFY2(list->count() > 0, f.combo);
        const QString family = QString::fromUtf8(configKey(f.id).textDefault);
        const QString expected = list->findText(family) >= 0 ? family : list->itemText(0);
        QCOMPARE(list->currentText(), expected);
        QCOMPARE(f.stored, expected);
    }

    // Store values after the reset, read back through its getters.
    QCOMPARE(Config::Instance()->GetToolBarConfig(), 203);
    QCOMPARE(Config::Instance()->GetCandidatesNum(), 5);
    QCOMPARE(Config::Instance()->fontHeight(), 18);
    QCOMPARE(Config::Instance()->expand_candidate_lines(), 4);
    // Only the presence of these keys is checked, not their values, so the reset may record more
    // keys than these.
    const Pending pending = pendingNow();
    for (const char* key : {"tool_bar_config", "hide_tray", "show_vertical_candidate", "candidates_per_line",
                            "font_height", "chinese_font_name", "english_font_name", "use_tab_expand_candidates",
                            "expand_candidate_lines", "always_expand_candidates", "compose_string_color",
                            "line_background_color"})
        QVERIFY2(pending.contains(QLatin1String(key)), key);
    // The preview follows the reset font height as well.
    QCOMPARE(page.findChild<StylePreviewWidght*>()->model()->fontHeight(), 18);
}

// The tests run with a font set of their own (tests/run-isolated), whatever
// else the machine has installed.
void SkinPageTest::fontListsHoldOnlyTheTestFontSet()
{
    // The English list is checked for its full contents below; the Chinese list only for one
    // family.
    const QStringList families = SkinStackedWidget::GetEnglishFontList();
    QVERIFY(families.contains(QStringLiteral("DejaVu Sans")));
    QVERIFY(SkinStackedWidget::GetChineseFontList().contains(QStringLiteral("Noto Sans CJK SC")));
    // Besides them only the toolkit's generic names.
    const QStringList generic{QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace")};
    // Each English family must come from the test font set or be one of the generic names; any
    // other is named in the failure message.
    for (const QString& family : families)
        QVERIFY2(family.startsWith(QLatin1String("DejaVu ")) || family.startsWith(QLatin1String("Noto "))
                     || family == QLatin1String("Droid Sans Fallback") || generic.contains(family),
                 qPrintable(family));
}

void SkinPageTest::fontBoxesShowTheStoredFamily_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::addColumn<bool>("installed");
    // The setup script installs the default family with the runtime.
    QTest::newRow("defaults") << QByteArray("[skin]\n") << "Droid Sans Fallback" << "Droid Sans Fallback" << true;
    // Families absent from the test font set, to exercise the not-installed branch.
    QTest::newRow("not installed") << QByteArray("[skin]\nchinese_font_name=Quillon Missing Hei\n"
                                                "english_font_name=Quillon Missing Sans\n")
                                   << "Quillon Missing Hei" << "Quillon Missing Sans" << false;
}

// Both boxes show the stored family: selected when it is installed, its name
// alone (nothing selected, nothing written) when it is not.
void SkinPageTest::fontBoxesShowTheStoredFamily()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QFETCH(bool, installed);
    loadSettings(ini);
    SkinStackedWidget page;
    // Sized and shown so that both boxes are painted at a fixed size before their pixels are
    // counted.
    page.resize(536, 711);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const struct {
        const char* name;
        QString family;
    } boxes[] = {{"chinese_font_combo", chinese}, {"english_font_combo", english}};
    for (const auto& b : boxes) {
        CustomizeCombobox* list = combo(&page, b.name);
        if (installed) {
            QVERIFY2(list->currentIndex() >= 0, b.name);
            QCOMPARE(list->currentText(), b.family);
        } else {
            // An uninstalled family leaves nothing selected, and the page shows its name as
            // placeholder text.
            QCOMPARE(list->currentIndex(), -1);
            QCOMPARE(list->placeholderText(), b.family);
        }
        // More than 20 differing pixels counts as visible text; this catches a box that is blank
        // on screen even though its text or placeholder is set.
        const int ink = inkOfShownText(list);
        QVERIFY2(ink > 20, qPrintable(QStringLiteral("%1 shows a blank (%2 pixels of text)").arg(b.name).arg(ink)));
    }
    // Neither row may record anything, installed family or not.
    QCOMPARE(pendingNow(), Pending());
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(SkinPageTest)
#include "tst_skinpage.moc"
