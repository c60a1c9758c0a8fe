#pragma once

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls of the login page, in one centred column.
class Ui_EnrollStackedWidget {
public:
    QLabel* title_label = nullptr;
    QLineEdit* account_lineedit = nullptr;
    QLineEdit* password_lineedit = nullptr;
    QLabel* tip_info_label = nullptr;
    QPushButton* login_btn = nullptr;
    QPushButton* forget_password_btn = nullptr;
    QPushButton* register_btn = nullptr;

    void setupUi(QWidget* page);
};
