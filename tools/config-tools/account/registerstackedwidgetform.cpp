/*
 * Builds the registration page's controls in the shared centred column: a title, then three
 * fields, each with its check-mark label. After them come the message line, the register button,
 * and the login link between two rules. setupUi stores each widget in its Ui_RegisterStackedWidget
 * pointer, with object names spelt as the members are, account_tip_lable included.
 */
#include "registerstackedwidgetform.h"

#include "accountformrows.h"

#include <QVBoxLayout>
#include <QWidget>

void Ui_RegisterStackedWidget::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("RegisterStackedWidget"));
    QVBoxLayout* column = AccountFormRows::StartColumn(page, &title_label);
    account_lineedit = AccountFormRows::AddField(column, page, "account_lineedit", "account_tip_lable",
                                                 &account_tip_lable);
    password_lineedit = AccountFormRows::AddField(column, page, "password_lineedit", "password_tip_label",
                                                  &password_tip_label);
    confirm_password_lineedit = AccountFormRows::AddField(column, page, "confirm_password_lineedit",
                                                          "confirm_password_tip_label", &confirm_password_tip_label);
    tipinfo_label = AccountFormRows::AddMessageLine(column, page, "tipinfo_label");
    register_btn = AccountFormRows::AddCentredButton(column, page, "register_btn");
    login_btn = AccountFormRows::AddLinkRow(column, page, "login_btn", &line_2, &line);
    // The stretch, weighted 2, takes the spare height below the link row.
    column->addStretch(2);
}
