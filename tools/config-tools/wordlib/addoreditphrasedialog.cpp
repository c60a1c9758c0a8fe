/*
 * A dialog that adds a phrase or edits an existing one. The constructor builds the widgets, titles
 * them by kind and, only when editing with a phrase given, copies that phrase into the fields. On
 * OK the fields are checked in turn, and the first failure is shown in a notice while the dialog
 * stays open. A valid phrase is packed into a PHRASE, emitted with the dialog's index through
 * SignalToSavePhrase and the dialog closes. Cancel and the close button close it without emitting.
 */
#include "addoreditphrasedialog.h"

#include "customizeqtextedit.h"
#include "generalstyledefiner.h"
#include "msgboxutils.h"
#include "phrasemodel.h"
#include "phrasevalidator.h"
#include "ui_addoreditphrasedialog.h"

#include <QListView>

namespace {

// The notice text in ValidPhrase also says 100, so the two must change together.
constexpr int kMaxContentLength = 100;

} // namespace

AddOrEditPhraseDialog::AddOrEditPhraseDialog(PHRASE_TITLE kind, int phrase_index, const PHRASE* phrase, QWidget* parent)
    : CustomizeQWidget(parent)
    , m_kind(kind)
    , m_phraseIndex(phrase_index)
    , ui(new Ui_AddPhrase)
{
    Init(phrase);
}

AddOrEditPhraseDialog::~AddOrEditPhraseDialog() = default;

void AddOrEditPhraseDialog::Init(const PHRASE* phrase)
{
    SetUpCustomizeUI();
    SetDialogTitle();
    // An add dialog, or an edit without a phrase, starts blank with the first display position
    // selected by SetUpCustomizeUI.
    if (m_kind == PHRASE_EDIT && phrase)
        FillPhraseDataToEveryCell(*phrase);
    connect(ui->push_button_ok, &QPushButton::clicked, this, &AddOrEditPhraseDialog::OnOkButtonClicked);
    connect(ui->close_push_button, &QPushButton::clicked, this, &AddOrEditPhraseDialog::OnCloseButtonClicked);
    connect(ui->push_button_cancel, &QPushButton::clicked, this, &AddOrEditPhraseDialog::OnCloseButtonClicked);
}

void AddOrEditPhraseDialog::SetUpCustomizeUI()
{
    ui->setupUi(this);
    ui->widget->setAttribute(Qt::WA_StyledBackground);
    ui->display_position_comboBox->setView(new QListView(ui->display_position_comboBox));
    ui->display_position_comboBox->setCurrentIndex(0);
    SetStyleSheet();
}

void AddOrEditPhraseDialog::SetDialogTitle()
{
    ui->title_label->setText(m_kind == PHRASE_ADD ? QStringLiteral("新增短语") : QStringLiteral("编辑短语"));
}

void AddOrEditPhraseDialog::SetStyleSheet()
{
    setStyleSheet(QStringLiteral("#AddPhrase  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
}

void AddOrEditPhraseDialog::FillPhraseDataToEveryCell(const PHRASE& phrase)
{
    ui->line_edit_phrase_name->setText(phrase.abbr);
    // A position read from a file outside 0 to 9 selects no item.
    ui->display_position_comboBox->setCurrentIndex(phrase.position >= 0 && phrase.position <= 9 ? phrase.position : -1);
    ui->textEdit->setPlainText(phrase.content);
}

bool AddOrEditPhraseDialog::ValidPhrase(QString& message) const
{
    const QString name = ui->line_edit_phrase_name->text();
    const QString content = ui->textEdit->toPlainText();
    if (name.isEmpty()) {
        message = QStringLiteral("短语名不能为空！");
        return false;
    }
    if (!PhraseValidator::IsValidAbbr(name, message))
        return false;
    if (content.isEmpty()) {
        message = QStringLiteral("短语内容不能为空！");
        return false;
    }
    if (content.contains(QLatin1Char('='))) {
        message = QStringLiteral("短语内容中不能包含符号\"=\"");
        return false;
    }
    // QString::size counts UTF-16 units, so a character outside the basic plane counts as two
    // towards the limit.
    if (content.size() > kMaxContentLength) {
        message = QStringLiteral("短语长度不能超过100个字符！");
        return false;
    }
    if (PhraseModel::Instance()->IsRepeat(name, content, m_phraseIndex)) {
        message = QStringLiteral("该短语已存在！");
        return false;
    }
    return true;
}

void AddOrEditPhraseDialog::WrapPhrase(PHRASE& phrase) const
{
    phrase.abbr = ui->line_edit_phrase_name->text();
    phrase.content = ui->textEdit->toPlainText();
    // Gives -1 when no item is selected, as after an edit whose stored position was outside 0 to 9
    // and was not changed.
    phrase.position = ui->display_position_comboBox->currentIndex();
    phrase.state = m_kind == PHRASE_ADD ? 3 : 1;
}

void AddOrEditPhraseDialog::OnOkButtonClicked()
{
    QString message;
    if (!ValidPhrase(message)) {
        MsgBoxUtils::NoticeMsgBox(message, QStringLiteral("系统提示"), false, this);
        return;
    }
    PHRASE phrase;
    WrapPhrase(phrase);
    // The save request is emitted before close(), so the receiver gets the phrase while the dialog
    // still exists.
    emit SignalToSavePhrase(phrase, m_phraseIndex);
    close();
}

void AddOrEditPhraseDialog::OnCloseButtonClicked()
{
    close();
}
