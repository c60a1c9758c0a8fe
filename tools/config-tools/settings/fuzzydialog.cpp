/*
 * Shows the fuzzy-pinyin pairs as twelve check boxes over one int mask. The constructor builds the
 * form, styles it and wires the buttons, then shows the mask read from Config. The opener may
 * replace that mask through SetInitValue before each exec. Reset only changes the boxes. Confirm
 * rebuilds the mask from the checked boxes, stores it and accepts. Cancel and close store nothing.
 */
#include "fuzzydialog.h"

#include "checkboxbits.h"
#include "config.h"
#include "generalstyledefiner.h"
#include "ui_fuzzydialog.h"

namespace {
// The engine reads each pair twice: bit i and bit i + 12.
const int kSecondBitOffset = 12;
} // namespace

FuzzyDialog::FuzzyDialog(QWidget* parent)
    : CustomizeQWidget(parent)
    , ui(new Ui_FuzzyDialog)
{
    ui->setupUi(this);
    SetStyleSheet();
    InitWidget();
    ConnectSignalToSlot();
    InitCheckBox();
}

FuzzyDialog::~FuzzyDialog()
{
    delete ui;
}

void FuzzyDialog::SetInitValue(int bits)
{
    m_value = bits;
    InitCheckBox();
}

void FuzzyDialog::SetStyleSheet()
{
    setStyleSheet(QStringLiteral("#FuzzyDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
}

void FuzzyDialog::InitWidget()
{
    // Name index is bit index. Boxes are appended row by row, left then right, so m_checkBoxes[i]
    // matches m_pairNames[i]: row 0 gives zh_z (0) and ch_c (1), and row 1 gives sh_s (2) and k_g
    // (3).
    m_pairNames = QStringList{"zh_z", "ch_c", "sh_s", "k_g", "n_l", "r_l", "h_f", "hu_f", "wang_huang", "ang_an", "eng_en", "ing_in"};
    ui->logo_label->setProperty("type", QStringLiteral("h1"));
    const QList<QCheckBox*> left = {ui->zh_z_checkbox, ui->sh_s_checkbox, ui->n_l_checkbox,
                                    ui->h_f_checkbox, ui->wang_huang_checkbox, ui->eng_en_checkbox};
    const QList<QCheckBox*> right = {ui->ch_c_checkbox, ui->k_g_checkbox, ui->r_l_checkbox,
                                     ui->hu_f_checkbox, ui->ang_an_checkbox, ui->ing_in_checkbox};
    for (int row = 0; row < left.size(); ++row) {
        left[row]->setObjectName(m_pairNames[2 * row]);
        right[row]->setObjectName(m_pairNames[2 * row + 1]);
        m_checkBoxes << left[row] << right[row];
    }
    // Read here so that the constructor's later InitCheckBox call shows the stored value.
    m_value = Config::Instance()->GetFuzzyConfig();
    for (QWidget* button : {ui->reset_btn, ui->confirm_btn, ui->cancel_btn})
        button->setProperty("type", QStringLiteral("normalBtn"));
    ui->close_btn->setProperty("type", QStringLiteral("closeBtn"));
}

void FuzzyDialog::ConnectSignalToSlot()
{
    connect(ui->close_btn, &QPushButton::clicked, this, &FuzzyDialog::close);
    connect(ui->reset_btn, &QPushButton::clicked, this, &FuzzyDialog::ResetSlot);
    connect(ui->confirm_btn, &QPushButton::clicked, this, &FuzzyDialog::ConfirmSlot);
    connect(ui->cancel_btn, &QPushButton::clicked, this, &FuzzyDialog::CancelSlot);
}

// Only the first twelve bits are shown; their twins are written, not read.
void FuzzyDialog::InitCheckBox()
{
    CheckBoxBits::Show(m_checkBoxes, m_value);
}

void FuzzyDialog::ResetSlot()
{
    // Only the boxes change; the stored value stays until confirm.
    CheckBoxBits::SetAll(m_checkBoxes, false);
}

void FuzzyDialog::ConfirmSlot()
{
    const int pairs = CheckBoxBits::Checked(m_checkBoxes, m_pairNames);
    // Example: pairs = 5 gives 5 | (5 << 12) = 5 | 20480 = 20485.
    m_value = pairs | (pairs << kSecondBitOffset);
    Config::Instance()->SetFuzzyConfig(m_value);
    accept();
}

void FuzzyDialog::CancelSlot()
{
    // Neither m_value nor the store changes, and the unconfirmed box states stay until the next
    // SetInitValue.
    close();
}
