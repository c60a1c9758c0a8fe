/*
 * Shows five pinyin correction rules as check boxes over one int mask. The constructor builds and
 * styles the form, names each box after its rule and wires the four buttons. The mask starts with
 * every rule on until SetInitValue replaces it and refreshes the boxes. Confirm rebuilds the mask
 * from the boxes, stores it in Config, emits settingChanged and accepts. Reset, cancel and close
 * store nothing.
 */
#include "phonecorrectdlg.h"

#include "checkboxbits.h"
#include "config.h"
#include "generalstyledefiner.h"
#include "ui_phonecorrectdlg.h"

namespace {
// 31 has the low five bits set, one for each rule box.
const int kAllRules = 31;
} // namespace

PhoneCorrectDlg::PhoneCorrectDlg(QWidget* parent)
    : CustomizeQWidget(parent)
    , ui(new Ui_PhoneCorrectDlg)
    , m_mask(kAllRules)
{
    ui->setupUi(this);
    ui->logo_label->setProperty("type", QStringLiteral("h1"));
    setWindowTitle(QStringLiteral("拼音纠错设置"));
    setStyleSheet(QStringLiteral("#PhoneCorrectDlg  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));

    // Names and boxes are in the same order, so index i pairs rule name i with box i.
    m_ruleNames = QStringList{"gn", "mg", "iou", "uei", "uen"};
    m_checkBoxes = {ui->gn_ng_Check, ui->mg_ng_Check, ui->iou_iu_Check, ui->uei_ui_Check, ui->uen_un_Check};
    for (int i = 0; i < m_checkBoxes.size(); ++i)
        m_checkBoxes[i]->setObjectName(m_ruleNames[i]);

    for (QWidget* button : {ui->resetBtn, ui->confirmBtn, ui->cancelBtn})
        button->setProperty("type", QStringLiteral("normalBtn"));
    ui->close_btn->setProperty("type", QStringLiteral("closeBtn"));

    connect(ui->resetBtn, &QPushButton::clicked, this, &PhoneCorrectDlg::onResetBtn);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &PhoneCorrectDlg::onCancelBtn);
    connect(ui->confirmBtn, &QPushButton::clicked, this, &PhoneCorrectDlg::onOKBtn);
    connect(ui->close_btn, &QPushButton::clicked, this, &PhoneCorrectDlg::onCloseBtn);
}

PhoneCorrectDlg::~PhoneCorrectDlg()
{
    delete ui;
}

void PhoneCorrectDlg::SetInitValue(int mask)
{
    m_mask = mask;
    InitCheckState();
}

int PhoneCorrectDlg::GetCongigResult() const
{
    return m_mask;
}

void PhoneCorrectDlg::SaveConfig()
{
    Config::Instance()->SetPhoneCorrectConfig(m_mask);
}

void PhoneCorrectDlg::InitCheckState()
{
    CheckBoxBits::Show(m_checkBoxes, m_mask);
}

void PhoneCorrectDlg::onCancelBtn()
{
    // m_mask keeps its previous value; changes to the boxes are not stored.
    reject();
}

// Bits above the five rules are dropped: the mask is built from the boxes.
void PhoneCorrectDlg::onOKBtn()
{
    m_mask = CheckBoxBits::Checked(m_checkBoxes, m_ruleNames);
    SaveConfig();
    emit settingChanged();
    accept();
}

void PhoneCorrectDlg::onResetBtn()
{
    // Reset checks every rule, unlike the fuzzy dialog, which clears its boxes; nothing is stored
    // until confirm.
    CheckBoxBits::SetAll(m_checkBoxes, true);
}

void PhoneCorrectDlg::onCloseBtn()
{
    close();
}
