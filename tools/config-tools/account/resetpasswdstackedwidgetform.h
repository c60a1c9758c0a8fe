/*
 * Holds pointers to the change-password page's controls. Each stays null until setupUi creates it
 * as a child of the page, which owns it.
 */
#pragma once

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls of the change-password page.
class Ui_ResetPasswdStackedWidget {
public:
    QLabel* title_label = nullptr;
    QLineEdit* old_passwd_lineedit = nullptr;
    QLabel* old_passwd_tip_label = nullptr;
    QLineEdit* new_password_lineedit = nullptr;
    QLabel* password_tip_label = nullptr;
    QLineEdit* confirm_password_lineedit = nullptr;
    QLabel* confirm_password_tip_label = nullptr;
    QLabel* tipinfo_label = nullptr;
    QPushButton* confirm_btn = nullptr;
    QPushButton* return_btn = nullptr;
    // line_2 and line are the rules on either side of the return link.
    QFrame* line_2 = nullptr;
    QFrame* line = nullptr;

    void setupUi(QWidget* page);
};
