#include "phraseoptionwidget.h"

#include "msgboxutils.h"
#include "phrasemodel.h"
#include "toviewphrasedialog.h"
#include "ui_phraseoptionwidget.h"

#include <QPointer>

// The buttons are 72 wide, not 80: two of 80 would not fit the 152 pixels
// of the list's last column.
PhraseOptionWidget::PhraseOptionWidget(int phrase_index, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_PhraseOptionWidget)
    , m_phraseIndex(phrase_index)
{
    ui->setupUi(this);
    connect(ui->edit_push_button, &QPushButton::clicked, this, &PhraseOptionWidget::OnEditButtonClicked);
    connect(ui->delete_push_button, &QPushButton::clicked, this, &PhraseOptionWidget::OnDeleteButtonClicked);
}

PhraseOptionWidget::~PhraseOptionWidget() = default;

void PhraseOptionWidget::OnEditButtonClicked()
{
    emit OptionPhraseButtonClicked(0, m_phraseIndex);
}

void PhraseOptionWidget::OnDeleteButtonClicked()
{
    // While the question is open the list may be refilled, which deletes
    // this row, and the phrase file may be read again, which gives the
    // phrases new keys. So the phrase asked about is remembered by its
    // abbreviation and content, and the list by a guarded pointer.
    const PHRASE asked = PhraseModel::Instance()->GetParsedPhrase().value(m_phraseIndex);
    const QPointer<PhraseOptionWidget> row(this);
    const QPointer<ToViewPhraseDialog> list(qobject_cast<ToViewPhraseDialog*>(window()));
    // Enter keeps the phrase: only 确定 deletes it.
    if (!MsgBoxUtils::ConfirmMsgBox(QStringLiteral("确定要删除吗？")))
        return;
    const int key = PhraseModel::Instance()->FindListedPhrase(asked.abbr, asked.content);
    if (key < 0 || (!row && !list)) {
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("该短语已不在列表中，未删除。"));
        return;
    }
    if (row)
        emit OptionPhraseButtonClicked(1, key);
    else
        list->OnOptionPhraseClicked(1, key);
}
