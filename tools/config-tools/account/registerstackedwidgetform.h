/*
 * Holds pointers to the registration page's controls. Each stays null until setupUi creates it as
 * a child of the page, which owns it.
 */
#pragma once

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls of the registration page.
class Ui_RegisterStackedWidget {
public:
    QLabel* title_label = nullptr;
    QLineEdit* account_lineedit = nullptr;
    QLabel* account_tip_lable = nullptr;
    QLineEdit* password_lineedit = nullptr;
    QLabel* password_tip_label = nullptr;
    QLineEdit* confirm_password_lineedit = nullptr;
    QLabel* confirm_password_tip_label = nullptr;
    QLabel* tipinfo_label = nullptr;
    QPushButton* register_btn = nullptr;
    QPushButton* login_btn = nullptr;
    // line_2 and line are the two rules beside the login link.
    QFrame* line_2 = nullptr;
    QFrame* line = nullptr;

    void setupUi(QWidget* page);
};
