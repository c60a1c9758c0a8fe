/*
 * A small, white, bordered window that shows the example text given through SetTemplateText; its
 * close button only closes the window.
 */
#include "importwordlibtemplatedlg.h"

#include "generalstyledefiner.h"
#include "ui_importwordlibtemplatedlg.h"

ImportWordlibTemplateDlg::ImportWordlibTemplateDlg(QWidget* parent)
    : CustomizeQWidget(parent)
    , ui(new Ui_ImportWordlibTemplateDlg)
{
    ui->setupUi(this);
    // This object name is what the style sheet's #ImportWordlibTemplateDlg selector matches.
    setObjectName(QStringLiteral("ImportWordlibTemplateDlg"));
    setStyleSheet(QStringLiteral("#ImportWordlibTemplateDlg { %1 background-color: white; }")
                      .arg(GeneralStyleDefiner::BorderStyle()));
    ui->close_btn->setStyleSheet(QStringLiteral(
        " QPushButton { image : url(:/image/close.svg); border : 0px solid; } "
        " QPushButton:hover { image : url(:/image/close_hover.svg); } "));
    connect(ui->close_btn, &QPushButton::clicked, this, &QDialog::close);
}

ImportWordlibTemplateDlg::~ImportWordlibTemplateDlg() = default;

void ImportWordlibTemplateDlg::SetTemplateText(QString text)
{
    // Each call replaces the whole example, shown as plain text.
    ui->textEdit->clear();
    ui->textEdit->setPlainText(text);
}
