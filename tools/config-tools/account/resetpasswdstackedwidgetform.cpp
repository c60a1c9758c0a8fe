#include "resetpasswdstackedwidgetform.h"

#include "passwordformrows.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void Ui_ResetPasswdStackedWidget::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("ResetPasswdStackedWidget"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 30, 20, 30);
    column->setSpacing(12);
    column->addStretch(1);

    title_label = new QLabel(page);
    title_label->setObjectName(QStringLiteral("title_label"));
    column->addWidget(title_label, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    old_passwd_lineedit = PasswordFormRows::AddField(column, page, "old_passwd_lineedit", "old_passwd_tip_label",
                                                     &old_passwd_tip_label);
    new_password_lineedit = PasswordFormRows::AddField(column, page, "new_password_lineedit", "password_tip_label",
                                                       &password_tip_label);
    confirm_password_lineedit = PasswordFormRows::AddField(column, page, "confirm_password_lineedit",
                                                           "confirm_password_tip_label", &confirm_password_tip_label);

    tipinfo_label = new QLabel(page);
    tipinfo_label->setObjectName(QStringLiteral("tipinfo_label"));
    tipinfo_label->setMinimumHeight(20);
    tipinfo_label->setAlignment(Qt::AlignCenter);
    tipinfo_label->setWordWrap(true);
    column->addWidget(tipinfo_label);

    confirm_btn = new QPushButton(page);
    confirm_btn->setObjectName(QStringLiteral("confirm_btn"));
    column->addWidget(confirm_btn, 0, Qt::AlignHCenter);
    return_btn = PasswordFormRows::AddLinkRow(column, page, "return_btn", &line_2, &line);
    column->addStretch(2);
}
