/*
 * Holds pointers to every widget of the appearance page, each null until setupUi fills it. The
 * page has a scroll area with its contents, then a status-bar section of nine checkboxes under a
 * header row. It continues with a candidate-window section holding layout radio buttons,
 * candidate-count and expand lists, font, colour and size choices, and ends with a preview scroll
 * area and its inner widget. The private builders take a parent and, for the two settings
 * sections, a grid to add rows to. Callers reach the widgets through the public fields once
 * setupUi has run.
 */
#pragma once

class CustomizeCombobox;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QWidget;

// The widgets of the appearance page: the status-bar section, the
// candidate-window section with fonts, size and colours, and the preview
// area. Object names are part of the look (the style sheet and the tests
// find widgets by them).
class Ui_SkinConfigStackedWidget {
public:
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;

    QHBoxLayout* label_layout = nullptr;
    QLabel* status_label = nullptr;
    QLabel* status_bar_set_label = nullptr;
    QLabel* show_btn_label = nullptr;
    QGridLayout* status_grid = nullptr;
    QCheckBox* punctuation_checkbox = nullptr;
    QCheckBox* full_half_checkbox = nullptr;
    QCheckBox* set_checkbox = nullptr;
    QCheckBox* pinyin_wubi_checkbox = nullptr;
    QCheckBox* simple_tradition_checkbox = nullptr;
    QCheckBox* special_symbol_checkbox = nullptr;
    QCheckBox* cn_en_checkbox = nullptr;
    QCheckBox* quan_shuang_checkbox = nullptr;
    QCheckBox* hide_toobar_checkbox = nullptr;

    QHBoxLayout* label_layout_2 = nullptr;
    QLabel* input_label = nullptr;
    QLabel* input_bar_set_label = nullptr;
    QLabel* show_style_label = nullptr;
    QRadioButton* horizon_radiobtn = nullptr;
    QRadioButton* vertical_radiobtn = nullptr;
    QLabel* label_3 = nullptr;
    CustomizeCombobox* candidates_combo = nullptr;
    QCheckBox* expand_checkbox = nullptr;
    CustomizeCombobox* expand_candidates_combo = nullptr;
    QCheckBox* always_expand_checkbox = nullptr;
    QLabel* skin_font_style_label = nullptr;
    QLabel* label_4 = nullptr;
    CustomizeCombobox* chinese_font_combo = nullptr;
    QLabel* label_5 = nullptr;
    CustomizeCombobox* english_font_combo = nullptr;
    QLabel* label_7 = nullptr;
    CustomizeCombobox* color_list_combo = nullptr;
    QPushButton* select_color_btn = nullptr;
    QLabel* label_6 = nullptr;
    CustomizeCombobox* font_size_combo = nullptr;
    QScrollArea* preview_Area = nullptr;
    QWidget* preview_widght = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

private:
    // Hands the new icon and title labels back through the two reference parameters, so the
    // section's fields are set by the same call that returns the header's layout.
    QHBoxLayout* buildSectionHeader(QWidget* parent, QLabel*& icon, QLabel*& title, const char* iconName,
                                    const char* titleName, bool titleBeforeSpacer);
    void buildStatusBarSection(QWidget* parent, QGridLayout* rows);
    void buildCandidateSection(QWidget* parent, QGridLayout* rows);
    void buildPreview(QWidget* parent);
};
