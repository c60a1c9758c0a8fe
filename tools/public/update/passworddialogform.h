#pragma once

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The controls of the administrator password dialog: the prompt, the masked
// entry and the "取消" and "确定" buttons at the bottom right. setupUi
// connects the buttons to the dialog's on_<name>_clicked slots by name.
class Ui_PasswordDialog {
public:
    QLabel* label = nullptr;
    QLineEdit* lineEdit = nullptr;
    QToolButton* toolButton_2 = nullptr;
    QPushButton* pushButton = nullptr;

    void setupUi(QDialog* dialog);
};
