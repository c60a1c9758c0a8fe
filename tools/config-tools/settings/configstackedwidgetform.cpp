/*
 * Builds the older display and shortcut page in code, as one scrolling column. setupUi makes the
 * scroll area, then adds four sections in order: display, shortcuts, fcitx, and word options. Each
 * section starts with a header (picture, title and a rule) followed by label-and-control rows.
 * Every widget gets the object name of the member that holds it. Radio buttons that answer one
 * question share a button group. retranslateUi runs last and sets all texts, so it needs every
 * member to be built.
 */
#include "configstackedwidgetform.h"

#include "customizecombobox.h"
#include "formwidgets.h"
#include "customizeslider.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A common minimum width makes the controls after each field label start at the same x in every
// row.
constexpr int kFieldLabelWidth = 90;

using FormWidgets::named;
using FormWidgets::row;

QLabel* fieldLabel(QWidget* parent, const char* name)
{
    auto* label = named<QLabel>(parent, name);
    label->setMinimumWidth(kFieldLabelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Section picture, title and a horizontal line to the right edge.
QHBoxLayout* sectionHeader(QWidget* parent, QLabel*& picture, QLabel*& title, const char* pictureName,
                           const char* titleName)
{
    // The picture label is empty here; ConfigStackedWidget sets its pixmap later. The fixed 20 ×
    // 20 size keeps the header height the same either way.
    picture = named<QLabel>(parent, pictureName);
    picture->setFixedSize(20, 20);
    title = named<QLabel>(parent, titleName);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    header->addWidget(picture);
    header->addWidget(title);
    // A stretch of 1 makes the rule take all the width left after the picture and the title.
    header->addWidget(line, 1);
    return header;
}

// The radio buttons of one question answer it together, not with the others.
void groupTogether(QWidget* parent, std::initializer_list<QRadioButton*> buttons)
{
    // Without a group, auto-exclusive radio buttons that share a parent act as one set. Both
    // questions in shortcut_widget would then clear each other. The group is parented to the
    // widget and deleted with it, so no pointer to it is kept.
    auto* group = new QButtonGroup(parent);
    for (QRadioButton* button : buttons)
        group->addButton(button);
}

} // namespace

void Ui_ConfigStackedWidget::setupUi(QWidget* page)
{
    // The page keeps any object name it already has.
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("ConfigStackedWidget"));
    // The width is held between 575 and 582, so only the height changes and the column scrolls
    // vertically.
    page->resize(575, 802);
    page->setMinimumWidth(575);
    page->setMaximumWidth(582);
    // The sections below take scrollAreaWidgetContents as their parent, so this call must come
    // before them.
    auto* column = FormWidgets::scrollColumn(page, scrollArea, scrollAreaWidgetContents);
    column->setSpacing(16);
    column->setContentsMargins(20, 20, 20, 20);

    buildDisplaySection(scrollAreaWidgetContents, column);
    buildShortcutSection(scrollAreaWidgetContents, column);
    buildFcitxSection(scrollAreaWidgetContents, column);
    buildWordSection(scrollAreaWidgetContents, column);
    // When the window is taller than the content, the trailing stretch keeps the sections at the
    // top.
    column->addStretch(1);

    // This must come last, because retranslateUi dereferences every label and button created
    // above.
    retranslateUi(page);
}

void Ui_ConfigStackedWidget::buildDisplaySection(QWidget* parent, QVBoxLayout* column)
{
    column->addLayout(sectionHeader(parent, show_image_label, show_set_label, "show_image_label", "show_set_label"));

    candidates_label = fieldLabel(parent, "candidates_label");
    candidates_combo = named<CustomizeCombobox>(parent, "candidates_combo");
    column->addLayout(row({candidates_label, candidates_combo}));

    // The tray row sits in a widget of its own. Its layout has zero margins, so it lines up with
    // the plain rows of the column.
    tray_switch_widget = named<QWidget>(parent, "tray_switch_widget");
    tray_label = fieldLabel(tray_switch_widget, "tray_label");
    toolbarSwitchSlider = named<QCheckBox>(tray_switch_widget, "toolbarSwitchSlider");
    QHBoxLayout* tray = row({tray_label, toolbarSwitchSlider});
    tray->setContentsMargins(0, 0, 0, 0);
    tray_switch_widget->setLayout(tray);
    column->addWidget(tray_switch_widget);

    show_btn_label = fieldLabel(parent, "show_btn_label");
    fan_jian_checkbox = named<QCheckBox>(parent, "fan_jian_checkbox");
    cn_en_checkbox = named<QCheckBox>(parent, "cn_en_checkbox");
    half_full_angle_checkbox = named<QCheckBox>(parent, "half_full_angle_checkbox");
    punctuation_checkbox = named<QCheckBox>(parent, "punctuation_checkbox");
    special_symbol_checkbox = named<QCheckBox>(parent, "special_symbol_checkbox");
    setting_checkbox = named<QCheckBox>(parent, "setting_checkbox");
    pinyin_wubi_checkbox = named<QCheckBox>(parent, "pinyin_wubi_checkbox");
    auto* buttons = new QGridLayout();
    buttons->setHorizontalSpacing(20);
    buttons->setVerticalSpacing(12);
    QCheckBox* const grid[] = {fan_jian_checkbox, cn_en_checkbox, half_full_angle_checkbox, punctuation_checkbox,
                               special_symbol_checkbox, setting_checkbox, pinyin_wubi_checkbox};
    // Box i goes to row i / 4, column i % 4. The first four fill row 0, and special symbols,
    // settings and pinyin/wubi fill columns 0 to 2 of row 1; for example, i = 5 gives (1, 1).
    for (int i = 0; i < 7; ++i)
        buttons->addWidget(grid[i], i / 4, i % 4);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(20);
    // The label is aligned to the top, so it stays level with the first row of buttons.
    buttonRow->addWidget(show_btn_label, 0, Qt::AlignTop);
    buttonRow->addLayout(buttons);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);

    // buildFontSize sets font_size_widget, which the next line reads, so this order is required.
    buildFontSize(parent);
    column->addWidget(font_size_widget);
}

void Ui_ConfigStackedWidget::buildFontSize(QWidget* parent)
{
    font_size_widget = named<QWidget>(parent, "font_size_widget");
    font_size_label = fieldLabel(font_size_widget, "font_size_label");
    font_size_slider = named<CustomizeSlider>(font_size_widget, "font_size_slider");
    font_size_slider->setOrientation(Qt::Horizontal);
    // The fixed width fixes the span of the four size names. The names are spread beneath the
    // slider by equal stretches.
    font_size_slider->setFixedWidth(240);
    font_small_label = named<QLabel>(font_size_widget, "font_small_label");
    font_middle_label = named<QLabel>(font_size_widget, "font_middle_label");
    font_large_label = named<QLabel>(font_size_widget, "font_large_label");
    font_huge_label = named<QLabel>(font_size_widget, "font_huge_label");
    auto* names = new QHBoxLayout();
    names->setContentsMargins(0, 0, 0, 0);
    names->addWidget(font_small_label);
    names->addStretch(1);
    names->addWidget(font_middle_label);
    names->addStretch(1);
    names->addWidget(font_large_label);
    names->addStretch(1);
    names->addWidget(font_huge_label);
    auto* sliderColumn = new QVBoxLayout();
    sliderColumn->addWidget(font_size_slider);
    sliderColumn->addLayout(names);

    // The sample area keeps 50 pixels of height, so the layout does not jump when the sample
    // picture is missing or changes.
    font_size_area = named<QWidget>(font_size_widget, "font_size_area");
    font_size_area->setMinimumHeight(50);
    font_size_area_label = named<QLabel>(font_size_area, "font_size_area_label");
    auto* area = new QHBoxLayout(font_size_area);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(font_size_area_label);

    // The size label is in column 0. The slider and its names are in column 1 of row 0, and the
    // sample is below them in row 1. Column 2 takes all extra width, so the first two columns stay
    // at their natural size.
    auto* layout = new QGridLayout(font_size_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(20);
    layout->addWidget(font_size_label, 0, 0, Qt::AlignTop);
    layout->addLayout(sliderColumn, 0, 1);
    layout->addWidget(font_size_area, 1, 1);
    layout->setColumnStretch(2, 1);
}

void Ui_ConfigStackedWidget::buildShortcutSection(QWidget* parent, QVBoxLayout* column)
{
    column->addLayout(
        sectionHeader(parent, shortcut_image_label, shortcut_set_label, "shortcut_image_label", "shortcut_set_label"));
    // The three shortcut questions share this widget and its vertical layout, with 16 pixels
    // between rows.
    shortcut_widget = named<QWidget>(parent, "shortcut_widget");
    auto* rows = new QVBoxLayout(shortcut_widget);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(16);

    shortcut_label = fieldLabel(shortcut_widget, "shortcut_label");
    shortcut_combo = named<CustomizeCombobox>(shortcut_widget, "shortcut_combo");
    rows->addLayout(row({shortcut_label, shortcut_combo}));

    candidate_2nd_3rd_label = fieldLabel(shortcut_widget, "candidate_2nd_3rd_label");
    radio_button_2nd_3rd_candidate_ctrl = named<QRadioButton>(shortcut_widget, "radio_button_2nd_3rd_candidate_ctrl");
    radio_button_2nd_3rd_candidate_shift =
        named<QRadioButton>(shortcut_widget, "radio_button_2nd_3rd_candidate_shift");
    radio_button_2nd_3rd_candidate_none = named<QRadioButton>(shortcut_widget, "radio_button_2nd_3rd_candidate_none");
    rows->addLayout(row({candidate_2nd_3rd_label, radio_button_2nd_3rd_candidate_ctrl,
                         radio_button_2nd_3rd_candidate_shift, radio_button_2nd_3rd_candidate_none}));
    groupTogether(shortcut_widget, {radio_button_2nd_3rd_candidate_ctrl, radio_button_2nd_3rd_candidate_shift,
                                    radio_button_2nd_3rd_candidate_none});

    pick_word_label = fieldLabel(shortcut_widget, "pick_word_label");
    radio_button_pick_word_left_right_bracket =
        named<QRadioButton>(shortcut_widget, "radio_button_pick_word_left_right_bracket");
    radio_button_pick_word_minus_equal = named<QRadioButton>(shortcut_widget, "radio_button_pick_word_minus_equal");
    rows->addLayout(row({pick_word_label, radio_button_pick_word_left_right_bracket,
                         radio_button_pick_word_minus_equal}));
    // This label is a field label whose text is only ideographic spaces (see retranslateUi). It
    // indents the third pick-word choice on its own row under the first two.
    pick_word_indent_label = fieldLabel(shortcut_widget, "pick_word_indent_label");
    radio_button_pick_word_none = named<QRadioButton>(shortcut_widget, "radio_button_pick_word_none");
    rows->addLayout(row({pick_word_indent_label, radio_button_pick_word_none}));
    // One group covers all three pick-word choices, even though they span two rows.
    groupTogether(shortcut_widget, {radio_button_pick_word_left_right_bracket, radio_button_pick_word_minus_equal,
                                    radio_button_pick_word_none});
    column->addWidget(shortcut_widget);
}

void Ui_ConfigStackedWidget::buildFcitxSection(QWidget* parent, QVBoxLayout* column)
{
    column->addLayout(sectionHeader(parent, fcitx_image_label, fcitx_set_label, "fcitx_image_label", "fcitx_set_label"));
    fcitx_widget = named<QWidget>(parent, "fcitx_widget");
    set_fcitx_btn = named<QPushButton>(fcitx_widget, "set_fcitx_btn");
    // The fcitx button sits alone in a zero-margin row, so it lines up with the other sections'
    // controls.
    QHBoxLayout* button = row({set_fcitx_btn});
    button->setContentsMargins(0, 0, 0, 0);
    fcitx_widget->setLayout(button);
    column->addWidget(fcitx_widget);
}

void Ui_ConfigStackedWidget::buildWordSection(QWidget* parent, QVBoxLayout* column)
{
    column->addLayout(sectionHeader(parent, word_image_label, word_set_label, "word_image_label", "word_set_label"));
    character_frequence_label = fieldLabel(parent, "character_frequence_label");
    character_frequence_combo = named<CustomizeCombobox>(parent, "character_frequence_combo");
    column->addLayout(row({character_frequence_label, character_frequence_combo}));
    phrase_frequence_label = fieldLabel(parent, "phrase_frequence_label");
    phrase_frequence_combo = named<CustomizeCombobox>(parent, "phrase_frequence_combo");
    column->addLayout(row({phrase_frequence_label, phrase_frequence_combo}));
    output_scope_label = fieldLabel(parent, "output_scope_label");
    radio_button_output_scope_gbk = named<QRadioButton>(parent, "radio_button_output_scope_gbk");
    radio_button_output_scope_unicode = named<QRadioButton>(parent, "radio_button_output_scope_unicode");
    column->addLayout(row({output_scope_label, radio_button_output_scope_gbk, radio_button_output_scope_unicode}));
    // These two buttons form the output-scope question. Their parent is the scroll contents, and
    // the group keeps them apart from every other radio button there.
    groupTogether(parent, {radio_button_output_scope_gbk, radio_button_output_scope_unicode});
}

void Ui_ConfigStackedWidget::retranslateUi(QWidget* page)
{
    // Every text is looked up under the "ConfigStackedWidget" context. The source strings are the
    // Chinese texts below.
    auto tr = [](const char* text) { return QCoreApplication::translate("ConfigStackedWidget", text); };
    page->setWindowTitle(tr("Form"));
    show_set_label->setText(tr("显示设置"));
    candidates_label->setText(tr("候选词个数"));
    tray_label->setText(tr("隐藏工具栏"));
    show_btn_label->setText(tr("显示按钮"));
    fan_jian_checkbox->setText(tr("简/繁体"));
    cn_en_checkbox->setText(tr("中/英文"));
    half_full_angle_checkbox->setText(tr("全/半角"));
    punctuation_checkbox->setText(tr("标点"));
    special_symbol_checkbox->setText(tr("符号大全"));
    setting_checkbox->setText(tr("设置"));
    pinyin_wubi_checkbox->setText(tr("拼音/五笔"));
    font_size_label->setText(tr("字体大小"));
    font_small_label->setText(tr("小"));
    font_middle_label->setText(tr("中"));
    font_large_label->setText(tr("大"));
    font_huge_label->setText(tr("特大"));
    // The placeholder shows only until ConfigStackedWidget sets a pixmap on this label, because
    // QLabel::setPixmap replaces the text.
    font_size_area_label->setText(tr("TextLabel"));

    shortcut_set_label->setText(tr("快捷键"));
    shortcut_label->setText(tr("快速切换"));
    candidate_2nd_3rd_label->setText(tr("二三候选"));
    radio_button_2nd_3rd_candidate_ctrl->setText(tr("左右Ctrl键"));
    radio_button_2nd_3rd_candidate_shift->setText(tr("左右Shift键"));
    radio_button_2nd_3rd_candidate_none->setText(tr("不使用快捷键"));
    pick_word_label->setText(tr("以词定字"));
    radio_button_pick_word_left_right_bracket->setText(tr("左中括号([)和右中括号(])键"));
    radio_button_pick_word_minus_equal->setText(tr("减号(-)和等号(=)键"));
    // Four ideographic spaces give an empty-looking label that still keeps the field-label width.
    pick_word_indent_label->setText(tr("　　　　"));
    radio_button_pick_word_none->setText(tr("不使用快捷键"));

    fcitx_set_label->setText(tr("设置Fcitx"));
    set_fcitx_btn->setText(tr("配置Fcitx"));

    word_set_label->setText(tr("字词选项"));
    character_frequence_label->setText(tr("字频调整"));
    phrase_frequence_label->setText(tr("词频调整"));
    output_scope_label->setText(tr("输出范围"));
    radio_button_output_scope_gbk->setText(tr("标准字符集(GBK)"));
    radio_button_output_scope_unicode->setText(tr("国际超大字符集(Unicode)"));
}
