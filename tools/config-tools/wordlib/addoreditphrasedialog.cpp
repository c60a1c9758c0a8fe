#include "addoreditphrasedialog.h"

#include "customizeqtextedit.h"
#include "generalstyledefiner.h"
#include "msgboxutils.h"
#include "phrasedialogparts.h"
#include "phrasemodel.h"
#include "phrasevalidator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxContentLength = 100;

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

QLabel* MakeSeparator(QWidget* parent, const char* objectName)
{
    QLabel* line = MakeLabel(parent, objectName, QString());
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral(" QLabel {  background-color : rgb(51, 153, 255);  border : 0px solid; } "));
    return line;
}

} // namespace

AddOrEditPhraseDialog::AddOrEditPhraseDialog(PHRASE_TITLE kind, int phrase_index, const PHRASE* phrase, QWidget* parent)
    : CustomizeQWidget(parent)
    , m_kind(kind)
    , m_phraseIndex(phrase_index)
{
    Init(phrase);
}

AddOrEditPhraseDialog::~AddOrEditPhraseDialog() = default;

void AddOrEditPhraseDialog::Init(const PHRASE* phrase)
{
    SetUpCustomizeUI();
    SetDialogTitle();
    if (m_kind == PHRASE_EDIT && phrase)
        FillPhraseDataToEveryCell(*phrase);
    connect(m_okButton, &QPushButton::clicked, this, &AddOrEditPhraseDialog::OnOkButtonClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &AddOrEditPhraseDialog::OnCloseButtonClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &AddOrEditPhraseDialog::OnCloseButtonClicked);
}

void AddOrEditPhraseDialog::SetUpCustomizeUI()
{
    setObjectName(QStringLiteral("AddPhrase"));
    setWindowTitle(QStringLiteral("新建短语库"));
    setFixedSize(371, 500);
    const PhraseDialogParts::TitleBand band = PhraseDialogParts::MakeTitleBand(this, QString());
    m_titleLabel = band.title;
    m_closeButton = band.close;

    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("line_edit_phrase_name"));
    m_positionBox = new QComboBox(this);
    m_positionBox->setObjectName(QStringLiteral("display_position_comboBox"));
    m_positionBox->setFixedSize(120, 26);
    m_positionBox->setView(new QListView(m_positionBox));
    m_positionBox->setMaxVisibleItems(10);
    m_positionBox->addItem(QStringLiteral("默认"));
    for (int position = 1; position <= 9; ++position)
        m_positionBox->addItem(QString::number(position));
    m_positionBox->setCurrentIndex(0);
    m_contentEdit = new CustomizeQTextEdit(this);
    m_contentEdit->setObjectName(QStringLiteral("textEdit"));
    m_contentEdit->setAcceptRichText(false);
    m_okButton = PhraseDialogParts::MakeButton(this, "push_button_ok", QStringLiteral("确定"));
    m_cancelButton = PhraseDialogParts::MakeButton(this, "push_button_cancel", QStringLiteral("取消"));

    auto* form = new QGridLayout;
    form->setContentsMargins(20, 10, 20, 0);
    form->setVerticalSpacing(8);
    form->addWidget(MakeLabel(this, "label_tip", QStringLiteral("短语名称:")), 0, 0);
    form->addWidget(m_nameEdit, 0, 1);
    form->addWidget(MakeLabel(this, "phrase_name_tip_label",
                              QStringLiteral("说明：最长15个字符，支持半角的英文、数字\n、下划线和冒号。英文开头，大小写敏感，\n"
                                             "数字前必须要有下划线。")),
                    1, 0, 1, 2);
    form->addWidget(MakeSeparator(this, "line_label_1"), 2, 0, 1, 2);
    form->addWidget(MakeLabel(this, "display_position_label", QStringLiteral("显示位置：")), 3, 0);
    form->addWidget(m_positionBox, 3, 1, Qt::AlignLeft);
    form->addWidget(MakeLabel(this, "content_label", QStringLiteral("内容：")), 4, 0, 1, 2);
    form->addWidget(m_contentEdit, 5, 0, 1, 2);
    form->addWidget(MakeLabel(this, "label_tip_2", QStringLiteral("说明：最多100个字符")), 6, 0, 1, 2);
    form->addWidget(MakeSeparator(this, "line_label_2"), 7, 0, 1, 2);
    form->setRowStretch(5, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 15);
    layout->addWidget(band.band);
    layout->addLayout(form, 1);
    QHBoxLayout* buttons = PhraseDialogParts::ButtonRow(m_okButton, m_cancelButton);
    buttons->setContentsMargins(0, 10, 20, 0);
    layout->addLayout(buttons);
    SetStyleSheet();
}

void AddOrEditPhraseDialog::SetDialogTitle()
{
    m_titleLabel->setText(m_kind == PHRASE_ADD ? QStringLiteral("新增短语") : QStringLiteral("编辑短语"));
}

void AddOrEditPhraseDialog::SetStyleSheet()
{
    setStyleSheet(QStringLiteral("#AddPhrase  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
}

void AddOrEditPhraseDialog::FillPhraseDataToEveryCell(const PHRASE& phrase)
{
    m_nameEdit->setText(phrase.abbr);
    // A position read from a file outside 0 to 9 selects no item.
    m_positionBox->setCurrentIndex(phrase.position >= 0 && phrase.position <= 9 ? phrase.position : -1);
    m_contentEdit->setPlainText(phrase.content);
}

bool AddOrEditPhraseDialog::ValidPhrase(QString& message) const
{
    const QString name = m_nameEdit->text();
    const QString content = m_contentEdit->toPlainText();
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
    phrase.abbr = m_nameEdit->text();
    phrase.content = m_contentEdit->toPlainText();
    phrase.position = m_positionBox->currentIndex();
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
    emit SignalToSavePhrase(phrase, m_phraseIndex);
    close();
}

void AddOrEditPhraseDialog::OnCloseButtonClicked()
{
    close();
}
