/*
 * Builds the change-password page's controls in the shared centred column: a title, then old, new
 * and repeated password fields, each with a check-mark label. After them come the message line,
 * the confirm button, and the return link between two rules. setupUi stores each widget in its
 * Ui_ResetPasswdStackedWidget pointer under an object name; the new password's mark is named
 * password_tip_label.
 */
#include "resetpasswdstackedwidgetform.h"

#include "accountformrows.h"

#include <QVBoxLayout>
#include <QWidget>

void Ui_ResetPasswdStackedWidget::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("ResetPasswdStackedWidget"));
    QVBoxLayout* column = AccountFormRows::StartColumn(page, &title_label);
    old_passwd_lineedit = AccountFormRows::AddField(column, page, "old_passwd_lineedit", "old_passwd_tip_label",
                                                    &old_passwd_tip_label);
    new_password_lineedit = AccountFormRows::AddField(column, page, "new_password_lineedit", "password_tip_label",
                                                      &password_tip_label);
    confirm_password_lineedit = AccountFormRows::AddField(column, page, "confirm_password_lineedit",
                                                          "confirm_password_tip_label", &confirm_password_tip_label);
    tipinfo_label = AccountFormRows::AddMessageLine(column, page, "tipinfo_label");
    confirm_btn = AccountFormRows::AddCentredButton(column, page, "confirm_btn");
    return_btn = AccountFormRows::AddLinkRow(column, page, "return_btn", &line_2, &line);
    column->addStretch(2);
}
