/*
 * Builds the older input-mode page in code, filling the Ui_ModeStackedWidget pointers that
 * ModeStackedWidget then styles and wires. setupUi stacks five parts in one column: a header with
 * icon, title and rule, the input-mode row, the full/shuangpin row, the pinyin options frame and
 * the wubi frame. A final stretch keeps them at the top. Each widget gets an object name and is
 * parented to the page or one of its containers, so Qt deletes it with the page.
 */
#include "modestackedwidgetform.h"

#include "customizecombobox.h"
#include "formwidgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using FormWidgets::named;

// Option rows use 10 px between widgets, narrower than the FormWidgets default of 20.
constexpr int kOptionSpacing = 10;

// Shadows FormWidgets::row within this file, so rows built here get 10 px unless a spacing is
// passed.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int spacing = kOptionSpacing)
{
    return FormWidgets::row(widgets, spacing);
}

template <typename W>
W* withText(QWidget* parent, const char* name, const char* text)
{
    auto* widget = named<W>(parent, name);
    // Texts are read as UTF-8, which keeps the Chinese literals intact.
    widget->setText(QString::fromUtf8(text));
    return widget;
}

QPushButton* helpButton(QWidget* parent, const char* name)
{
    auto* button = named<QPushButton>(parent, name);
    // Same fixed 20×20 size as the header icon.
    button->setFixedSize(20, 20);
    return button;
}

} // namespace

void Ui_ModeStackedWidget::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("ModeStackedWidget"));
    // Only a starting size; after that the layout governs.
    page->resize(685, 584);
    auto* layout = new QVBoxLayout(page);

    smart_option_image_label = named<QLabel>(page, "smart_option_image_label");
    smart_option_image_label->setFixedSize(20, 20);
    smart_items_label = withText<QLabel>(page, "smart_items_label", "拼音配置");
    line_2 = named<QFrame>(page, "line_2");
    line_2->setFrameShape(QFrame::HLine);
    line_2->setFrameShadow(QFrame::Sunken);
    line_2->setMinimumWidth(400);
    // The rule gets stretch factor 1, so it takes whatever width the icon and title leave.
    auto* header = new QHBoxLayout();
    header->addWidget(smart_option_image_label);
    header->addWidget(smart_items_label);
    header->addWidget(line_2, 1);
    layout->addLayout(header);

    pinyin_mode_widght = named<QWidget>(page, "pinyin_mode_widght");
    inputmode_label = withText<QLabel>(pinyin_mode_widght, "inputmode_label", "输入模式");
    inputmodeCombox = named<CustomizeCombobox>(pinyin_mode_widght, "inputmodeCombox");
    auto* inputRow = row({inputmode_label, inputmodeCombox});
    // No margins, so the row lines up with the header.
    inputRow->setContentsMargins(0, 0, 0, 0);
    pinyin_mode_widght->setLayout(inputRow);
    layout->addWidget(pinyin_mode_widght);

    mode_widght = named<QWidget>(page, "mode_widght");
    mode_widght->setMinimumHeight(35);
    quanpin_radioBtn = withText<QRadioButton>(mode_widght, "quanpin_radioBtn", "全拼");
    shuangpin_radioBtn = withText<QRadioButton>(mode_widght, "shuangpin_radioBtn", "双拼");
    sp_set_btn = withText<QPushButton>(mode_widght, "sp_set_btn", "双拼设置");
    sp_set_btn->setMinimumWidth(100);
    // Passes 20 explicitly, wider than this file's 10 px default.
    auto* modeRow = row({quanpin_radioBtn, shuangpin_radioBtn, sp_set_btn}, 20);
    // A 30 px left margin indents the modes under the header; both frames below use the same
    // indent.
    modeRow->setContentsMargins(30, 0, 0, 0);
    mode_widght->setLayout(modeRow);
    layout->addWidget(mode_widght);

    pinyin_frame = named<QFrame>(page, "pinyin_frame");
    umode_checkbox = withText<QCheckBox>(pinyin_frame, "umode_checkbox", "u模式");
    umodeTooltipBtn = helpButton(pinyin_frame, "umodeTooltipBtn");
    imodecheckbox = withText<QCheckBox>(pinyin_frame, "imodecheckbox", "i模式");
    imodeTooltipBtn = helpButton(pinyin_frame, "imodeTooltipBtn");
    smart_phrase_checkbox = withText<QCheckBox>(pinyin_frame, "smart_phrase_checkbox", "智能组词");
    word_associate_checkbox = withText<QCheckBox>(pinyin_frame, "word_associate_checkbox", "词语联想");
    word_associate_set_btn = withText<QPushButton>(pinyin_frame, "word_associate_set_btn", "设置>>");
    smart_errorcorrect_checkbox = withText<QCheckBox>(pinyin_frame, "smart_errorcorrect_checkbox", "智能纠错");
    smart_pinyincorrect_btn = withText<QPushButton>(pinyin_frame, "smart_pinyincorrect_btn", "设置>>");
    auto_pinyinblur_checkbox = withText<QCheckBox>(pinyin_frame, "auto_pinyinblur_checkbox", "自动拼音模糊");
    fuzzy_set_btn = withText<QPushButton>(pinyin_frame, "fuzzy_set_btn", "设置>>");
    selftdefined_phrase_checkbox = withText<QCheckBox>(pinyin_frame, "selftdefined_phrase_checkbox", "自定义短语");
    selfdefined_phrase_set_btn = withText<QPushButton>(pinyin_frame, "selfdefined_phrase_set_btn", "设置>>");
    // Each switch with a "设置>>" button shares a row with it; the page enables the button together
    // with the box.
    auto* pinyinLayout = new QVBoxLayout(pinyin_frame);
    pinyinLayout->setContentsMargins(30, 0, 0, 0);
    pinyinLayout->addLayout(row({umode_checkbox, umodeTooltipBtn}));
    pinyinLayout->addLayout(row({imodecheckbox, imodeTooltipBtn}));
    pinyinLayout->addLayout(row({smart_phrase_checkbox}));
    pinyinLayout->addLayout(row({word_associate_checkbox, word_associate_set_btn}));
    pinyinLayout->addLayout(row({smart_errorcorrect_checkbox, smart_pinyincorrect_btn}));
    pinyinLayout->addLayout(row({auto_pinyinblur_checkbox, fuzzy_set_btn}));
    pinyinLayout->addLayout(row({selftdefined_phrase_checkbox, selfdefined_phrase_set_btn}));
    layout->addWidget(pinyin_frame);

    // Built and laid out here, but the page hides it at start through InputModeSwitchSlot(0).
    wubi_frame = named<QFrame>(page, "wubi_frame");
    four_part_input_checkbox = withText<QCheckBox>(wubi_frame, "four_part_input_checkbox", "四码唯一时自动上屏");
    five_input_choose_first_checkbox =
        withText<QCheckBox>(wubi_frame, "five_input_choose_first_checkbox", "第五码将首选上屏");
    auto* wubiLayout = new QVBoxLayout(wubi_frame);
    wubiLayout->setContentsMargins(30, 0, 0, 0);
    wubiLayout->addWidget(four_part_input_checkbox);
    wubiLayout->addWidget(five_input_choose_first_checkbox);
    layout->addWidget(wubi_frame);

    // The stretch takes extra height so the sections stay at the top of a tall page.
    layout->addStretch(1);
}
