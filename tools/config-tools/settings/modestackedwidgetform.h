/*
 * Holds a pointer to each widget of the older input-mode page, grouped by the container it sits
 * in. All are null until setupUi fills them. The widgets then belong to the page's Qt parent tree;
 * this class deletes none of them.
 */
#pragma once

class CustomizeCombobox;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

// The widgets of the older input-mode page: the pinyin options with their
// "设置>>" buttons, plus a wubi section and an input-mode row that stay hidden.
class Ui_ModeStackedWidget {
public:
    QLabel* smart_option_image_label = nullptr;
    QLabel* smart_items_label = nullptr;
    QFrame* line_2 = nullptr;

    // Container of the input-mode label and combo box; the page hides it right after setup.
    QWidget* pinyin_mode_widght = nullptr;
    QLabel* inputmode_label = nullptr;
    CustomizeCombobox* inputmodeCombox = nullptr;

    QWidget* mode_widght = nullptr;
    QRadioButton* quanpin_radioBtn = nullptr;
    QRadioButton* shuangpin_radioBtn = nullptr;
    QPushButton* sp_set_btn = nullptr;

    QFrame* pinyin_frame = nullptr;
    QCheckBox* umode_checkbox = nullptr;
    // Help buttons whose tooltips the page shows at once on click.
    QPushButton* umodeTooltipBtn = nullptr;
    QCheckBox* imodecheckbox = nullptr;
    QPushButton* imodeTooltipBtn = nullptr;
    QCheckBox* smart_phrase_checkbox = nullptr;
    QCheckBox* word_associate_checkbox = nullptr;
    QPushButton* word_associate_set_btn = nullptr;
    QCheckBox* smart_errorcorrect_checkbox = nullptr;
    QPushButton* smart_pinyincorrect_btn = nullptr;
    QCheckBox* auto_pinyinblur_checkbox = nullptr;
    QPushButton* fuzzy_set_btn = nullptr;
    QCheckBox* selftdefined_phrase_checkbox = nullptr;
    QPushButton* selfdefined_phrase_set_btn = nullptr;

    // Holds the two wubi options; it is shown only when InputModeSwitchSlot receives 1.
    QFrame* wubi_frame = nullptr;
    QCheckBox* four_part_input_checkbox = nullptr;
    QCheckBox* five_input_choose_first_checkbox = nullptr;

    void setupUi(QWidget* page);
};
