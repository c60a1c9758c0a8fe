/*
 * Builds the appearance settings page on the generated form, fills its combo boxes, groups the
 * status-bar check boxes and the orientation radios, and writes each control change to the object
 * returned by Config::Instance() as it happens. The constructor runs setupUi, then InitWidget,
 * then LoadConfigInfo; the slots are connected only at the end of LoadConfigInfo, so building and
 * loading record nothing. ResetConfigInfo runs with the slots still attached, so every control
 * whose state it changes records the value again. The colour combo carries each colour's store key
 * as item data; the swatch button and the picker both read and write the colour map through that
 * key.
 */
#include "skinstackedwidget.h"

#include "config.h"
#include "customizecombobox.h"
#include "skinstackedwidgetform.h"
#include "stylepreviewwidght.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These are the two radios' group ids; SlotCandidatesDirectChanged treats only kVertical as
// vertical.
enum Orientation { kHorizontal = 0, kVertical = 1 };

// Status-bar bits of "toolbar_config".
enum ToolbarBit {
    // Each value is one bit. It serves both as the button-group id of its check box and as the
    // mask tested against GetToolBarConfig. kSettings is kept out of the group and is handled by
    // ShowToolbarBits.
    kSimpleTradition = 1,
    kChineseEnglish = 2,
    kFullHalf = 4,
    kPunctuation = 8,
    kSymbols = 16,
    kSettings = 64,
    kPinyinWubi = 128,
    kQuanShuang = 256,
};

// text is the UTF-8 label shown in the combo, and key is the colour-map key stored as that item's
// data.
struct ColourEntry {
    const char* text;
    const char* key;
};

// The array order is the combo order. Index 0 must stay "compose_string_color", because
// LoadConfigInfo paints that key into the swatch while it selects index 0.
const ColourEntry kColourEntries[] = {
    {"拼音串颜色", "compose_string_color"},
    {"选中候选词颜色", "candidate_selected_color"},
    {"非选中候选词颜色", "candidate_string_color"},
    {"光标颜色", "compose_caret_color"},
    {"背景颜色", "main_background_color"},
    {"选中词背景颜色", "cell_background_color"},
    {"选中行背景颜色", "line_background_color"},
    {"分割线及边框颜色", "main_line_color"},
};

// InitFontLists removes these families from the English list.
const char* const kHiddenEnglishFamilies[] = {"Webdings", "Wingdings", "Wingdings 2", "Wingdings 3"};
// These are the fixed size choices. LoadConfigInfo appends a stored size that is not in this list.
const char* const kFontSizes[] = {"14", "16", "18", "20", "24", "28", "32", "36", "42", "48"};
// OnFontSizeComboFocusOUt puts this text back when the size field is left empty.
const char kDefaultFontSize[] = "16";
// This is the text of the last item built in InitWidget ("%1行" with 4); ResetConfigInfo selects it
// by this text.
const char kAllExpandLines[] = "4行";

const char kColourButtonStyle[] =
    "QPushButton{background-color:#FFFFFF;border:1px solid #CCCCCC;outline:none;}"
    "QPushButton:hover{background-color:#4d9cf8;}";
const char kPreviewAreaStyle[] = "QScrollArea{border:1px solid #CCCCCC;}";
const char kColourDialogStyle[] = "QDialog{background-color:#FFFFFF;}QColorShowLabel{border:1px solid #666666;}";
const char normalBtnStyle[] =
    "/*普通按钮的样式*/QPushButton{width:80px;height:30px;font-size:14px;font-family:Microsoft YaHei;"
    "border:1px solid rgb(77,156,248);border-radius:2px;color:#4D9CF8;background:rgb(255,255,255);"
    "padding-bottom : 2px;outline:none;}"
    "QPushButton:hover{width:80px;height:30px;background:#4D9CF8;border-radius:2px;color:white;}"
    "QPushButton:checked{width:80px;height:30px;background:#4D9CF8;border-radius:2px;color:white;}"
    "QPushButton:pressed{width:80px;height:30px;background:#2D7BD5;border-radius:2px;}"
    "QPushButton:!enabled{color:rgb(128,128,128);background:rgb(191,191,191);border:2px solid rgb(191,191,191);}";

// Builds one item per family, with the family name also as its tooltip. The model is parented to
// the given object, so it is freed with it.
QStandardItemModel* familyModel(const QStringList& families, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    for (const QString& family : families) {
        auto* item = new QStandardItem(family);
        item->setToolTip(family);
        model->appendRow(item);
    }
    return model;
}

// stateChanged passes an int, and a partially checked state counts as unchecked here.
bool isChecked(int state)
{
    return state == Qt::Checked;
}

} // namespace

// setupUi must come first because InitWidget and LoadConfigInfo use the ui widgets; LoadConfigInfo
// comes last because it makes the connections.
SkinStackedWidget::SkinStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_SkinConfigStackedWidget)
{
    ui->setupUi(this);
    InitWidget();
    LoadConfigInfo();
}

SkinStackedWidget::~SkinStackedWidget() = default;

// ---------------------------------------------------------------- construction

void SkinStackedWidget::InitWidget()
{
    for (QWidget* label : {ui->status_bar_set_label, ui->input_bar_set_label})
        label->setProperty("type", QStringLiteral("h1"));
    for (QWidget* label : {ui->show_btn_label, ui->show_style_label, ui->skin_font_style_label, ui->label_3,
                           ui->label_4, ui->label_5, ui->label_6, ui->label_7})
        label->setProperty("type", QStringLiteral("h2"));
    setProperty("type", QStringLiteral("stackedwidget"));
    ui->scrollArea->setBackgroundRole(QPalette::Light);

    // The item texts "3" to "9" are the counts themselves. OnCandidatesChangedSlot parses them
    // back, and the load and reset paths search for them by number.
    for (int count = 3; count <= 9; ++count)
        ui->candidates_combo->addItem(QString::number(count));
    // The items read "2行" to "4行" and carry the line count as data, but the slots parse the text,
    // not the data.
    for (int lines = 2; lines <= 4; ++lines)
        ui->expand_candidates_combo->addItem(QStringLiteral("%1行").arg(lines), lines);

    m_orientationGroup = new QButtonGroup(this);
    m_orientationGroup->addButton(ui->horizon_radiobtn, kHorizontal);
    m_orientationGroup->addButton(ui->vertical_radiobtn, kVertical);
    m_toolbarGroup = new QButtonGroup(this);
    m_toolbarGroup->addButton(ui->simple_tradition_checkbox, kSimpleTradition);
    m_toolbarGroup->addButton(ui->cn_en_checkbox, kChineseEnglish);
    m_toolbarGroup->addButton(ui->full_half_checkbox, kFullHalf);
    m_toolbarGroup->addButton(ui->punctuation_checkbox, kPunctuation);
    m_toolbarGroup->addButton(ui->special_symbol_checkbox, kSymbols);
    m_toolbarGroup->addButton(ui->pinyin_wubi_checkbox, kPinyinWubi);
    m_toolbarGroup->addButton(ui->quan_shuang_checkbox, kQuanShuang);
    // A QButtonGroup is exclusive by default, which would make these boxes behave like radios;
    // turning that off lets each bit toggle on its own.
    m_toolbarGroup->setExclusive(false);

    InitFontLists();
    for (const char* size : kFontSizes)
        ui->font_size_combo->addItem(QLatin1String(size));

    // The settings button cannot be taken off the status bar.
    ui->set_checkbox->setChecked(true);
    // set_checkbox is outside m_toolbarGroup, so no slot records it. Only ShowToolbarBits during a
    // reset can change its checked state.
    ui->set_checkbox->setEnabled(false);
    resetColors();
    ui->select_color_btn->setStyleSheet(QLatin1String(kColourButtonStyle));

    // Installing the filter here makes eventFilter drop wheel events over these six combos, so
    // scrolling the page cannot change their values.
    for (QComboBox* combo : {ui->candidates_combo, ui->expand_candidates_combo, ui->font_size_combo,
                             ui->chinese_font_combo, ui->color_list_combo, ui->english_font_combo}) {
        combo->setMaxVisibleItems(6);
        combo->setAutoFillBackground(true);
        combo->installEventFilter(this);
    }

    InitPreview();
    ui->preview_Area->setStyleSheet(QLatin1String(kPreviewAreaStyle));
    // The pattern allows 1 to 99: "7" and "42" pass, "0" and "100" do not. While the field is
    // emptied during editing, SlotFontSizeChanged records 0 until the focus-out handler restores
    // 16.
    ui->font_size_combo->setEditable(true);
    ui->font_size_combo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]{0,1}")), this));
}

// removeAll drops every occurrence of each hidden family before the model is built.
void SkinStackedWidget::InitFontLists()
{
    m_chineseFontModel = familyModel(GetChineseFontList(), this);
    ui->chinese_font_combo->setModel(m_chineseFontModel);

    QStringList english = GetEnglishFontList();
    for (const char* hidden : kHiddenEnglishFamilies)
        english.removeAll(QLatin1String(hidden));
    m_englishFontModel = familyModel(english, this);
    ui->english_font_combo->setModel(m_englishFontModel);
}

void SkinStackedWidget::InitPreview()
{
    // The layout is owned by preview_widght and pins the preview to the top.
    auto* layout = new QVBoxLayout(ui->preview_widght);
    m_preview = new StylePreviewWidght(ui->preview_widght);
    m_preview->setObjectName(QStringLiteral("style_preview"));
    // The preview gives itself the size of its picture when it paints.
    m_preview->setFixedWidth(20);
    m_preview->setFixedHeight(20);
    layout->addWidget(m_preview, 0, Qt::AlignTop);
}

// A family listed under both writing systems appears once after removeDuplicates. The sort uses
// QString ordering, which is not locale-aware.
QStringList SkinStackedWidget::GetChineseFontList()
{
    const QFontDatabase database;
    QStringList families = database.families(QFontDatabase::SimplifiedChinese);
    families += database.families(QFontDatabase::TraditionalChinese);
    families.removeDuplicates();
    std::sort(families.begin(), families.end());
    return families;
}

QStringList SkinStackedWidget::GetEnglishFontList()
{
    return QFontDatabase().families(QFontDatabase::Any);
}

// The preview paints from the same form; one conversion serves both.
QColor SkinStackedWidget::TranshFromIntToColor(int value)
{
    return StylePreviewWidght::TranshFromIntToColor(value);
}

int SkinStackedWidget::TransFormColorToInt(QColor color)
{
    return StylePreviewWidght::TransFormColorToInt(color);
}

// Clearing and refilling the combo leaves the icons empty; each item's data is its store key. When
// this runs with the slots connected, clear reports index -1, which SlotColorItemChanged ignores
// because the key is empty.
void SkinStackedWidget::resetColors()
{
    ui->color_list_combo->clear();
    for (const ColourEntry& entry : kColourEntries)
        ui->color_list_combo->addItem(QIcon(), QString::fromUtf8(entry.text), QLatin1String(entry.key));
}

// ---------------------------------------------------------------- connections

void SkinStackedWidget::ConnectSignalToSlot()
{
    // Font size is followed through currentTextChanged, not the index, so typed sizes that are not
    // in the list are recorded too.
    connect(m_toolbarGroup, &QButtonGroup::idToggled, this,
            &SkinStackedWidget::SlotToolbarConfigToggled);
    connect(m_orientationGroup, &QButtonGroup::idToggled, this,
            &SkinStackedWidget::SlotCandidatesDirectChanged);
    connect(ui->candidates_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SkinStackedWidget::OnCandidatesChangedSlot);
    connect(ui->expand_checkbox, &QCheckBox::stateChanged, this, &SkinStackedWidget::SlotAllowTabExpand);
    connect(ui->expand_candidates_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SkinStackedWidget::SlotSetExpandModeLine);
    connect(ui->always_expand_checkbox, &QCheckBox::stateChanged, this, &SkinStackedWidget::SlotAlwaysKeepExpandMode);
    connect(ui->chinese_font_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SkinStackedWidget::SlotCurrentChineseFontIndexChanged);
    connect(ui->english_font_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SkinStackedWidget::SlotCurrentEnglishFontIndexChanged);
    connect(ui->font_size_combo, &QComboBox::currentTextChanged, this, &SkinStackedWidget::SlotFontSizeChanged);
    connect(ui->font_size_combo, &CustomizeCombobox::focusOut, this, &SkinStackedWidget::OnFontSizeComboFocusOUt);
    connect(ui->hide_toobar_checkbox, &QCheckBox::stateChanged, this, &SkinStackedWidget::SlotHideToolbarStateChanged);
    connect(ui->color_list_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SkinStackedWidget::SlotColorItemChanged);
    connect(ui->select_color_btn, &QPushButton::clicked, this, &SkinStackedWidget::SlotOnColorSelectBtnClicked);
}

// Every sender that ConnectSignalToSlot uses must be listed here; a sender left out would record
// values during a load, and its connections would pile up on each reload.
void SkinStackedWidget::DisconnectSignals()
{
    // Only the page's own connections: the groups keep their hold on the buttons.
    const QObject* senders[] = {ui->candidates_combo, ui->always_expand_checkbox, ui->expand_candidates_combo,
                                ui->expand_checkbox, ui->chinese_font_combo, ui->english_font_combo,
                                ui->font_size_combo, ui->hide_toobar_checkbox, m_toolbarGroup,
                                m_orientationGroup, ui->color_list_combo, ui->select_color_btn};
    // The first call, made from the constructor, finds nothing connected and does nothing.
    for (const QObject* sender : senders)
        disconnect(sender, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- load and reset

void SkinStackedWidget::LoadConfigInfo()
{
    Config* config = Config::Instance();
    DisconnectSignals();

    const int toolbar = config->GetToolBarConfig();
    for (QAbstractButton* box : m_toolbarGroup->buttons())
        box->setChecked(toolbar & m_toolbarGroup->id(box));
    ui->hide_toobar_checkbox->setChecked(config->get_hide_tray());
    // A stored count outside 3 to 9 gives findText -1, so nothing is selected.
    ui->candidates_combo->setCurrentIndex(ui->candidates_combo->findText(QString::number(config->GetCandidatesNum())));

    const bool tabExpand = config->use_tab_expand_candidates() != 0;
    ui->expand_checkbox->setChecked(tabExpand);
    // ShowOrientation below may still disable this combo, together with the other Tab controls,
    // when the layout is vertical.
    ui->expand_candidates_combo->setEnabled(tabExpand);
    ui->always_expand_checkbox->setChecked(config->always_expand_candidates() != 0);
    // Index 0 is the fallback. The anchored pattern matches the item whose only digits are the
    // stored count: for example, 3 matches "3行" at index 1, while 13 matches no item and leaves
    // "2行".
    ui->expand_candidates_combo->setCurrentIndex(0);
    const QRegularExpression lines(
        QRegularExpression::anchoredPattern(QStringLiteral("[^\\d]*%1[^\\d]*").arg(config->expand_candidate_lines())));
    for (int i = 0; i < ui->expand_candidates_combo->count(); ++i) {
        if (lines.match(ui->expand_candidates_combo->itemText(i)).hasMatch()) {
            ui->expand_candidates_combo->setCurrentIndex(i);
            break;
        }
    }
    ShowOrientation(config->showVerticalCandidates() != 0);

    ShowFont(ui->chinese_font_combo, config->chineseFont());
    ShowFont(ui->english_font_combo, config->englishFont());

    // A stored size missing from the list is appended: for example, 22 becomes item 10, after the
    // ten fixed sizes. The item stays in the list for later loads and resets.
    const QString size = QString::number(config->fontHeight());
    int sizeIndex = ui->font_size_combo->findText(size);
    if (sizeIndex < 0) {
        ui->font_size_combo->addItem(size);
        sizeIndex = ui->font_size_combo->count() - 1;
    }
    ui->font_size_combo->setCurrentIndex(sizeIndex);
    // The edit text is set after the index, so the editable field shows exactly the stored number.
    ui->font_size_combo->setEditText(size);

    // The slots are detached here, so selecting index 0 below would not repaint the swatch; it is
    // painted directly instead. A key missing from the map reads as 0.
    SlotDrawColorToTheBtn(ui->select_color_btn, TranshFromIntToColor(
                                                    config->GetColorMap().value(QStringLiteral("compose_string_color"), 0)));
    ui->color_list_combo->setCurrentIndex(0);
    // The preview is refreshed before the slots are reattached, so the refresh records nothing.
    RefreshPreview();
    ConnectSignalToSlot();
}

// Reads each value back from the store and shows it. Because the slots stay connected, every
// control whose state changes records the value again, and controls already showing the value emit
// nothing.
void SkinStackedWidget::ResetConfigInfo()
{
    Config* config = Config::Instance();
    // All eight bits are passed, including kSettings, so this is the one path that can uncheck the
    // disabled settings box.
    ShowToolbarBits({kPunctuation, kFullHalf, kSettings, kPinyinWubi, kSimpleTradition, kSymbols, kChineseEnglish,
                     kQuanShuang});
    ui->hide_toobar_checkbox->setChecked(config->get_hide_tray());
    // SetTabControlsEnabled is not called here. The group's idToggled reaches
    // SlotCandidatesDirectChanged only when the checked radio actually changes.
    if (config->showVerticalCandidates() != 0)
        ui->vertical_radiobtn->setChecked(true);
    else
        ui->horizon_radiobtn->setChecked(true);

    // A missing text gives findText -1, and max turns it into 0. For example, a stored count of 12
    // selects "3", and if the index changes the slot then records 3.
    const auto selectOrFirst = [](QComboBox* combo, const QString& text) {
        combo->setCurrentIndex(std::max(0, combo->findText(text)));
    };
    selectOrFirst(ui->candidates_combo, QString::number(config->GetCandidatesNum()));
    selectOrFirst(ui->chinese_font_combo, config->chineseFont());
    selectOrFirst(ui->english_font_combo, config->englishFont());

    resetColors();
    // After the refill the index is 0, and setting 0 again emits nothing, so the slot is called
    // directly to repaint the swatch for the first colour.
    if (ui->color_list_combo->currentIndex() != 0)
        ui->color_list_combo->setCurrentIndex(0);
    else
        SlotColorItemChanged(0);

    // A missing size falls back to "14", and currentTextChanged then records 14 when the text
    // changes.
    selectOrFirst(ui->font_size_combo, QString::number(config->fontHeight()));
    RefreshPreview();

    ui->expand_checkbox->setChecked(config->use_tab_expand_candidates() != 0);
    // Selects "4行" at index 2; if the index changes, SlotSetExpandModeLine records 4.
    ui->expand_candidates_combo->setCurrentIndex(ui->expand_candidates_combo->findText(QString::fromUtf8(kAllExpandLines)));
    ui->always_expand_checkbox->setChecked(config->always_expand_candidates() != 0);
}

void SkinStackedWidget::ShowFont(QComboBox* combo, const QString& family)
{
    // A family that is not installed is not in the list: nothing is
    // selected, and the box shows the stored name in place of a blank.
    combo->setPlaceholderText(family);
    combo->setCurrentIndex(combo->findText(family));
}

// Precondition: each bit is either kSettings or an id in m_toolbarGroup, because button() returns
// null for any other id.
void SkinStackedWidget::ShowToolbarBits(const QList<int>& bits)
{
    const int toolbar = Config::Instance()->GetToolBarConfig();
    for (int bit : bits) {
        QAbstractButton* box = bit == kSettings ? ui->set_checkbox : m_toolbarGroup->button(bit);
        box->setChecked(toolbar & bit);
    }
}

void SkinStackedWidget::ShowOrientation(bool vertical)
{
    (vertical ? ui->vertical_radiobtn : ui->horizon_radiobtn)->setChecked(true);
    // A vertical candidate window disables the three Tab-expansion controls; a horizontal one
    // enables all three.
    SetTabControlsEnabled(!vertical);
}

void SkinStackedWidget::SetTabControlsEnabled(bool enabled)
{
    ui->expand_checkbox->setEnabled(enabled);
    ui->expand_candidates_combo->setEnabled(enabled);
    ui->always_expand_checkbox->setEnabled(enabled);
}

void SkinStackedWidget::RefreshPreview()
{
    m_preview->UpdateTheWidght();
}

// ---------------------------------------------------------------- controls

void SkinStackedWidget::OnCandidatesChangedSlot(int index)
{
    // The item text is the count itself, so "5" records 5.
    Config::Instance()->SetCandidatesNum(ui->candidates_combo->itemText(index).toInt());
    RefreshPreview();
}

void SkinStackedWidget::SlotAlwaysKeepExpandMode(int state)
{
    Config::Instance()->set_always_expand_candidates(isChecked(state));
}

// Index -1 means no selection and records nothing.
void SkinStackedWidget::SlotSetExpandModeLine(int index)
{
    if (index == -1)
        return;
    // Captures the first run of digits: "3行" gives 3. Text without digits records nothing.
    static const QRegularExpression digits(QStringLiteral("[^\\d]*(\\d+)[^\\d]*"));
    const QRegularExpressionMatch match = digits.match(ui->expand_candidates_combo->itemText(index));
    if (match.hasMatch())
        Config::Instance()->set_expand_candidate_lines(match.captured(1).toInt());
}

// idToggled fires for both radios on a switch; the one turning off arrives with checked false and
// is ignored.
void SkinStackedWidget::SlotCandidatesDirectChanged(int id, bool checked)
{
    if (!checked)
        return;
    const bool vertical = id == kVertical;
    Config::Instance()->setShowVerticalCandidates(vertical ? 1 : 0);
    SetTabControlsEnabled(!vertical);
}

void SkinStackedWidget::SlotAllowTabExpand(int state)
{
    Config::Instance()->set_use_tab_expand_candidates(isChecked(state));
    // The line combo is usable only while Tab expansion is on.
    ui->expand_candidates_combo->setEnabled(isChecked(state));
}

// The box's group id is its bit: for example, unchecking punctuation passes 8 to
// ClearToolBarConfig.
void SkinStackedWidget::SlotToolbarConfigToggled(int id, bool checked)
{
    if (checked)
        Config::Instance()->SetToolBarConfig(id);
    else
        Config::Instance()->ClearToolBarConfig(id);
}

void SkinStackedWidget::SlotCurrentChineseFontIndexChanged(int index)
{
    // An index of -1, such as ShowFont leaves for a family that is not installed, records nothing,
    // so the stored name is kept.
    if (index < 0)
        return;
    Config::Instance()->setChineseFont(ui->chinese_font_combo->itemText(index));
    RefreshPreview();
}

void SkinStackedWidget::SlotCurrentEnglishFontIndexChanged(int index)
{
    if (index < 0)
        return;
    Config::Instance()->setEnglishFont(ui->english_font_combo->itemText(index));
    RefreshPreview();
}

void SkinStackedWidget::SlotHideToolbarStateChanged(int state)
{
    Config::Instance()->set_hide_tray(isChecked(state) ? 1 : 0);
}

void SkinStackedWidget::SlotFontSizeChanged(const QString& text)
{
    // toUInt gives 0 for empty or non-numeric text, and the validator keeps typed text within 1 to
    // 99.
    Config::Instance()->setFontHeight(int(text.toUInt()));
    RefreshPreview();
}

void SkinStackedWidget::OnFontSizeComboFocusOUt()
{
    // setEditText emits currentTextChanged, so restoring "16" also records 16, replacing the 0
    // written while the field was empty.
    if (ui->font_size_combo->currentText().isEmpty())
        ui->font_size_combo->setEditText(QLatin1String(kDefaultFontSize));
}

void SkinStackedWidget::SlotCurrentFontHeightIndexChanged(int index)
{
    Config::Instance()->setFontHeight(ui->font_size_combo->itemText(index).toInt());
    RefreshPreview();
}

// ---------------------------------------------------------------- colours

QString SkinStackedWidget::CurrentColorKey() const
{
    return ui->color_list_combo->currentData().toString();
}

void SkinStackedWidget::SlotColorItemChanged(int index)
{
    const QString key = ui->color_list_combo->itemData(index).toString();
    // An empty key comes from index -1, for example while the combo is being cleared.
    if (key.isEmpty())
        return;
    SlotDrawColorToTheBtn(ui->select_color_btn,
                          TranshFromIntToColor(Config::Instance()->GetColorMap().value(key, 0)));
}

void SkinStackedWidget::SlotDrawColorToTheBtn(QPushButton* button, QColor color)
{
    // The button's earlier blocked state is saved and restored, so a caller that had already
    // blocked it stays blocked.
    const bool blocked = button->blockSignals(true);
    QPixmap swatch(22, 22);
    swatch.fill(Qt::transparent);
    {
        QPainter painter(&swatch);
        painter.setPen(Qt::transparent);
        painter.setBrush(QBrush(color, Qt::SolidPattern));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawRect(swatch.rect());
    }
    button->setIcon(QIcon(swatch));
    // The swatch is painted at 22×22 and shown at 18×18 on the 28×28 button.
    button->setIconSize(QSize(18, 18));
    button->blockSignals(blocked);
}

void SkinStackedWidget::SlotOnColorSelectBtnClicked()
{
    // The dialog is parented to this page, shown modally by exec, and deleted at the end, so
    // repeated clicks leave no dialogs behind.
    auto* dialog = new QColorDialog(this);
    // Qt's own dialog, so that its buttons can be given the tool's look.
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog->setWindowTitle(QStringLiteral("选择颜色"));
    dialog->setStyleSheet(QLatin1String(kColourDialogStyle));
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
            ok->setStyleSheet(QString::fromUtf8(normalBtnStyle));
            ok->setText(QStringLiteral("确定"));
        }
        if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) {
            cancel->setStyleSheet(QString::fromUtf8(normalBtnStyle));
            cancel->setText(QStringLiteral("取消"));
        }
    }
    // This loop also restyles every other push button the dialog contains; OK and Cancel get the
    // same style again.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        button->setStyleSheet(QString::fromUtf8(normalBtnStyle));

    const QString key = CurrentColorKey();
    // The whole map is copied. Only the current key is replaced, and the full map is then written
    // back. A missing key starts the picker from 0.
    QMap<QString, int> colours = Config::Instance()->GetColorMap();
    dialog->setCurrentColor(TranshFromIntToColor(colours.value(key, 0)));
    dialog->exec();

    const QColor chosen = dialog->selectedColor();
    // QColorDialog leaves selectedColor invalid when the dialog is cancelled, so Cancel changes
    // neither the swatch nor the store.
    if (chosen.isValid()) {
        SlotDrawColorToTheBtn(ui->select_color_btn, chosen);
        colours.insert(key, TransFormColorToInt(chosen));
        Config::Instance()->SetColorMap(colours);
        RefreshPreview();
    }
    delete dialog;
}

bool SkinStackedWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Returns true to drop wheel events over the watched combos. Every other event, and any other
    // watched object, passes on.
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched))
        return true;
    return false;
}
