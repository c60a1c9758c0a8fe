#include "registerstackedwidgetform.h"

#include "passwordformrows.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void Ui_RegisterStackedWidget::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("RegisterStackedWidget"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 30, 20, 30);
    column->setSpacing(12);
    column->addStretch(1);

    title_label = new QLabel(page);
    title_label->setObjectName(QStringLiteral("title_label"));
    column->addWidget(title_label, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    account_lineedit = PasswordFormRows::AddField(column, page, "account_lineedit", "account_tip_lable",
                                                  &account_tip_lable);
    password_lineedit = PasswordFormRows::AddField(column, page, "password_lineedit", "password_tip_label",
                                                   &password_tip_label);
    confirm_password_lineedit = PasswordFormRows::AddField(column, page, "confirm_password_lineedit",
                                                           "confirm_password_tip_label", &confirm_password_tip_label);

    tipinfo_label = new QLabel(page);
    tipinfo_label->setObjectName(QStringLiteral("tipinfo_label"));
    tipinfo_label->setMinimumHeight(20);
    tipinfo_label->setAlignment(Qt::AlignCenter);
    tipinfo_label->setWordWrap(true);
    column->addWidget(tipinfo_label);

    register_btn = new QPushButton(page);
    register_btn->setObjectName(QStringLiteral("register_btn"));
    column->addWidget(register_btn, 0, Qt::AlignHCenter);
    login_btn = PasswordFormRows::AddLinkRow(column, page, "login_btn", &line_2, &line);
    column->addStretch(2);
}
