/*
 * Builds the appearance page's widget tree in code and assigns the Ui_SkinConfigStackedWidget
 * pointer members that SkinStackedWidget uses after setupUi. setupUi lays out a scroll column
 * holding the status-bar header and its check-box grid, the candidate-window header and its grid
 * of labelled rows, then the preview scroll area and a bottom spacer. Widgets are created under
 * scrollAreaWidgetContents through FormWidgets::named, and the shared helpers give field labels a
 * common width and rows a common spacing. retranslateUi runs last and sets the texts, so every
 * label it touches must already exist.
 */
#include "skinstackedwidgetform.h"

#include "customizecombobox.h"
#include "formwidgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// Room for the field labels on the left of both sections.
constexpr int kFieldLabelWidth = 90;
// Both font combos get this width, so the two font rows line up.
constexpr int kFontComboWidth = 220;
// These stretch factors apply to the first five items of a section header; buildSectionHeader
// shows how they fall in each header variant.
const int kHeaderStretch[] = {21, 16, 1, 77, 454};

using FormWidgets::named;

// Every field label has the same minimum width, so the value column starts at the same x in both
// section grids.
QLabel* fieldLabel(QWidget* parent, const char* name)
{
    auto* label = named<QLabel>(parent, name);
    label->setProperty("type", QStringLiteral("h2"));
    label->setMinimumWidth(kFieldLabelWidth);
    return label;
}

// A 10×20 horizontal spacer that takes up spare width.
QSpacerItem* expanding()
{
    return new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Forwards to FormWidgets::row, with a default spacing of 10.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int spacing = 10)
{
    return FormWidgets::row(widgets, spacing);
}

} // namespace

void Ui_SkinConfigStackedWidget::setupUi(QWidget* page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("SkinConfigStackedWidget"));
    page->resize(536, 711);
    // Everything that follows is parented to scrollAreaWidgetContents and laid out in this column.
    auto* contents = FormWidgets::scrollColumn(page, scrollArea, scrollAreaWidgetContents);
    contents->setSpacing(20);
    contents->setContentsMargins(10, 20, 20, 20);

    // The false argument puts the spacer between the icon and the title in the status-bar header.
    label_layout = buildSectionHeader(scrollAreaWidgetContents, status_label, status_bar_set_label, "status_label",
                                      "status_bar_set_label", false);
    contents->addLayout(label_layout);
    auto* statusRows = new QGridLayout();
    // The 30-pixel left margin indents each section's rows under its header.
    statusRows->setContentsMargins(30, 0, 0, 0);
    buildStatusBarSection(scrollAreaWidgetContents, statusRows);
    contents->addLayout(statusRows);

    label_layout_2 = buildSectionHeader(scrollAreaWidgetContents, input_label, input_bar_set_label, "input_label",
                                        "input_bar_set_label", true);
    contents->addLayout(label_layout_2);
    auto* candidateRows = new QGridLayout();
    candidateRows->setContentsMargins(30, 0, 0, 0);
    candidateRows->setHorizontalSpacing(10);
    candidateRows->setVerticalSpacing(20);
    buildCandidateSection(scrollAreaWidgetContents, candidateRows);
    contents->addLayout(candidateRows);

    // The preview area must exist before it is added to previewRow.
    buildPreview(scrollAreaWidgetContents);
    auto* previewRow = new QHBoxLayout();
    previewRow->setContentsMargins(30, 0, 0, 0);
    previewRow->addWidget(preview_Area);
    contents->addLayout(previewRow);
    contents->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // This runs last because it sets the text of labels and buttons created above.
    retranslateUi(page);
}

// A section header: a small indent, an empty icon label and the title, spread
// by fixed stretch factors. The status-bar header puts a spacer between the
// icon and the title, the candidate-window header after the title.
QHBoxLayout* Ui_SkinConfigStackedWidget::buildSectionHeader(QWidget* parent, QLabel*& icon, QLabel*& title,
                                                             const char* iconName, const char* titleName,
                                                             bool titleBeforeSpacer)
{
    auto* header = new QHBoxLayout();
    header->setSpacing(0);
    header->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    icon = named<QLabel>(parent, iconName);
    header->addWidget(icon);
    title = named<QLabel>(parent, titleName);
    title->setProperty("type", QStringLiteral("h1"));
    if (titleBeforeSpacer) {
        header->addWidget(title);
        header->addItem(expanding());
    } else {
        header->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        header->addWidget(title);
    }
    header->addItem(expanding());
    if (titleBeforeSpacer)
        header->addItem(expanding());
    // The false variant has five items, so the title gets 77 and the trailing spacer 454. The true
    // variant has six: the title gets 16, the three spacers after it get 1, 77 and 454, and the
    // sixth keeps stretch 0.
    for (int i = 0; i < 5; ++i)
        header->setStretch(i, kHeaderStretch[i]);
    return header;
}

void Ui_SkinConfigStackedWidget::buildStatusBarSection(QWidget* parent, QGridLayout* rows)
{
    show_btn_label = fieldLabel(parent, "show_btn_label");
    rows->addWidget(show_btn_label, 0, 0, Qt::AlignTop);

    status_grid = new QGridLayout();
    status_grid->setHorizontalSpacing(10);
    status_grid->setVerticalSpacing(20);
    punctuation_checkbox = named<QCheckBox>(parent, "punctuation_checkbox");
    full_half_checkbox = named<QCheckBox>(parent, "full_half_checkbox");
    set_checkbox = named<QCheckBox>(parent, "set_checkbox");
    pinyin_wubi_checkbox = named<QCheckBox>(parent, "pinyin_wubi_checkbox");
    simple_tradition_checkbox = named<QCheckBox>(parent, "simple_tradition_checkbox");
    special_symbol_checkbox = named<QCheckBox>(parent, "special_symbol_checkbox");
    cn_en_checkbox = named<QCheckBox>(parent, "cn_en_checkbox");
    quan_shuang_checkbox = named<QCheckBox>(parent, "quan_shuang_checkbox");
    hide_toobar_checkbox = named<QCheckBox>(parent, "hide_toobar_checkbox");
    // The array mirrors the visual grid: null cells are skipped, and the hide box sits alone in
    // the last row.
    QCheckBox* const grid[3][4] = {
        {punctuation_checkbox, full_half_checkbox, set_checkbox, pinyin_wubi_checkbox},
        {simple_tradition_checkbox, special_symbol_checkbox, cn_en_checkbox, quan_shuang_checkbox},
        {hide_toobar_checkbox, nullptr, nullptr, nullptr},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The rows are placed at grid rows 1 to 3, so status_grid row 0 stays empty.
            if (grid[r][c])
                status_grid->addWidget(grid[r][c], r + 1, c);
        }
    }
    rows->addLayout(status_grid, 0, 1);
    // Spare width goes to the empty third column, which keeps the check boxes packed to the left.
    rows->setColumnStretch(2, 1);
}

void Ui_SkinConfigStackedWidget::buildCandidateSection(QWidget* parent, QGridLayout* rows)
{
    show_style_label = fieldLabel(parent, "show_style_label");
    horizon_radiobtn = named<QRadioButton>(parent, "horizon_radiobtn");
    vertical_radiobtn = named<QRadioButton>(parent, "vertical_radiobtn");
    rows->addWidget(show_style_label, 0, 0);
    // The two radios sit 30 pixels apart, wider than the default row spacing of 10.
    rows->addLayout(row({horizon_radiobtn, vertical_radiobtn}, 30), 0, 1);

    label_3 = fieldLabel(parent, "label_3");
    candidates_combo = named<CustomizeCombobox>(parent, "candidates_combo");
    rows->addWidget(label_3, 1, 0);
    rows->addLayout(row({candidates_combo}), 1, 1);

    expand_checkbox = named<QCheckBox>(parent, "expand_checkbox");
    expand_candidates_combo = named<CustomizeCombobox>(parent, "expand_candidates_combo");
    always_expand_checkbox = named<QCheckBox>(parent, "always_expand_checkbox");
    // The expansion row has no label in column 0 and sits under the candidate-count row.
    rows->addLayout(row({expand_checkbox, expand_candidates_combo, always_expand_checkbox}), 2, 1);

    skin_font_style_label = fieldLabel(parent, "skin_font_style_label");
    label_4 = named<QLabel>(parent, "label_4");
    label_4->setProperty("type", QStringLiteral("h2"));
    chinese_font_combo = named<CustomizeCombobox>(parent, "chinese_font_combo");
    chinese_font_combo->setFixedWidth(kFontComboWidth);
    rows->addWidget(skin_font_style_label, 3, 0);
    rows->addLayout(row({label_4, chinese_font_combo}), 3, 1);

    label_5 = named<QLabel>(parent, "label_5");
    label_5->setProperty("type", QStringLiteral("h2"));
    english_font_combo = named<CustomizeCombobox>(parent, "english_font_combo");
    english_font_combo->setFixedWidth(kFontComboWidth);
    // The English font row also leaves column 0 empty, so it reads as the second line under the
    // font label.
    rows->addLayout(row({label_5, english_font_combo}), 4, 1);

    label_7 = fieldLabel(parent, "label_7");
    color_list_combo = named<CustomizeCombobox>(parent, "color_list_combo");
    color_list_combo->setFixedWidth(150);
    select_color_btn = named<QPushButton>(parent, "select_color_btn");
    // The 28×28 button holds the 18×18 swatch icon that SkinStackedWidget paints.
    select_color_btn->setFixedSize(28, 28);
    rows->addWidget(label_7, 5, 0);
    rows->addLayout(row({color_list_combo, select_color_btn}), 5, 1);

    label_6 = fieldLabel(parent, "label_6");
    font_size_combo = named<CustomizeCombobox>(parent, "font_size_combo");
    rows->addWidget(label_6, 6, 0);
    rows->addLayout(row({font_size_combo}), 6, 1);
    // Column 1 takes the spare width, so the rows stay left-aligned.
    rows->setColumnStretch(1, 1);
}

void Ui_SkinConfigStackedWidget::buildPreview(QWidget* parent)
{
    preview_Area = named<QScrollArea>(parent, "preview_Area");
    preview_Area->setMinimumHeight(200);
    preview_Area->setWidgetResizable(true);
    preview_Area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The widget is created without a parent and handed to the scroll area, which takes ownership
    // of it; InitPreview later gives it a layout.
    preview_widght = named<QWidget>(nullptr, "preview_widght");
    preview_Area->setWidget(preview_widght);
}

void Ui_SkinConfigStackedWidget::retranslateUi(QWidget* page)
{
    // Texts are looked up under the "SkinConfigStackedWidget" context. status_label and
    // input_label get no text and stay empty.
    auto tr = [](const char* text) { return QCoreApplication::translate("SkinConfigStackedWidget", text); };
    page->setWindowTitle(tr("Form"));
    status_bar_set_label->setText(tr("状态栏设置"));
    show_btn_label->setText(tr("显示按钮"));
    punctuation_checkbox->setText(tr("标点"));
    full_half_checkbox->setText(tr("全/半角"));
    set_checkbox->setText(tr("设置"));
    pinyin_wubi_checkbox->setText(tr("拼音/五笔"));
    simple_tradition_checkbox->setText(tr("简/繁体"));
    special_symbol_checkbox->setText(tr("符号大全"));
    cn_en_checkbox->setText(tr("中/英文"));
    quan_shuang_checkbox->setText(tr("全/双拼"));
    hide_toobar_checkbox->setText(tr("隐藏状态栏"));
    input_bar_set_label->setText(tr("输入栏设置"));
    show_style_label->setText(tr("显示样式"));
    horizon_radiobtn->setText(tr("横排"));
    vertical_radiobtn->setText(tr("竖排"));
    label_3->setText(tr("候选词个数"));
    expand_checkbox->setText(tr("允许Tab扩展"));
    always_expand_checkbox->setText(tr("保持扩展"));
    skin_font_style_label->setText(tr("字体样式"));
    label_4->setText(tr("中文字体"));
    label_5->setText(tr("英文字体"));
    label_7->setText(tr("更换颜色"));
    label_6->setText(tr("字体大小"));
}
