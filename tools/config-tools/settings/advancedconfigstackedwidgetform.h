/*
 * Declares the holder of the advanced page's widgets: public pointers that start null and are
 * filled only by setupUi, which creates every widget and layout through the private build
 * functions and ends by calling retranslateUi. The class declares no destructor, so its pointers
 * own nothing and destroying it frees no widget. Callers must run setupUi before reading any
 * pointer or calling retranslateUi, since both rely on the pointers being set.
 */
#pragma once

// Forward declarations are enough here because the header holds only pointers. The form source
// includes the full headers.
class CustomizeCombobox;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The widgets of the advanced settings page: key settings, other options,
// the experience plan and the server domain, in one scrolling column, and a
// few rows at the bottom the page keeps hidden. Object names are part of the
// look (the style sheet and the tests find widgets by them).
class Ui_AdvancedConfigStackedWidget {
public:
    // Filled in setupUi together with scrollAreaWidgetContents, which then parents every section
    // widget.
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;

    // 按键设置
    QHBoxLayout* label_layout = nullptr;
    // The header's icon label. retranslateUi gives it no text.
    QLabel* key_label = nullptr;
    QLabel* key_set_head_label = nullptr;
    QLabel* ChEnSwitch_label = nullptr;
    QRadioButton* CnEn_Shift_RadioBtn = nullptr;
    QRadioButton* CnEn_Ctrl_RadioBtn = nullptr;
    QRadioButton* CnEn_Unused = nullptr;
    QLabel* CandiatesPageKeyLabel = nullptr;
    QCheckBox* PageTurn_dot_checkbox = nullptr;
    QCheckBox* PageTurn_minusandplus_checkbox = nullptr;
    QCheckBox* PageTurn_upanddown_checkbox = nullptr;
    QCheckBox* PageTurn_bracket_left_and_right_checkbox = nullptr;
    QLabel* second_third_candidates_label = nullptr;
    QPushButton* candidates_2nd_3nd_tip = nullptr;
    QRadioButton* Candidates_ctrl_raidoBtn = nullptr;
    QRadioButton* Candidates_Shift_radiobtn = nullptr;
    QRadioButton* Candidates_None = nullptr;
    QLabel* charactersetLabel = nullptr;
    QRadioButton* gbk_set_radiobtn = nullptr;
    QRadioButton* unicode_set_radiobtn = nullptr;
    QLabel* charactersetLabel_2 = nullptr;
    CustomizeCombobox* shortcut_combo = nullptr;
    QLabel* shortcut_label = nullptr;
    // Holds the seven-row shortcut grid. Its check boxes, labels and combos are children of this
    // widget.
    QWidget* shortcut_widget_2 = nullptr;
    QCheckBox* quan_shuang_checkbox = nullptr;
    // The "ctrl+shift+" prefix labels are not numbered in row order: plain `label` belongs to the
    // English-input row, label_5 to the soft-keyboard row, and label_6 and label_7 to the
    // wubi-pinyin and OCR rows.
    QLabel* label_2 = nullptr;
    CustomizeCombobox* quan_shuang_combo = nullptr;
    QCheckBox* simple_traditoal_switch_checkbox = nullptr;
    QLabel* label_3 = nullptr;
    CustomizeCombobox* simple_traditional_switch_combo = nullptr;
    QCheckBox* statusbar_switch_checkbox = nullptr;
    QLabel* label_4 = nullptr;
    CustomizeCombobox* statusbar_switch_combo = nullptr;
    QCheckBox* cnEn_switch_checkbox = nullptr;
    QLabel* label = nullptr;
    CustomizeCombobox* cnen_switch_combo = nullptr;
    QCheckBox* pinyin_wubi_checkbox = nullptr;
    QLabel* label_6 = nullptr;
    CustomizeCombobox* pinyin_wubi_combo = nullptr;
    QCheckBox* ocr_checkbox = nullptr;
    QLabel* label_7 = nullptr;
    CustomizeCombobox* ocr_combo = nullptr;
    QCheckBox* soft_panel_switch_checkbox = nullptr;
    QLabel* label_5 = nullptr;
    CustomizeCombobox* soft_panel_switch_combo = nullptr;
    QLabel* charactersetLabel_3 = nullptr;
    QPushButton* set_fcitx_btn = nullptr;
    QLabel* charactersetLabel_4 = nullptr;
    // Like the shortcut combos, the two frequency combos get no items from the form; they start
    // empty.
    CustomizeCombobox* character_frequence_combo = nullptr;
    QLabel* charactersetLabel_5 = nullptr;
    CustomizeCombobox* phrase_frequence_combo = nullptr;

    // 其它选项
    QHBoxLayout* label_layout_2 = nullptr;
    QLabel* other_label = nullptr;
    QLabel* other_set_head_label = nullptr;
    QLabel* CiToCharacterLabel = nullptr;
    QPushButton* ci_to_zi_tip = nullptr;
    // charactersetLabel_6 through _12 receive no text and serve only as fixed-width indents.
    QLabel* charactersetLabel_6 = nullptr;
    QCheckBox* symboleChangeAfterNumCheckBox = nullptr;
    QCheckBox* notePadToGetCandiatesCheckBox = nullptr;
    QLabel* charactersetLabel_7 = nullptr;
    QCheckBox* post_after_switch = nullptr;
    QCheckBox* checkBoxUseEnglishInput = nullptr;
    QLabel* charactersetLabel_10 = nullptr;
    QCheckBox* Auto_compeleted_punctuation_checkbox = nullptr;

    // 体验计划
    QHBoxLayout* layout_join_the_plan_option_label = nullptr;
    QLabel* exp_logo_label = nullptr;
    QLabel* experience_program_label = nullptr;
    QLabel* charactersetLabel_8 = nullptr;
    QCheckBox* join_the_plan_checkbox = nullptr;
    QPushButton* read_plan_btn = nullptr;

    // 域名设置
    QHBoxLayout* layout_domin_option_label = nullptr;
    QLabel* label_domain_option_icon = nullptr;
    QLabel* label_domain_option = nullptr;
    QLabel* charactersetLabel_9 = nullptr;
    QLabel* label_domain_address = nullptr;
    // Built with a minimum width of 260 and no input restriction.
    QLineEdit* line_edit_domain = nullptr;
    QLabel* charactersetLabel_12 = nullptr;
    QLabel* label_domain_address_hint = nullptr;

    // Rows the page never shows.
    QCheckBox* checkBoxUsingEnglishPunctuationInChineseMode = nullptr;
    QCheckBox* UseHZToneCheckBox = nullptr;
    QPushButton* pushButton_3 = nullptr;
    QCheckBox* checkBoxUsingHistoryShortcut = nullptr;
    QRadioButton* citozi_bracket_radioBtn = nullptr;
    QRadioButton* citozi_unused_radiobtn = nullptr;

    // Builds everything on `page`, sets its object name if it has none, and fills every pointer.
    // It has to run once before any other use.
    void setupUi(QWidget* page);
    // Only sets texts and the window title, so running it again just rewrites them.
    void retranslateUi(QWidget* page);

private:
    // Called by setupUi in this order. buildShortcutRows is called from buildKeySection before its
    // row is added.
    void buildKeySection(QWidget* parent, QVBoxLayout* column);
    void buildShortcutRows(QWidget* parent);
    void buildOtherSection(QWidget* parent, QVBoxLayout* column);
    void buildPlanSection(QWidget* parent, QVBoxLayout* column);
    void buildDomainSection(QWidget* parent, QVBoxLayout* column);
    void buildHiddenRows(QWidget* parent, QVBoxLayout* column);
};
