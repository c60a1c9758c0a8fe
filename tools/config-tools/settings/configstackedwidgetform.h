/*
 * Holds a pointer to every widget of the older display and shortcut page, grouped by section. Each
 * pointer is null until setupUi creates the widget under its Qt parent, and retranslateUi needs
 * all of them to be set. The widgets belong to their parents, not to this object, so deleting it
 * leaves them in place.
 */
#pragma once

class CustomizeCombobox;
class CustomizeSlider;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The widgets of the older display and shortcut page: display settings with
// the tool-bar buttons and the font size, the quick-switch shortcut, fcitx's
// configuration and the character and phrase options, in one scrolling column.
class Ui_ConfigStackedWidget {
public:
    // The scroll area and its contents widget are created by setupUi first, and every section is
    // parented to the contents widget.
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;

    // 显示设置
    QLabel* show_image_label = nullptr;
    QLabel* show_set_label = nullptr;
    QLabel* candidates_label = nullptr;
    CustomizeCombobox* candidates_combo = nullptr;
    // This widget holds only the tray label and switch, in a zero-margin row.
    QWidget* tray_switch_widget = nullptr;
    QLabel* tray_label = nullptr;
    // A check box styled as a switch by ConfigStackedWidget; checked means the tray is shown.
    QCheckBox* toolbarSwitchSlider = nullptr;
    QLabel* show_btn_label = nullptr;
    QCheckBox* fan_jian_checkbox = nullptr;
    QCheckBox* cn_en_checkbox = nullptr;
    QCheckBox* half_full_angle_checkbox = nullptr;
    QCheckBox* punctuation_checkbox = nullptr;
    QCheckBox* special_symbol_checkbox = nullptr;
    QCheckBox* setting_checkbox = nullptr;
    QCheckBox* pinyin_wubi_checkbox = nullptr;
    // This widget holds the size label, the slider with the four size names, and the sample area
    // below them.
    QWidget* font_size_widget = nullptr;
    QLabel* font_size_label = nullptr;
    CustomizeSlider* font_size_slider = nullptr;
    QLabel* font_small_label = nullptr;
    QLabel* font_middle_label = nullptr;
    QLabel* font_large_label = nullptr;
    QLabel* font_huge_label = nullptr;
    QWidget* font_size_area = nullptr;
    // The sample picture is drawn on this label, replacing its placeholder text.
    QLabel* font_size_area_label = nullptr;

    // 快捷键
    QLabel* shortcut_image_label = nullptr;
    QLabel* shortcut_set_label = nullptr;
    QWidget* shortcut_widget = nullptr;
    QLabel* shortcut_label = nullptr;
    CustomizeCombobox* shortcut_combo = nullptr;
    QLabel* candidate_2nd_3rd_label = nullptr;
    QRadioButton* radio_button_2nd_3rd_candidate_ctrl = nullptr;
    QRadioButton* radio_button_2nd_3rd_candidate_shift = nullptr;
    QRadioButton* radio_button_2nd_3rd_candidate_none = nullptr;
    QLabel* pick_word_label = nullptr;
    QRadioButton* radio_button_pick_word_left_right_bracket = nullptr;
    QRadioButton* radio_button_pick_word_minus_equal = nullptr;
    // Its text is only ideographic spaces, so radio_button_pick_word_none lines up under the other
    // pick-word choices.
    QLabel* pick_word_indent_label = nullptr;
    QRadioButton* radio_button_pick_word_none = nullptr;

    // 设置Fcitx
    QLabel* fcitx_image_label = nullptr;
    QLabel* fcitx_set_label = nullptr;
    QWidget* fcitx_widget = nullptr;
    QPushButton* set_fcitx_btn = nullptr;

    // 字词选项
    QLabel* word_image_label = nullptr;
    QLabel* word_set_label = nullptr;
    QLabel* character_frequence_label = nullptr;
    CustomizeCombobox* character_frequence_combo = nullptr;
    QLabel* phrase_frequence_label = nullptr;
    CustomizeCombobox* phrase_frequence_combo = nullptr;
    QLabel* output_scope_label = nullptr;
    QRadioButton* radio_button_output_scope_gbk = nullptr;
    QRadioButton* radio_button_output_scope_unicode = nullptr;

    // Builds every member in section order, then sets all texts; each pointer stays null until
    // this runs.
    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

private:
    // Each builder adds its section to column in turn; buildDisplaySection calls buildFontSize.
    void buildDisplaySection(QWidget* parent, QVBoxLayout* column);
    void buildFontSize(QWidget* parent);
    void buildShortcutSection(QWidget* parent, QVBoxLayout* column);
    void buildFcitxSection(QWidget* parent, QVBoxLayout* column);
    void buildWordSection(QWidget* parent, QVBoxLayout* column);
};
