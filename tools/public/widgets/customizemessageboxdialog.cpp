/*
 * Builds the notice box from its designer form: the message goes into the labels, the box is
 * styled and sized to it, and then the three buttons are wired to end the dialog. OK accepts,
 * while Cancel and the close button both reject, so a caller of exec sees only Accepted or
 * Rejected. SetTitle, EnableWithReturnValue and SetCancelDefault change a box already built,
 * before it is shown.
 */
#include "customizemessageboxdialog.h"

#include "generalstyledefiner.h"
#include "messagefitter.h"
#include "ui_customizemessageboxdialog.h"

#include <QIcon>

CustomizeMessageBoxDialog::CustomizeMessageBoxDialog(const QString& text, QWidget* parent)
    : CustomizeQWidget(parent)
    , m_text(text)
    , m_ui(new Ui::CustomizeMessageBoxDialog)
{
    m_ui->setupUi(this);

    MessageFitter::PutText(m_ui->title_label, m_ui->content_label, m_text);

    // Without the sheet the application's own sheet still gives the look.
    const QString sheet = GeneralStyleDefiner::ApplicationStyleSheet();
    if (!sheet.isEmpty())
        setStyleSheet(sheet);
    // Fit runs after the sheet is set, so the sizes it works from are the ones the sheet gives.
    MessageFitter::Fit(this, m_ui->layoutWidget, m_ui->content_label);

    setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));
    setWindowTitle(QStringLiteral("提示窗口"));

    m_ui->ok_push_button->setProperty("type", "normalBtn");
    m_ui->cancel_push_btn->setProperty("type", "normalBtn");
    m_ui->close_push_button->setProperty("type", "closeBtn");

    connect(m_ui->close_push_button, &QPushButton::clicked, this, &CustomizeMessageBoxDialog::OnCloseButtonClicked);
    connect(m_ui->ok_push_button, &QPushButton::clicked, this, &CustomizeMessageBoxDialog::OnOkButtonClicked);
    connect(m_ui->cancel_push_btn, &QPushButton::clicked, this, &CustomizeMessageBoxDialog::OnCancelBtnClicked);
}

CustomizeMessageBoxDialog::~CustomizeMessageBoxDialog()
{
    delete m_ui;
}

void CustomizeMessageBoxDialog::SetTitle(QString title)
{
    m_ui->title_label->setText(title);
}

void CustomizeMessageBoxDialog::EnableWithReturnValue(bool withCancel)
{
    m_ui->cancel_push_btn->setVisible(withCancel);
}

void CustomizeMessageBoxDialog::SetCancelDefault()
{
    // OK loses both its default flags, or it could still take Enter. The focus on Cancel makes
    // Cancel the button that Enter presses.
    m_ui->ok_push_button->setDefault(false);
    m_ui->ok_push_button->setAutoDefault(false);
    m_ui->cancel_push_btn->setAutoDefault(true);
    m_ui->cancel_push_btn->setDefault(true);
    m_ui->cancel_push_btn->setFocus();
}

void CustomizeMessageBoxDialog::OnOkButtonClicked()
{
    accept();
}

void CustomizeMessageBoxDialog::OnCancelBtnClicked()
{
    reject();
}

void CustomizeMessageBoxDialog::OnCloseButtonClicked()
{
    reject();
}
