#pragma once

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Building blocks of the registration and change-password forms: a field
// with its check mark beside it, and a link button between two blue rules.
class PasswordFormRows {
public:
    static QLineEdit* AddField(QBoxLayout* column, QWidget* page, const char* editName, const char* markName,
                               QLabel** mark);
    static QPushButton* AddLinkRow(QBoxLayout* column, QWidget* page, const char* buttonName, QFrame** leftRule,
                                   QFrame** rightRule);
};
