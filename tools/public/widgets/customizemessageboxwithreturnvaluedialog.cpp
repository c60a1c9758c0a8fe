/*
 * Builds the question box from its designer form, like the notice box but with its own white
 * dialog rule with a blue border, and with a Cancel button that is always shown. The text is
 * placed, the sheet is set and the box is then sized to the message. OK accepts, while Cancel and
 * the close button both reject.
 */
#include "customizemessageboxwithreturnvaluedialog.h"

#include "messagefitter.h"
#include "ui_customizemessageboxwithreturnvaluedialog.h"

CustomizeMessageBoxWithReturnValueDialog::CustomizeMessageBoxWithReturnValueDialog(const QString& text,
                                                                                   QWidget* parent)
    : CustomizeQWidget(parent)
    , m_text(text)
    , m_ui(new Ui::CustomizeMessageBoxWithReturnValueDialog)
{
    m_ui->setupUi(this);

    MessageFitter::PutText(m_ui->title_label, m_ui->content_label, m_text);

    // This rule covers only the dialog itself; the look of the buttons comes from rules that
    // select on the type property set below.
    setStyleSheet(QStringLiteral(
        " QDialog {  border : 1px solid rgb(51, 153, 214); background-color : rgb(255, 255, 255); } "));
    MessageFitter::Fit(this, m_ui->layoutWidget, m_ui->content_label);

    m_ui->ok_push_button->setProperty("type", "normalBtn");
    m_ui->cancel_push_button->setProperty("type", "normalBtn");
    m_ui->close_push_button->setProperty("type", "closeBtn");

    connect(m_ui->close_push_button, &QPushButton::clicked, this,
            &CustomizeMessageBoxWithReturnValueDialog::OnCloseButtonClicked);
    connect(m_ui->ok_push_button, &QPushButton::clicked, this,
            &CustomizeMessageBoxWithReturnValueDialog::OnOkButtonClicked);
    connect(m_ui->cancel_push_button, &QPushButton::clicked, this,
            &CustomizeMessageBoxWithReturnValueDialog::OnCancelButtonClicked);
}

// m_ui was made in the constructor and is owned here.
CustomizeMessageBoxWithReturnValueDialog::~CustomizeMessageBoxWithReturnValueDialog()
{
    delete m_ui;
}

void CustomizeMessageBoxWithReturnValueDialog::OnOkButtonClicked()
{
    accept();
}

void CustomizeMessageBoxWithReturnValueDialog::OnCancelButtonClicked()
{
    reject();
}

void CustomizeMessageBoxWithReturnValueDialog::OnCloseButtonClicked()
{
    reject();
}
