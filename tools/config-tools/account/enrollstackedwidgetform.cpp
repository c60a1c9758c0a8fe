/*
 * Builds the login page's controls in the shared centred column: a title, account and password
 * edits, a message line and the login button, then a row holding two link buttons. setupUi stores
 * each widget in its Ui_EnrollStackedWidget pointer, and the page, as parent, owns all of them.
 * The final stretch, weighted 2, takes spare height below the link row.
 */
#include "enrollstackedwidgetform.h"

#include "accountformrows.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds a named edit, centred, to the column and returns it. The object name is what a lookup by
// name or a style sheet selector finds.
QLineEdit* addEdit(QVBoxLayout* column, QWidget* page, const char* name)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QLatin1String(name));
    column->addWidget(edit, 0, Qt::AlignHCenter);
    return edit;
}

QPushButton* linkButton(QWidget* page, const char* name)
{
    auto* button = new QPushButton(page);
    button->setObjectName(QLatin1String(name));
    // The fixed 60-pixel width gives both links the same size. With equal stretches on either
    // side, the pair then sits centred.
    button->setFixedWidth(60);
    return button;
}

} // namespace

void Ui_EnrollStackedWidget::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("EnrollStackedWidget"));
    QVBoxLayout* column = AccountFormRows::StartColumn(page, &title_label);
    account_lineedit = addEdit(column, page, "account_lineedit");
    password_lineedit = addEdit(column, page, "password_lineedit");
    tip_info_label = AccountFormRows::AddMessageLine(column, page, "tip_info_label");
    login_btn = AccountFormRows::AddCentredButton(column, page, "login_btn");

    // Layout spacing, unlike a spacer, goes away with the hidden link, so
    // the other one then stands in the middle.
    auto* links = new QHBoxLayout();
    links->setSpacing(80);
    links->addStretch(1);
    forget_password_btn = linkButton(page, "forget_password_btn");
    links->addWidget(forget_password_btn);
    register_btn = linkButton(page, "register_btn");
    links->addWidget(register_btn);
    links->addStretch(1);
    column->addLayout(links);
    column->addStretch(2);
}
