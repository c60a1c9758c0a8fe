/*
 * Builds the advanced settings page's widget tree in code. setupUi makes one scrolling column and
 * fills it from top to bottom with the key section, the other-options section, the experience-plan
 * section, the domain section and the unlabeled bottom rows, then closes it with a vertical
 * spacer. Each section starts with a five-item header from sectionHeader and continues with rows
 * from addRow: a fixed-width label, the row's widgets, then an expanding spacer. Each widget is
 * stored in the Ui object's public pointer as soon as it is made. retranslateUi runs last and sets
 * every text under the "AdvancedConfigStackedWidget" translation context, so it needs all of those
 * pointers already filled.
 */
#include "advancedconfigstackedwidgetform.h"

#include "customizecombobox.h"
#include "formwidgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// Width of the label column. Every labeled row uses it, so the first widget after the label starts
// at the same x in all four sections.
constexpr int kRowLabelWidth = 125;
// Used both between the rows of the page column and between the rows of the shortcut grid, so the
// seven shortcut rows are spaced like the rest of the page.
constexpr int kRowSpacing = 20;
// Minimum width for the check boxes of the rows marked wide. While any of them is laid out, grid
// column 0 stays at least this wide, which fixes where the "ctrl+shift+" labels begin.
constexpr int kShortcutBoxMinWidth = 130;

using FormWidgets::named;

// The label that opens a row: fixed width, right-aligned; empty ones only indent.
QLabel* rowLabel(QWidget* parent, const char* name, bool h2)
{
    auto* label = named<QLabel>(parent, name);
    label->setFixedWidth(kRowLabelWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // "h2" is a style-sheet hook. Labels built with h2 false get no "type" property at all.
    if (h2)
        label->setProperty("type", QStringLiteral("h2"));
    return label;
}

// No height of its own: a row whose widgets are all hidden takes no room.
QSpacerItem* expanding()
{
    return new QSpacerItem(10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Returns the row so callers can insert items before the trailing spacer. The page-turn grid goes
// in at index 1, right after the label. The default spacing of 20 matches kRowSpacing.
QHBoxLayout* addRow(QVBoxLayout* column, QLabel* label, std::initializer_list<QWidget*> widgets, int spacing = 20)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(spacing);
    // With a null label, as in the bottom rows, the row starts at the left edge with no
    // label-column indent.
    if (label)
        row->addWidget(label);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    // The spacer goes last and takes all spare width, so the label and widgets stay packed to the
    // left.
    row->addItem(expanding());
    column->addLayout(row);
    return row;
}

// Space, icon, space, title, space: the stretch factors are set by the page.
QHBoxLayout* sectionHeader(QWidget* parent, QLabel*& icon, QLabel*& title, const char* iconName,
                           const char* titleName)
{
    // The items land at indices 0 to 4: spacer, icon, fixed gap, title, spacer. Stretch factors
    // are applied by index, so adding or removing an item here shifts which item each factor
    // applies to.
    auto* header = new QHBoxLayout();
    // With spacing 0, the only gaps are the spacer items, and their widths follow the stretch
    // factors.
    header->setSpacing(0);
    header->addItem(expanding());
    icon = named<QLabel>(parent, iconName);
    header->addWidget(icon);
    // The gap between icon and title of the basic page's headers.
    header->addItem(new QSpacerItem(10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    title = named<QLabel>(parent, titleName);
    // "h1" is the style-sheet hook for section titles, one level above the "h2" row labels.
    title->setProperty("type", QStringLiteral("h1"));
    header->addWidget(title);
    header->addItem(expanding());
    return header;
}

// Tip buttons get no text in retranslateUi, so their look comes entirely from the "tip" style.
QPushButton* tipButton(QWidget* parent, const char* name)
{
    auto* button = named<QPushButton>(parent, name);
    button->setProperty("type", QStringLiteral("tip"));
    return button;
}

} // namespace

void Ui_AdvancedConfigStackedWidget::setupUi(QWidget* page)
{
    // The default name is set only when the caller left the page unnamed, so a name given before
    // setupUi survives.
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("AdvancedConfigStackedWidget"));
    page->resize(536, 711);
    // Every section below is parented to scrollAreaWidgetContents and added to the returned
    // column, so this call has to come before the build functions.
    auto* column = FormWidgets::scrollColumn(page, scrollArea, scrollAreaWidgetContents);
    column->setSpacing(kRowSpacing);
    // The left margin is 10 and the other three are 20.
    column->setContentsMargins(10, 20, 20, 20);

    // The call order is the on-screen order from top to bottom. buildShortcutRows runs inside
    // buildKeySection.
    buildKeySection(scrollAreaWidgetContents, column);
    buildOtherSection(scrollAreaWidgetContents, column);
    buildPlanSection(scrollAreaWidgetContents, column);
    buildDomainSection(scrollAreaWidgetContents, column);
    buildHiddenRows(scrollAreaWidgetContents, column);
    // The vertically expanding spacer takes any spare height, so the sections stay at the top when
    // the viewport is taller than the content.
    column->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // retranslateUi dereferences nearly every widget pointer, so it must come after all the build
    // functions.
    retranslateUi(page);
}

void Ui_AdvancedConfigStackedWidget::buildKeySection(QWidget* parent, QVBoxLayout* column)
{
    // Stores the header layout and its icon and title labels in the Ui members through the
    // reference parameters.
    label_layout = sectionHeader(parent, key_label, key_set_head_label, "key_label", "key_set_head_label");
    column->addLayout(label_layout);

    ChEnSwitch_label = rowLabel(parent, "ChEnSwitch_label", true);
    CnEn_Shift_RadioBtn = named<QRadioButton>(parent, "CnEn_Shift_RadioBtn");
    CnEn_Ctrl_RadioBtn = named<QRadioButton>(parent, "CnEn_Ctrl_RadioBtn");
    CnEn_Unused = named<QRadioButton>(parent, "CnEn_Unused");
    // The radio buttons appear left to right in list order: Shift, Ctrl, then no key.
    addRow(column, ChEnSwitch_label, {CnEn_Shift_RadioBtn, CnEn_Ctrl_RadioBtn, CnEn_Unused});

    CandiatesPageKeyLabel = rowLabel(parent, "CandiatesPageKeyLabel", true);
    PageTurn_dot_checkbox = named<QCheckBox>(parent, "PageTurn_dot_checkbox");
    PageTurn_minusandplus_checkbox = named<QCheckBox>(parent, "PageTurn_minusandplus_checkbox");
    PageTurn_upanddown_checkbox = named<QCheckBox>(parent, "PageTurn_upanddown_checkbox");
    PageTurn_bracket_left_and_right_checkbox = named<QCheckBox>(parent, "PageTurn_bracket_left_and_right_checkbox");
    // A 2×2 grid: the "," "." and "-" "=" boxes on top, Page Up/Down and the brackets below. The
    // 190 minimum on column 0 keeps the right-hand column at one x whatever the text widths.
    auto* pageTurn = new QGridLayout();
    pageTurn->setHorizontalSpacing(0);
    pageTurn->setVerticalSpacing(20);
    pageTurn->addWidget(PageTurn_dot_checkbox, 0, 0);
    pageTurn->addWidget(PageTurn_minusandplus_checkbox, 0, 1);
    pageTurn->addWidget(PageTurn_upanddown_checkbox, 1, 0);
    pageTurn->addWidget(PageTurn_bracket_left_and_right_checkbox, 1, 1);
    pageTurn->setColumnMinimumWidth(0, 190);
    // With no widgets, addRow yields [label, spacer]. Inserting at index 1 gives [label, grid,
    // spacer].
    QHBoxLayout* pageTurnRow = addRow(column, CandiatesPageKeyLabel, {});
    pageTurnRow->insertLayout(1, pageTurn);

    second_third_candidates_label = rowLabel(parent, "second_third_candidates_label", true);
    candidates_2nd_3nd_tip = tipButton(parent, "candidates_2nd_3nd_tip");
    Candidates_ctrl_raidoBtn = named<QRadioButton>(parent, "Candidates_ctrl_raidoBtn");
    Candidates_Shift_radiobtn = named<QRadioButton>(parent, "Candidates_Shift_radiobtn");
    Candidates_None = named<QRadioButton>(parent, "Candidates_None");
    QHBoxLayout* secondThird = addRow(column, second_third_candidates_label,
                                      {Candidates_ctrl_raidoBtn, Candidates_Shift_radiobtn, Candidates_None});
    // The row is [label, ctrl, shift, none, spacer]. Inserting at index 1 puts the tip button
    // right after the label: [label, tip, ctrl, shift, none, spacer].
    secondThird->insertWidget(1, candidates_2nd_3nd_tip);
    // 14 replaces the 20 that addRow set and applies to every gap in this row.
    secondThird->setSpacing(14);

    charactersetLabel = rowLabel(parent, "charactersetLabel", false);
    gbk_set_radiobtn = named<QRadioButton>(parent, "gbk_set_radiobtn");
    unicode_set_radiobtn = named<QRadioButton>(parent, "unicode_set_radiobtn");
    addRow(column, charactersetLabel, {gbk_set_radiobtn, unicode_set_radiobtn});

    charactersetLabel_2 = rowLabel(parent, "charactersetLabel_2", false);
    shortcut_combo = named<CustomizeCombobox>(parent, "shortcut_combo");
    addRow(column, charactersetLabel_2, {shortcut_combo});

    shortcut_label = rowLabel(parent, "shortcut_label", true);
    // buildShortcutRows has to run before addRow because it creates shortcut_widget_2. Until then
    // that pointer is still null.
    buildShortcutRows(parent);
    addRow(column, shortcut_label, {shortcut_widget_2});

    charactersetLabel_3 = rowLabel(parent, "charactersetLabel_3", true);
    set_fcitx_btn = named<QPushButton>(parent, "set_fcitx_btn");
    // "normal-set-btn" is a style hook shared with the set buttons of the basic page.
    set_fcitx_btn->setProperty("type", QStringLiteral("normal-set-btn"));
    addRow(column, charactersetLabel_3, {set_fcitx_btn});

    charactersetLabel_4 = rowLabel(parent, "charactersetLabel_4", true);
    character_frequence_combo = named<CustomizeCombobox>(parent, "character_frequence_combo");
    addRow(column, charactersetLabel_4, {character_frequence_combo});

    charactersetLabel_5 = rowLabel(parent, "charactersetLabel_5", true);
    phrase_frequence_combo = named<CustomizeCombobox>(parent, "phrase_frequence_combo");
    addRow(column, charactersetLabel_5, {phrase_frequence_combo});
}

// Seven rows of "check box, ctrl+shift+, letter box"; four of them stay hidden.
void Ui_AdvancedConfigStackedWidget::buildShortcutRows(QWidget* parent)
{
    // The rows' boxes, labels and combos are parented to this container, not to the page contents,
    // so they move and hide with it.
    shortcut_widget_2 = named<QWidget>(parent, "shortcut_widget_2");
    // Zero margins line the first grid row up with the "shortcut" label beside the container.
    auto* rows = new QGridLayout(shortcut_widget_2);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(10);
    rows->setVerticalSpacing(kRowSpacing);

    // The members are references to the Ui pointers, so the loop assigns the members themselves. A
    // const Row& does not prevent this, because const does not pass through reference members.
    struct Row {
        QCheckBox*& box;
        QLabel*& label;
        CustomizeCombobox*& combo;
        const char* boxName;
        const char* labelName;
        const char* comboName;
        bool wide;
    };
    // Table order is grid row order: row 0 is full/double pinyin, row 6 is the soft keyboard. The
    // four rows marked true get kShortcutBoxMinWidth.
    const Row table[] = {
        {quan_shuang_checkbox, label_2, quan_shuang_combo, "quan_shuang_checkbox", "label_2", "quan_shuang_combo",
         true},
        {simple_traditoal_switch_checkbox, label_3, simple_traditional_switch_combo,
         "simple_traditoal_switch_checkbox", "label_3", "simple_traditional_switch_combo", true},
        {statusbar_switch_checkbox, label_4, statusbar_switch_combo, "statusbar_switch_checkbox", "label_4",
         "statusbar_switch_combo", false},
        {cnEn_switch_checkbox, label, cnen_switch_combo, "cnEn_switch_checkbox", "label", "cnen_switch_combo", false},
        {pinyin_wubi_checkbox, label_6, pinyin_wubi_combo, "pinyin_wubi_checkbox", "label_6", "pinyin_wubi_combo",
         true},
        {ocr_checkbox, label_7, ocr_combo, "ocr_checkbox", "label_7", "ocr_combo", true},
        {soft_panel_switch_checkbox, label_5, soft_panel_switch_combo, "soft_panel_switch_checkbox", "label_5",
         "soft_panel_switch_combo", false},
    };
    int r = 0;
    for (const Row& row : table) {
        row.box = named<QCheckBox>(shortcut_widget_2, row.boxName);
        if (row.wide)
            row.box->setMinimumWidth(kShortcutBoxMinWidth);
        row.label = named<QLabel>(shortcut_widget_2, row.labelName);
        row.combo = named<CustomizeCombobox>(shortcut_widget_2, row.comboName);
        // Column 0 holds the check box, column 1 the "ctrl+shift+" label and column 2 the letter
        // combo.
        rows->addWidget(row.box, r, 0);
        rows->addWidget(row.label, r, 1);
        rows->addWidget(row.combo, r, 2);
        ++r;
    }
    // Column 3 is empty. Stretch 1 gives it all spare width, so columns 0–2 keep their natural
    // widths and stay packed to the left.
    rows->setColumnStretch(3, 1);
}

void Ui_AdvancedConfigStackedWidget::buildOtherSection(QWidget* parent, QVBoxLayout* column)
{
    label_layout_2 = sectionHeader(parent, other_label, other_set_head_label, "other_label", "other_set_head_label");
    column->addLayout(label_layout_2);

    CiToCharacterLabel = rowLabel(parent, "CiToCharacterLabel", true);
    ci_to_zi_tip = tipButton(parent, "ci_to_zi_tip");
    // The row holds only the tip button after its h2 label.
    addRow(column, CiToCharacterLabel, {ci_to_zi_tip});

    // charactersetLabel_6 gets no text in retranslateUi. Like _7, _8, _9, _10 and _12, it only
    // pushes its widgets into line with the labeled rows.
    charactersetLabel_6 = rowLabel(parent, "charactersetLabel_6", false);
    symboleChangeAfterNumCheckBox = named<QCheckBox>(parent, "symboleChangeAfterNumCheckBox");
    notePadToGetCandiatesCheckBox = named<QCheckBox>(parent, "notePadToGetCandiatesCheckBox");
    addRow(column, charactersetLabel_6, {symboleChangeAfterNumCheckBox, notePadToGetCandiatesCheckBox});

    charactersetLabel_7 = rowLabel(parent, "charactersetLabel_7", false);
    post_after_switch = named<QCheckBox>(parent, "post_after_switch");
    checkBoxUseEnglishInput = named<QCheckBox>(parent, "checkBoxUseEnglishInput");
    addRow(column, charactersetLabel_7, {post_after_switch, checkBoxUseEnglishInput});

    charactersetLabel_10 = rowLabel(parent, "charactersetLabel_10", false);
    Auto_compeleted_punctuation_checkbox = named<QCheckBox>(parent, "Auto_compeleted_punctuation_checkbox");
    addRow(column, charactersetLabel_10, {Auto_compeleted_punctuation_checkbox});
}

void Ui_AdvancedConfigStackedWidget::buildPlanSection(QWidget* parent, QVBoxLayout* column)
{
    layout_join_the_plan_option_label =
        sectionHeader(parent, exp_logo_label, experience_program_label, "exp_logo_label", "experience_program_label");
    column->addLayout(layout_join_the_plan_option_label);

    charactersetLabel_8 = rowLabel(parent, "charactersetLabel_8", false);
    join_the_plan_checkbox = named<QCheckBox>(parent, "join_the_plan_checkbox");
    read_plan_btn = named<QPushButton>(parent, "read_plan_btn");
    // "puretextbtn" styles the button as link-like text, and the pointing-hand cursor matches
    // that.
    read_plan_btn->setProperty("type", QStringLiteral("puretextbtn"));
    read_plan_btn->setMinimumWidth(100);
    read_plan_btn->setCursor(Qt::PointingHandCursor);
    addRow(column, charactersetLabel_8, {join_the_plan_checkbox, read_plan_btn});
}

void Ui_AdvancedConfigStackedWidget::buildDomainSection(QWidget* parent, QVBoxLayout* column)
{
    layout_domin_option_label = sectionHeader(parent, label_domain_option_icon, label_domain_option,
                                              "label_domain_option_icon", "label_domain_option");
    column->addLayout(layout_domin_option_label);

    charactersetLabel_9 = rowLabel(parent, "charactersetLabel_9", false);
    label_domain_address = named<QLabel>(parent, "label_domain_address");
    line_edit_domain = named<QLineEdit>(parent, "line_edit_domain");
    line_edit_domain->setMinimumWidth(260);
    // Spacing 6 instead of 20 keeps the "域名：" label close to the line edit, which is at least 260
    // wide.
    addRow(column, charactersetLabel_9, {label_domain_address, line_edit_domain}, 6);

    charactersetLabel_12 = rowLabel(parent, "charactersetLabel_12", false);
    label_domain_address_hint = named<QLabel>(parent, "label_domain_address_hint");
    // The hint row uses an empty label, so the example text starts under the domain label rather
    // than under the section title.
    addRow(column, charactersetLabel_12, {label_domain_address_hint});
}

void Ui_AdvancedConfigStackedWidget::buildHiddenRows(QWidget* parent, QVBoxLayout* column)
{
    checkBoxUsingEnglishPunctuationInChineseMode =
        named<QCheckBox>(parent, "checkBoxUsingEnglishPunctuationInChineseMode");
    // These rows get a null label and start at the left edge. They are still built and added like
    // the others, so their pointers are valid for retranslateUi.
    addRow(column, nullptr, {checkBoxUsingEnglishPunctuationInChineseMode});
    UseHZToneCheckBox = named<QCheckBox>(parent, "UseHZToneCheckBox");
    pushButton_3 = tipButton(parent, "pushButton_3");
    addRow(column, nullptr, {UseHZToneCheckBox, pushButton_3});
    checkBoxUsingHistoryShortcut = named<QCheckBox>(parent, "checkBoxUsingHistoryShortcut");
    addRow(column, nullptr, {checkBoxUsingHistoryShortcut});
    citozi_bracket_radioBtn = named<QRadioButton>(parent, "citozi_bracket_radioBtn");
    citozi_unused_radiobtn = named<QRadioButton>(parent, "citozi_unused_radiobtn");
    addRow(column, nullptr, {citozi_bracket_radioBtn, citozi_unused_radiobtn});
}

void Ui_AdvancedConfigStackedWidget::retranslateUi(QWidget* page)
{
    // Every string is looked up under the "AdvancedConfigStackedWidget" context, so translations
    // have to be filed under that name, not under the Ui class.
    auto tr = [](const char* text) { return QCoreApplication::translate("AdvancedConfigStackedWidget", text); };
    page->setWindowTitle(tr("Form"));
    key_set_head_label->setText(tr("按键设置"));
    ChEnSwitch_label->setText(tr("中英文切换"));
    CnEn_Shift_RadioBtn->setText(tr("Shift键"));
    CnEn_Ctrl_RadioBtn->setText(tr("Ctrl键"));
    CnEn_Unused->setText(tr("不使用快捷键"));
    CandiatesPageKeyLabel->setText(tr("候选翻页"));
    // The escaped quotes are part of the shown text: the key names appear in quotation marks.
    PageTurn_dot_checkbox->setText(tr("\",\"和\".\"键"));
    PageTurn_minusandplus_checkbox->setText(tr("\"-\"和\"=\"键"));
    PageTurn_upanddown_checkbox->setText(tr("\"Page Up/Down\"键"));
    PageTurn_bracket_left_and_right_checkbox->setText(tr("\"[\"和\"]\"键"));
    second_third_candidates_label->setText(tr("二三候选"));
    Candidates_ctrl_raidoBtn->setText(tr("左右Ctrl键"));
    Candidates_Shift_radiobtn->setText(tr("左右Shift键"));
    Candidates_None->setText(tr("不使用快捷键"));
    charactersetLabel->setText(tr("输出范围"));
    gbk_set_radiobtn->setText(tr("标准字符集(GBK)"));
    unicode_set_radiobtn->setText(tr("国际超大字符集(Unicode)"));
    charactersetLabel_2->setText(tr("快速切换"));
    shortcut_label->setText(tr("快捷键"));
    quan_shuang_checkbox->setText(tr("全双拼切换"));
    simple_traditoal_switch_checkbox->setText(tr("繁简切换   "));
    statusbar_switch_checkbox->setText(tr("状态切换"));
    cnEn_switch_checkbox->setText(tr("英文输入法"));
    pinyin_wubi_checkbox->setText(tr("五笔拼音切换"));
    ocr_checkbox->setText(tr("截图识字"));
    soft_panel_switch_checkbox->setText(tr("软键盘切换"));
    // The seven prefix labels, one per shortcut row in grid order, all get the same text.
    for (QLabel* prefix : {label_2, label_3, label_4, label, label_6, label_7, label_5})
        prefix->setText(tr("ctrl+shift+"));
    charactersetLabel_3->setText(tr("输入法管理"));
    set_fcitx_btn->setText(tr("打开输入法管理"));
    charactersetLabel_4->setText(tr("字频调整"));
    charactersetLabel_5->setText(tr("词频调整"));

    other_set_head_label->setText(tr("其它选项"));
    CiToCharacterLabel->setText(tr("以词定字"));
    symboleChangeAfterNumCheckBox->setText(tr("数值后面的。变为.   "));
    notePadToGetCandiatesCheckBox->setText(tr("小键盘数字选词"));
    post_after_switch->setText(tr("中英切换候选上屏"));
    checkBoxUseEnglishInput->setText(tr("英文候选"));
    Auto_compeleted_punctuation_checkbox->setText(tr("符号补全"));

    experience_program_label->setText(tr("体验计划"));
    join_the_plan_checkbox->setText(tr("愿意加入用户体验计划"));
    read_plan_btn->setText(tr("阅读服务条款"));

    label_domain_option->setText(tr("域名设置"));
    label_domain_address->setText(tr("域名："));
    // The hint is static example text; nothing here checks what is typed into line_edit_domain.
    label_domain_address_hint->setText(tr("示例：192.168.10.20、ime.example.com"));

    checkBoxUsingEnglishPunctuationInChineseMode->setText(tr("中文时使用英文标点"));
    UseHZToneCheckBox->setText(tr("使用汉字声调辅助"));
    checkBoxUsingHistoryShortcut->setText(tr("Ctrl+↑和Ctrl+↓键输入最近输入过的字词"));
    citozi_bracket_radioBtn->setText(tr("\"[\"和\"]\"键"));
    citozi_unused_radiobtn->setText(tr("不使用快捷键"));
}
