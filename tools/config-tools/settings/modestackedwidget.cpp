/*
 * Builds the older input-mode page on its hand-written form and keeps its controls in step with
 * Config. The constructor registers resources and builds the form. It then styles the widgets and
 * creates the four reusable sub-dialogs, copies the stored values into the controls, and connects
 * signals last. Each check box slot then writes a 0/1 flag and usually enables the matching "设置>>"
 * button. The radio group switches between full pinyin and shuangpin. The two help buttons show
 * rich-text tooltips assembled from small HTML helpers.
 */
#include "modestackedwidget.h"

#include "config.h"
#include "customizecombobox.h"
#include "fuzzydialog.h"
#include "modestackedwidgetform.h"
#include "phonecorrectdlg.h"
#include "settingsresources.h"
#include "spschemeviewdlg.h"
#include "suggestsetwidget.h"
#include "toviewphrasedialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Button ids in the mode group; the toggled id goes straight to SetPInyinMode, and InitConfig
// reads a stored 0 as full pinyin.
enum PinyinModeId { kFullPinyin = 0, kShuangpin = 1 };

// Passed to setToolTipDuration, which takes milliseconds.
constexpr int kToolTipDurationMs = 90000000;

// Blue text on the flat "设置>>" buttons, grey when disabled, so a switched-off option shows its
// button greyed.
const char kSetButtonStyle[] = " QPushButton {  color : rgb(77,156,248); border : 0px solid; } "
                               " QPushButton:!enabled { color:rgb(191,191,191); }";

// Only Qt::Checked gives 1; Unchecked and PartiallyChecked both give 0.
int flagOf(int state)
{
    return state == Qt::Checked ? 1 : 0;
}

// One look for both help tooltips: a blue header, text sections, pictures
// and a small closing block.
QString header(const char* text)
{
    return QStringLiteral("<div style=\"color:rgb(77,156,248); text-align:center; font-size:18px; height:40px;"
                          " line-height:40px; background-color:white;\">%1</div>")
        .arg(QString::fromUtf8(text));
}

// With no second text the section is a single line; otherwise a <br/> joins the two.
QString section(const char* first, const char* second = nullptr)
{
    QString text = QString::fromUtf8(first);
    if (second)
        text += QStringLiteral("<br/>") + QString::fromUtf8(second);
    return QStringLiteral("<div style=\"font-size:16px; padding:10px; line-height:20px; height:60px;"
                          " margin-left:10px; margin-right:10px;\">%1</div>")
        .arg(text);
}

// The path is a Qt resource such as ":/image/imode-date.png", loaded by the tooltip's rich-text
// renderer.
QString picture(const char* path)
{
    return QStringLiteral("<div style=\"text-align:center;\"><img src=\"%1\"/></div>").arg(QLatin1String(path));
}

QString gap()
{
    return QStringLiteral("<div style=\"height:5px; font-size:5px;\">&nbsp;</div>");
}

QString closing()
{
    return QStringLiteral("<div style=\"margin-bottom:6px; padding-bottom:6px; font-size:6px;\">&nbsp;</div>");
}

} // namespace

// Built once during static initialization and shared by every page instance.
const QString ModeStackedWidget::imodeToolTip =
    header("i模式说明") + section("开启i模式,输入i+数字便会出现对应", "的中文。") + picture(":/image/imodeTooltip.png")
    + gap() + section("输入i+数字日期便会出现对应的中文", "如:i20200107。") + picture(":/image/imode-date.png")
    + closing();

const QString ModeStackedWidget::umodeToolTip =
    header("u模式说明") + section("输入u开启u模式，u模式支持拆分", "输入和笔画输入。") + picture(":/image/umode-tip.png")
    + gap() + section("笔画输入:") + picture(":/image/bihua-tip.png") + gap() + section("拆分输入:")
    + picture(":/image/chaifen-tip.png") + closing();

ModeStackedWidget::ModeStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_ModeStackedWidget)
{
    // Runs before setupUi and InitWidget, which load ":/..." images and the style sheet from
    // resources.
    InitSettingsResources();
    ui->setupUi(this);
    InitWidget();
    InitConfig();
    ConnectSignalToSlot();
}

ModeStackedWidget::~ModeStackedWidget() = default;

void ModeStackedWidget::InitWidget()
{
    ui->sp_set_btn->setProperty("type", QStringLiteral("normal"));
    QFile style(QStringLiteral(":/feedback/basicstyle.qss"));
    // If the style resource cannot be opened, the page silently keeps its inherited style.
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
    // Clicks on these buttons do not take keyboard focus.
    for (QRadioButton* radio : findChildren<QRadioButton*>())
        radio->setFocusPolicy(Qt::NoFocus);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setFocusPolicy(Qt::NoFocus);

    // The group makes the two radios exclusive and supplies the ids that idToggled reports.
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->addButton(ui->quanpin_radioBtn, kFullPinyin);
    m_modeGroup->addButton(ui->shuangpin_radioBtn, kShuangpin);
    // Children of the page, created once and reused; each is refreshed from the store before every
    // exec.
    m_spSchemeDialog = new SPSchemeViewDlg(this);
    m_correctDialog = new PhoneCorrectDlg(this);
    m_fuzzyDialog = new FuzzyDialog(this);
    m_suggestDialog = new SuggestsetWidget(this);

    ui->smart_items_label->setProperty("type", QStringLiteral("h1"));
    ui->inputmode_label->setProperty("type", QStringLiteral("h2"));
    ui->smart_option_image_label->setPixmap(QPixmap(QStringLiteral(":/image/config/smart_option.png")));

    // The input-mode row is hidden, but its combo box is still filled below.
    ui->pinyin_mode_widght->hide();
    for (QPushButton* button : {ui->smart_pinyincorrect_btn, ui->selfdefined_phrase_set_btn, ui->fuzzy_set_btn,
                                ui->word_associate_set_btn}) {
        button->setFlat(true);
        button->setStyleSheet(QLatin1String(kSetButtonStyle));
        button->setFocusPolicy(Qt::NoFocus);
    }
    for (QPushButton* help : {ui->umodeTooltipBtn, ui->imodeTooltipBtn})
        help->setProperty("type", QStringLiteral("help_btn"));

    ui->inputmodeCombox->addItem(QStringLiteral("拼音输入"));
    ui->inputmodeCombox->addItem(QStringLiteral("五笔输入"));
    // Index 0 shows the pinyin frame and hides the wubi frame.
    InputModeSwitchSlot(0);
    ui->inputmodeCombox->setFixedSize(120, 26);
    ui->inputmodeCombox->setAutoFillBackground(true);
    ui->inputmodeCombox->setMaxVisibleItems(10);

    ui->umodeTooltipBtn->setToolTip(umodeToolTip);
    ui->imodeTooltipBtn->setToolTip(imodeToolTip);
    ui->umodeTooltipBtn->setToolTipDuration(kToolTipDurationMs);
    ui->imodeTooltipBtn->setToolTipDuration(kToolTipDurationMs);
}

void ModeStackedWidget::InitConfig()
{
    const Config* config = Config::Instance();
    // Only 0 counts as full pinyin; any other stored value shows the shuangpin radio.
    const bool fullPinyin = config->GetPinyinMode() == 0;
    // Runs before signals are connected, so unchecking boxes here writes nothing back.
    ShowPinyinOnlyOptions(fullPinyin);

    ui->smart_phrase_checkbox->setChecked(config->GetSmartPhrase() != 0);
    const struct {
        QCheckBox* box;
        QPushButton* button;
        int value;
    } switches[] = {
        {ui->word_associate_checkbox, ui->word_associate_set_btn, config->GetPhraseSuggestionFlag()},
        {ui->auto_pinyinblur_checkbox, ui->fuzzy_set_btn, config->GetFuzzySwitch()},
        {ui->selftdefined_phrase_checkbox, ui->selfdefined_phrase_set_btn, config->GetIsUseCustomzizePhrase()},
    };
    // Each "设置>>" button starts enabled exactly when its stored switch is nonzero.
    for (const auto& entry : switches) {
        entry.box->setChecked(entry.value != 0);
        entry.button->setEnabled(entry.value != 0);
    }
    ui->four_part_input_checkbox->setChecked(config->GetFourUniqueFlag() != 0);
    ui->five_input_choose_first_checkbox->setChecked(config->GetFiveUniqueFlag() != 0);

    (fullPinyin ? ui->quanpin_radioBtn : ui->shuangpin_radioBtn)->setChecked(true);
    // The scheme button exists only for shuangpin.
    ui->sp_set_btn->setVisible(!fullPinyin);
}

// Shuangpin has no u-mode, i-mode or correction: their boxes show off and
// cannot be changed, while the stored choices stay for full pinyin.
void ModeStackedWidget::ShowPinyinOnlyOptions(bool fullPinyin)
{
    const Config* config = Config::Instance();
    const struct {
        QCheckBox* box;
        int value;
    } boxes[] = {
        {ui->umode_checkbox, config->GetUModeFlag()},
        {ui->imodecheckbox, config->GetIModeFlag()},
        {ui->smart_errorcorrect_checkbox, config->GetPhoneCorrectSwitch()},
    };
    // setChecked still emits stateChanged on a disabled box, so once connected, an unchecked box
    // stores 0 through its slot.
    for (const auto& entry : boxes) {
        entry.box->setEnabled(fullPinyin);
        entry.box->setChecked(fullPinyin && entry.value != 0);
    }
    // Needs both full pinyin and the stored correction switch; under shuangpin it is always
    // disabled.
    ui->smart_pinyincorrect_btn->setEnabled(fullPinyin && config->GetPhoneCorrectSwitch() != 0);
}

void ModeStackedWidget::ConnectSignalToSlot()
{
    // Every box forwards stateChanged to one slot; the custom-phrase box is listed twice, so both
    // of its entries run on each change.
    const struct {
        QCheckBox* box;
        void (ModeStackedWidget::*slot)(int);
    } boxes[] = {
        {ui->umode_checkbox, &ModeStackedWidget::OnUModeCheckedSlot},
        {ui->imodecheckbox, &ModeStackedWidget::OnIModeCheckedSlot},
        {ui->smart_phrase_checkbox, &ModeStackedWidget::OnSmartPhraseCheckedSlot},
        {ui->word_associate_checkbox, &ModeStackedWidget::OnWordAssociateCheckedSlot},
        {ui->smart_errorcorrect_checkbox, &ModeStackedWidget::OnSmartErrorCorrectCheckSlot},
        {ui->auto_pinyinblur_checkbox, &ModeStackedWidget::OnFuzzeyToneCheckSlot},
        {ui->selftdefined_phrase_checkbox, &ModeStackedWidget::OnCustomPhraseStateChanged},
        {ui->selftdefined_phrase_checkbox, &ModeStackedWidget::OnSelfdefinedPhraseCheckSlot},
        {ui->four_part_input_checkbox, &ModeStackedWidget::OnFourCharacterInputCheckedSlot},
        {ui->five_input_choose_first_checkbox, &ModeStackedWidget::OnFiveCharacterInputCheckedSlot},
    };
    for (const auto& entry : boxes)
        connect(entry.box, &QCheckBox::stateChanged, this, entry.slot);
    // idToggled fires for the button losing its check as well as the one gaining it.
    connect(m_modeGroup, &QButtonGroup::idToggled, this, &ModeStackedWidget::ChangePinyinModeType);

    const struct {
        QPushButton* button;
        void (ModeStackedWidget::*slot)();
    } buttons[] = {
        {ui->sp_set_btn, &ModeStackedWidget::OnSPSetBtnClicked},
        {ui->smart_pinyincorrect_btn, &ModeStackedWidget::ShowCorrectErrorDlgSlot},
        {ui->fuzzy_set_btn, &ModeStackedWidget::OnFuzzyBtnClickedSlot},
        {ui->word_associate_set_btn, &ModeStackedWidget::OnSuggestWordSetBtnClicked},
        {ui->selfdefined_phrase_set_btn, &ModeStackedWidget::OnSettingPhraseButtonClicked},
        {ui->imodeTooltipBtn, &ModeStackedWidget::IModeButtonClicked},
        {ui->umodeTooltipBtn, &ModeStackedWidget::UModeButtonClicked},
    };
    for (const auto& entry : buttons)
        connect(entry.button, &QPushButton::clicked, this, entry.slot);
}

void ModeStackedWidget::OnUModeCheckedSlot(int state)
{
    Config::Instance()->SetUModeFlag(flagOf(state));
}

void ModeStackedWidget::OnIModeCheckedSlot(int state)
{
    Config::Instance()->SetIModeFlag(flagOf(state));
}

void ModeStackedWidget::OnSmartPhraseCheckedSlot(int state)
{
    Config::Instance()->SetSmartPharse(flagOf(state));
}

void ModeStackedWidget::OnWordAssociateCheckedSlot(int state)
{
    Config::Instance()->SetPhraseSuggestionFlag(flagOf(state));
    // Button and flag follow the same box state, so the button is enabled only while the option is
    // on.
    ui->word_associate_set_btn->setEnabled(state == Qt::Checked);
}

void ModeStackedWidget::OnSmartErrorCorrectCheckSlot(int state)
{
    Config::Instance()->SetPhoneCorrectSwitch(flagOf(state));
    ui->smart_pinyincorrect_btn->setEnabled(state == Qt::Checked);
}

void ModeStackedWidget::OnFuzzeyToneCheckSlot(int state)
{
    Config::Instance()->SetFuzzySwitch(flagOf(state));
    ui->fuzzy_set_btn->setEnabled(state == Qt::Checked);
}

void ModeStackedWidget::OnCustomPhraseStateChanged(int state)
{
    Config::Instance()->SetIsUseCustomizePhrase(flagOf(state));
    ui->selfdefined_phrase_set_btn->setEnabled(state == Qt::Checked);
}

void ModeStackedWidget::OnSelfdefinedPhraseCheckSlot(int state)
{
    OnCustomPhraseStateChanged(state);
}

void ModeStackedWidget::OnFourCharacterInputCheckedSlot(int state)
{
    Config::Instance()->SetFourUniqueFlag(flagOf(state));
}

void ModeStackedWidget::OnFiveCharacterInputCheckedSlot(int state)
{
    Config::Instance()->SetFiveUniqueFlag(flagOf(state));
}

void ModeStackedWidget::ChangePinyinModeType(int index, bool state)
{
    // Drops the unchecking half of the toggle pair, so each mode change is handled once.
    if (!state)
        return;
    Config* config = Config::Instance();
    // The id is stored as is: 0 for full pinyin, 1 for shuangpin.
    config->SetPInyinMode(index);
    if (index == kFullPinyin) {
        ui->sp_set_btn->hide();
        // Re-checking from the store fires the slots again, but they write back the same values.
        ShowPinyinOnlyOptions(true);
    } else if (index == kShuangpin) {
        // Unchecking the boxes stores 0 through their slots; the user's
        // choices are put back afterwards so that only the view changes.
        const int imode = config->GetIModeFlag();
        const int umode = config->GetUModeFlag();
        const int proofread = config->GetPhoneCorrectSwitch();
        ui->sp_set_btn->show();
        ShowPinyinOnlyOptions(false);
        // Restored after the view change, so the stored i-mode, u-mode and correction choices
        // return when full pinyin is chosen again.
        config->SetIModeFlag(imode);
        config->SetUModeFlag(umode);
        config->SetPhoneCorrectSwitch(proofread);
    }
}

void ModeStackedWidget::OnSPSetBtnClicked()
{
    // Refreshed before every exec so the list reflects the current schemes.
    m_spSchemeDialog->RefreshTheSchemeList();
    m_spSchemeDialog->exec();
}

void ModeStackedWidget::ShowCorrectErrorDlgSlot()
{
    // The stored mask is reloaded each time, so boxes left unconfirmed by a cancel do not carry
    // over.
    m_correctDialog->SetInitValue(Config::Instance()->GetPhoneCorrectConfig());
    m_correctDialog->exec();
}

void ModeStackedWidget::OnFuzzyBtnClickedSlot()
{
    m_fuzzyDialog->SetInitValue(Config::Instance()->GetFuzzyConfig());
    m_fuzzyDialog->exec();
}

void ModeStackedWidget::OnSuggestWordSetBtnClicked()
{
    // Reloaded before each exec for the same reason as the other sub-dialogs.
    m_suggestDialog->ReloadWidget();
    m_suggestDialog->exec();
}

void ModeStackedWidget::OnSettingPhraseButtonClicked()
{
    // A fresh dialog each time, on the stack and destroyed when exec returns.
    ToViewPhraseDialog dialog(this);
    dialog.exec();
}

void ModeStackedWidget::ShowToolTipAtOnce(QAbstractButton* button)
{
    // Posted rather than sent, so it is handled by the event loop after the click returns; the
    // global position is the cursor, and the tooltip appears there.
    QApplication::postEvent(button, new QHelpEvent(QEvent::ToolTip, button->pos(), QCursor::pos()));
}

void ModeStackedWidget::IModeButtonClicked()
{
    ShowToolTipAtOnce(ui->imodeTooltipBtn);
}

void ModeStackedWidget::UModeButtonClicked()
{
    ShowToolTipAtOnce(ui->umodeTooltipBtn);
}

void ModeStackedWidget::InputModeSwitchSlot(int index)
{
    // Any index other than 0 or 1 leaves both frames as they are.
    if (index == 0) {
        ui->wubi_frame->hide();
        ui->pinyin_frame->show();
    } else if (index == 1) {
        ui->wubi_frame->show();
        ui->pinyin_frame->hide();
    }
}

void ModeStackedWidget::OnInputModeChanged(int) {}

void ModeStackedWidget::OnSmartErrorConfigChangedSlot() {}
