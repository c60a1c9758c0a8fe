#include "enrollstackedwidgetform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void Ui_EnrollStackedWidget::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("EnrollStackedWidget"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 30, 20, 30);
    column->setSpacing(12);
    column->addStretch(1);

    title_label = new QLabel(page);
    title_label->setObjectName(QStringLiteral("title_label"));
    column->addWidget(title_label, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    account_lineedit = new QLineEdit(page);
    account_lineedit->setObjectName(QStringLiteral("account_lineedit"));
    column->addWidget(account_lineedit, 0, Qt::AlignHCenter);
    password_lineedit = new QLineEdit(page);
    password_lineedit->setObjectName(QStringLiteral("password_lineedit"));
    column->addWidget(password_lineedit, 0, Qt::AlignHCenter);

    tip_info_label = new QLabel(page);
    tip_info_label->setObjectName(QStringLiteral("tip_info_label"));
    tip_info_label->setMinimumHeight(20);
    tip_info_label->setAlignment(Qt::AlignCenter);
    tip_info_label->setWordWrap(true);
    column->addWidget(tip_info_label);

    login_btn = new QPushButton(page);
    login_btn->setObjectName(QStringLiteral("login_btn"));
    column->addWidget(login_btn, 0, Qt::AlignHCenter);

    auto* links = new QHBoxLayout();
    links->addStretch(1);
    forget_password_btn = new QPushButton(page);
    forget_password_btn->setObjectName(QStringLiteral("forget_password_btn"));
    forget_password_btn->setFixedWidth(60);
    links->addWidget(forget_password_btn);
    links->addSpacing(80);
    register_btn = new QPushButton(page);
    register_btn->setObjectName(QStringLiteral("register_btn"));
    register_btn->setFixedWidth(60);
    links->addWidget(register_btn);
    links->addStretch(1);
    column->addLayout(links);
    column->addStretch(2);
}
