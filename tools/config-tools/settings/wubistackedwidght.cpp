/*
 * Keeps the wubi settings page and Config in step. Construction fills the controls from Config,
 * styles them, and only then connects each control's change signal to a slot that writes that one
 * value into Config at once. LoadConfigInfo repeats the fill with those connections taken down, so
 * showing values writes nothing back. ResetConfigInfo sets the controls with the connections up,
 * so each control that changes writes its shown value through its slot. The edition radio buttons
 * sit in a button group whose ids, 0 and 1, are the values SetWBVersion receives.
 */
#include "wubistackedwidght.h"

#include "config.h"
#include "generalstyledefiner.h"
#include "ui_wubistackedwidght.h"

#include <QButtonGroup>
#include <QPixmap>

namespace {

// Button-group ids of the edition radio buttons; OnVersionRadioButtonToggled passes the id
// straight to SetWBVersion.
const int kVersion86 = 0;
const int kVersion98 = 1;

int CheckedValue(int state)
{
    // Qt::PartiallyChecked also gives 0, so only a fully checked box stores 1.
    return state == Qt::Checked ? 1 : 0;
}

} // namespace

wubistackedwidght::wubistackedwidght(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_wubistackedwidght)
{
    ui->setupUi(this);
    // InitConfig runs before InitWidght connects the signals, so filling the controls from Config
    // writes nothing back.
    InitConfig();
    InitWidght();
}

wubistackedwidght::~wubistackedwidght()
{
    delete ui;
}

void wubistackedwidght::InitConfig()
{
    const Config* config = Config::Instance();
    // Each flag counts as on when nonzero; the edition shows 98 for any nonzero version and 86 for
    // zero.
    ui->four_part_input_checkbox->setChecked(config->GetFourUniqueFlag() != 0);
    ui->five_input_choose_first_checkbox->setChecked(config->GetFiveUniqueFlag() != 0);
    ui->enter_cancel_checkbox->setChecked(config->GetWBEnterCancel() != 0);
    ui->no_candidate_cancel_checkbox->setChecked(config->GetWbNoCandidateCancel() != 0);
    ui->wubi_dynamic_rate->setChecked(config->UseDynamicWubiRate() != 0);
    (config->GetWBVersion() ? ui->version98_radio_button : ui->version86_radio_button)->setChecked(true);
    ui->wubi_hint_checkbox->setChecked(config->GetIsWBHint() != 0);
}

void wubistackedwidght::InitWidght()
{
    const QString style = GeneralStyleDefiner::ApplicationStyleSheet();
    if (!style.isEmpty())
        setStyleSheet(style);
    for (QWidget* radio : {ui->version86_radio_button, ui->version98_radio_button})
        radio->setFocusPolicy(Qt::NoFocus);

    // A QButtonGroup is exclusive by default, so checking one edition unchecks the other;
    // idToggled fires for both buttons, and the slot acts only on the checked one.
    m_versionGroup = new QButtonGroup(this);
    m_versionGroup->addButton(ui->version86_radio_button, kVersion86);
    m_versionGroup->addButton(ui->version98_radio_button, kVersion98);

    // The "type" property is what the style sheet's property selectors match, so these widgets
    // take the header style.
    setProperty("type", QStringLiteral("h1"));
    for (QWidget* header : {ui->label_input_style, ui->label_special_behavior, ui->label_advanced_option})
        header->setProperty("type", QStringLiteral("h1"));
    // One pixmap loaded from the resources serves all three image labels.
    const QPixmap picture(QStringLiteral(":/image/config/smart_option.png"));
    for (QLabel* image : {ui->wubi_option_image_label, ui->wubi_option_image_label_2, ui->wubi_option_image_label_3})
        image->setPixmap(picture);
    // Connecting last keeps every setChecked above from reaching the slots.
    ConnectSignals();
}

void wubistackedwidght::ConnectSignals()
{
    using Page = wubistackedwidght;
    connect(ui->four_part_input_checkbox, &QCheckBox::stateChanged, this, &Page::OnFourCharacterInputCheckedSlot);
    connect(ui->five_input_choose_first_checkbox, &QCheckBox::stateChanged, this, &Page::OnFiveCharacterInputCheckedSlot);
    connect(m_versionGroup, &QButtonGroup::idToggled, this, &Page::OnVersionRadioButtonToggled);
    connect(ui->wubi_hint_checkbox, &QCheckBox::stateChanged, this, &Page::OnHintCheckedSlot);
    connect(ui->enter_cancel_checkbox, &QCheckBox::stateChanged, this, &Page::OnEnterCancelInputCheckedSlot);
    connect(ui->no_candidate_cancel_checkbox, &QCheckBox::stateChanged, this, &Page::OnNoCandidateCancelInputCheckedSlot);
    connect(ui->wubi_dynamic_rate, &QCheckBox::stateChanged, this, &Page::OnDynamicWubiRateChekedSlot);
}

// Only the page's own connections go: the widgets keep those the framework
// made for itself.
void wubistackedwidght::DisconnectSignals()
{
    // This list must name the same senders as ConnectSignals; a sender missing here would keep
    // writing to Config while LoadConfigInfo refills the controls.
    const QObject* senders[] = {ui->four_part_input_checkbox, ui->five_input_choose_first_checkbox, m_versionGroup,
                                ui->wubi_hint_checkbox, ui->enter_cancel_checkbox, ui->no_candidate_cancel_checkbox,
                                ui->wubi_dynamic_rate};
    for (const QObject* sender : senders)
        disconnect(sender, nullptr, this, nullptr);
}

void wubistackedwidght::LoadConfigInfo()
{
    // Disconnecting first keeps the refill from writing each shown value back into Config.
    DisconnectSignals();
    InitConfig();
    ConnectSignals();
}

// The two cancel habits are not among the keys Config resets; unchecking
// their boxes here writes 0 through the slots.
void wubistackedwidght::ResetConfigInfo()
{
    // The connections stay up here, so each control whose state changes writes its new value; a
    // control already in the requested state emits nothing and writes nothing.
    ui->version86_radio_button->setChecked(true);
    ui->four_part_input_checkbox->setChecked(true);
    ui->five_input_choose_first_checkbox->setChecked(true);
    ui->wubi_hint_checkbox->setChecked(false);
    ui->enter_cancel_checkbox->setChecked(false);
    ui->no_candidate_cancel_checkbox->setChecked(false);
    // The box takes the value Config already holds, so it emits only when the box and Config
    // differ.
    ui->wubi_dynamic_rate->setChecked(Config::Instance()->UseDynamicWubiRate() != 0);
}

void wubistackedwidght::OnFourCharacterInputCheckedSlot(int state)
{
    Config::Instance()->SetFourUniqueFlag(CheckedValue(state));
}

void wubistackedwidght::OnFiveCharacterInputCheckedSlot(int state)
{
    Config::Instance()->SetFiveUniqueFlag(CheckedValue(state));
}

void wubistackedwidght::OnNoCandidateCancelInputCheckedSlot(int state)
{
    Config::Instance()->SetWBNoCandidateCancel(CheckedValue(state));
}

void wubistackedwidght::OnEnterCancelInputCheckedSlot(int state)
{
    Config::Instance()->SetWBEnterCancel(CheckedValue(state));
}

void wubistackedwidght::OnVersionRadioButtonToggled(int id, bool checked)
{
    // Unchecking the old edition arrives here too, with checked false, and is ignored, so one
    // switch writes once.
    if (checked)
        Config::Instance()->SetWBVersion(id);
}

void wubistackedwidght::OnHintCheckedSlot(int state)
{
    Config::Instance()->SetIsWBHint(CheckedValue(state));
}

void wubistackedwidght::OnDynamicWubiRateChekedSlot(int state)
{
    Config::Instance()->SetUseDynamicWubiRate(CheckedValue(state));
}
