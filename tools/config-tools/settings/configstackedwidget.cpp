/*
 * Fills and drives the older display and shortcut page, keeping each control in step with Config.
 * The constructor builds the form, styles it and fills the combos and the tool-bar button group,
 * then reads every value from Config. Signals are connected only after that, so the loading step
 * writes nothing back. After that, each slot writes one changed value to Config at once. A
 * one-second single shot then redraws the font sample from the stored size.
 */
#include "configstackedwidget.h"

#include "config.h"
#include "configstackedwidgetform.h"
#include "customizecombobox.h"
#include "customizeslider.h"
#include "desktopprograms.h"
#include "settingsresources.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

namespace {

// Bits of "toolbar_config" the page's check boxes own (the id is the bit number).
enum ToolbarBitNumber {
    // Each button's id in m_toolbarGroup is its bit number, so a slot can build the mask as 1 <<
    // id. Bit 5 has no box here, and this page never changes it.
    kFanJian = 0,
    kCnEn = 1,
    kHalfFull = 2,
    kPunctuation = 3,
    kSymbols = 4,
    kSetting = 6,
    kPinyinWubi = 7,
};

// The combo index is stored as it is through SetShortCutIndex, so this order is the stored
// meaning: index 0 is "无".
const char* const kShortcutItems[] = {"无", "Ctrl + ，", "Ctrl + '", "Ctrl + /"};
// The character and phrase frequency combos both use this order, and their index is stored
// unchanged.
const char* const kFrequenceItems[] = {"固定", "快速", "慢速"};
// Slider position p (1 to 4) uses entry p - 1; for example, position 3 gives 24.
const int kSliderSizes[] = {14, 18, 24, 32};
// This is a slider position, not an array index: position 2 gives kSliderSizes[1], which is 18. It
// is the fallback in both directions.
constexpr int kMiddleIndex = 2;
constexpr int kSampleDelayMs = 1000;

const char kSwitchStyle[] =
    "QCheckBox:indicator{width: 45px;height: 45px;}"
    "QCheckBox::indicator:checked{image: url(:/image/switch_open.png);}"
    "QCheckBox::indicator:unchecked{image: url(:/image/switch_close.png);}"
    "QCheckBox::indicator:checked:hover{image: url(:/image/switch_open.png);}"
    "QCheckBox::indicator:unchecked:hover{image: url(:/image/switch_close.png);}";

} // namespace

ConfigStackedWidget::ConfigStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_ConfigStackedWidget)
{
    InitSettingsResources();
    ui->setupUi(this);
    InitWidget();
    InitConfig();
    // Connecting last keeps the setChecked and setCurrentIndex calls in InitConfig from firing
    // slots that would write the loaded values back into Config.
    ConnectSignalToSlot();
}

ConfigStackedWidget::~ConfigStackedWidget() = default;

void ConfigStackedWidget::InitWidget()
{
    // The "type" dynamic property lets a style sheet select these widgets as titles ("h1"),
    // buttons or field labels ("h2").
    for (QWidget* title : {ui->show_set_label, ui->shortcut_set_label, ui->fcitx_set_label, ui->word_set_label})
        title->setProperty("type", QStringLiteral("h1"));
    ui->set_fcitx_btn->setProperty("type", QStringLiteral("normalBtn"));
    for (QWidget* label : {ui->candidates_label, ui->font_size_label, ui->shortcut_label,
                           ui->character_frequence_label, ui->phrase_frequence_label, ui->tray_label,
                           ui->show_btn_label})
        label->setProperty("type", QStringLiteral("h2"));

    const struct {
        QLabel* label;
        const char* picture;
    } pictures[] = {
        {ui->show_image_label, ":/image/config/show.png"},
        {ui->shortcut_image_label, ":/image/config/shortcut.png"},
        {ui->fcitx_image_label, ":/image/config/set_fcitx.png"},
        {ui->word_image_label, ":/image/config/word_phrase_option.png"},
    };
    for (const auto& entry : pictures)
        entry.label->setPixmap(QPixmap(QLatin1String(entry.picture)));

    // The items are the texts "3" to "9". OnCandidatesChangedSlot parses the chosen text back with
    // toInt, and InitConfig looks up the stored count by text.
    for (int count = 3; count <= 9; ++count)
        ui->candidates_combo->addItem(QString::number(count));
    for (const char* item : kShortcutItems)
        ui->shortcut_combo->addItem(QString::fromUtf8(item));
    for (CustomizeCombobox* box : {ui->character_frequence_combo, ui->phrase_frequence_combo}) {
        for (const char* item : kFrequenceItems)
            box->addItem(QString::fromUtf8(item));
    }
    // All four combos get the same fixed size and list height, so the rows line up.
    for (CustomizeCombobox* box : {ui->candidates_combo, ui->shortcut_combo, ui->character_frequence_combo,
                                   ui->phrase_frequence_combo}) {
        box->setFixedSize(120, 26);
        box->setAutoFillBackground(true);
        box->setMaxVisibleItems(6);
    }

    // The range 1 to 4 matches the four entries of kSliderSizes.
    ui->font_size_slider->setRange(1, 4);
    ui->font_size_slider->setSingleStep(1);
    ui->font_size_slider->setTickPosition(QSlider::TicksBelow);

    ui->toolbarSwitchSlider->setStyleSheet(QLatin1String(kSwitchStyle));
    ui->toolbarSwitchSlider->setFocusPolicy(Qt::NoFocus);

    // The group is not exclusive, so each box toggles only its own bit. The id given with each box
    // is its bit number.
    m_toolbarGroup = new QButtonGroup(this);
    m_toolbarGroup->setExclusive(false);
    m_toolbarGroup->addButton(ui->fan_jian_checkbox, kFanJian);
    m_toolbarGroup->addButton(ui->cn_en_checkbox, kCnEn);
    m_toolbarGroup->addButton(ui->half_full_angle_checkbox, kHalfFull);
    m_toolbarGroup->addButton(ui->punctuation_checkbox, kPunctuation);
    m_toolbarGroup->addButton(ui->special_symbol_checkbox, kSymbols);
    m_toolbarGroup->addButton(ui->setting_checkbox, kSetting);
    m_toolbarGroup->addButton(ui->pinyin_wubi_checkbox, kPinyinWubi);
    // The 设置 box still shows its stored bit, but the user cannot change bit 6 from this page.
    ui->setting_checkbox->setEnabled(false);
}

void ConfigStackedWidget::InitConfig()
{
    Config* config = Config::Instance();
    const int toolbar = config->GetToolBarConfig();
    // A box is checked when its bit is set. For example, toolbar 9 (bits 0 and 3) checks only
    // fan_jian_checkbox and punctuation_checkbox.
    for (QAbstractButton* box : m_toolbarGroup->buttons())
        box->setChecked(toolbar & (1 << m_toolbarGroup->id(box)));
    // A stored count outside 3 to 9 is not found, so findText gives -1 and the combo shows no
    // selection.
    ui->candidates_combo->setCurrentIndex(ui->candidates_combo->findText(QString::number(config->GetCandidatesNum())));
    // The switch shows the inverse of hide_tray: on means the tray is shown.
    ui->toolbarSwitchSlider->setChecked(!config->get_hide_tray());

    const int fontSize = config->GetPanelFontsize();
    // A size outside 14, 18, 24 and 32 puts the slider at position 2. The sample still uses the
    // raw size, so for such a size it shows no picture.
    ui->font_size_slider->setValue(GetPanelIndexFromFont(fontSize));
    ShowFontSample(fontSize);

    ui->shortcut_combo->setCurrentIndex(config->GetShortcutIndex());
    ui->character_frequence_combo->setCurrentIndex(config->GetCharacterFrequenceIndex());
    ui->phrase_frequence_combo->setCurrentIndex(config->GetPhraseFrequenceIndex());
    // The sample is redrawn from Config one second later. The timer is tied to this widget, so it
    // does not fire after the page is destroyed.
    QTimer::singleShot(kSampleDelayMs, this, &ConfigStackedWidget::OnTimeoutUpdate);
}

void ConfigStackedWidget::ConnectSignalToSlot()
{
    connect(ui->candidates_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConfigStackedWidget::OnCandidatesChangedSlot);
    connect(ui->toolbarSwitchSlider, &QCheckBox::stateChanged, this, &ConfigStackedWidget::OnTraySwitchChanged);
    // idClicked comes only from clicks, so the setChecked calls in InitConfig would not reach the
    // slot even if they ran after this connection.
    connect(m_toolbarGroup, &QButtonGroup::idClicked, this, &ConfigStackedWidget::SlotToolbarStatusChanged);
    connect(ui->font_size_slider, &QSlider::valueChanged, this, &ConfigStackedWidget::OnFontSizeChangedSlot);
    connect(ui->shortcut_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConfigStackedWidget::OnShortcutChanged);
    connect(ui->character_frequence_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConfigStackedWidget::OnCharacterFrequenceChanged);
    connect(ui->phrase_frequence_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConfigStackedWidget::OnPhraseFrequenceChanged);
    connect(ui->set_fcitx_btn, &QPushButton::clicked, this, &ConfigStackedWidget::ConfigFcitxSlot);
}

int ConfigStackedWidget::GetPanelFontSizeByIndex(int index)
{
    // An out-of-range position falls back to 18 rather than reading past the array.
    if (index < 1 || index > 4)
        return kSliderSizes[kMiddleIndex - 1];
    return kSliderSizes[index - 1];
}

int ConfigStackedWidget::GetPanelIndexFromFont(int size)
{
    // This is the inverse of GetPanelFontSizeByIndex; 18 and every unknown size both map to
    // position 2.
    switch (size) {
    case 14:
        return 1;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return kMiddleIndex;
    }
}

// The sample pictures exist for the four slider sizes only; for any other
// size the label stays empty.
void ConfigStackedWidget::ShowFontSample(int size)
{
    // For example, size 24 loads ":/image/skin_font/font_24".
    ui->font_size_area_label->setPixmap(QPixmap(QStringLiteral(":/image/skin_font/font_%1").arg(size)));
}

void ConfigStackedWidget::OnCandidatesChangedSlot(int index)
{
    // The stored count is the item's text parsed as a number; for example, index 2 is "5", which
    // stores 5.
    Config::Instance()->SetCandidatesNum(ui->candidates_combo->itemText(index).toInt());
}

void ConfigStackedWidget::OnTraySwitchChanged(int flag)
{
    // An unchecked switch stores hide_tray 1; both checked and partially checked store 0.
    Config::Instance()->set_hide_tray(flag == Qt::Unchecked ? 1 : 0);
}

void ConfigStackedWidget::SlotToolbarStatusChanged(int id)
{
    QAbstractButton* button = m_toolbarGroup->button(id);
    if (!button)
        return;
    // Only the clicked button's bit is set or cleared; for example, id 3 uses mask 8, so the other
    // bits keep their values.
    if (button->isChecked())
        Config::Instance()->SetToolBarConfig(1 << id);
    else
        Config::Instance()->ClearToolBarConfig(1 << id);
}

void ConfigStackedWidget::OnFontSizeChangedSlot(int index)
{
    // For example, position 4 gives 32. The sample is redrawn and the size is stored in the same
    // step.
    const int size = GetPanelFontSizeByIndex(index);
    ShowFontSample(size);
    Config::Instance()->SetPanelFontsize(size);
}

void ConfigStackedWidget::OnShortcutChanged(int index)
{
    Config::Instance()->SetShortCutIndex(index);
}

void ConfigStackedWidget::OnCharacterFrequenceChanged(int index)
{
    Config::Instance()->SetCharacterFrequenceIndex(index);
}

void ConfigStackedWidget::OnPhraseFrequenceChanged(int index)
{
    Config::Instance()->SetPhraseFrequeceIndex(index);
}

void ConfigStackedWidget::ConfigFcitxSlot()
{
    DesktopPrograms::StartFcitxConfigTool(this);
}

void ConfigStackedWidget::OnTimeoutUpdate()
{
    ShowFontSample(Config::Instance()->GetPanelFontsize());
}
