#include "phraseoptionwidget.h"

#include "msgboxutils.h"
#include "phrasedialogparts.h"

#include <QHBoxLayout>
#include <QPushButton>

PhraseOptionWidget::PhraseOptionWidget(int phrase_index, QWidget* parent)
    : QWidget(parent)
    , m_phraseIndex(phrase_index)
{
    setWindowTitle(QStringLiteral("Form"));
    QPushButton* remove = PhraseDialogParts::MakeButton(this, "delete_push_button", QStringLiteral("删除"), "noborderbtn");
    QPushButton* edit = PhraseDialogParts::MakeButton(this, "edit_push_button", QStringLiteral("编辑"), "noborderbtn");
    // Two buttons side by side fill the 152 pixels of the column.
    remove->setFixedWidth(72);
    edit->setFixedWidth(72);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(edit);
    connect(edit, &QPushButton::clicked, this, &PhraseOptionWidget::OnEditButtonClicked);
    connect(remove, &QPushButton::clicked, this, &PhraseOptionWidget::OnDeleteButtonClicked);
}

PhraseOptionWidget::~PhraseOptionWidget() = default;

void PhraseOptionWidget::OnEditButtonClicked()
{
    emit OptionPhraseButtonClicked(0, m_phraseIndex);
}

void PhraseOptionWidget::OnDeleteButtonClicked()
{
    // Enter keeps the phrase: only 确定 deletes it.
    if (MsgBoxUtils::ConfirmMsgBox(QStringLiteral("确定要删除吗？")))
        emit OptionPhraseButtonClicked(1, m_phraseIndex);
}
