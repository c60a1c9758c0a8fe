#pragma once

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Building blocks of the account pages' forms, one centred column each.
class AccountFormRows {
public:
    // The column with its top room and the title label.
    static QVBoxLayout* StartColumn(QWidget* page, QLabel** title);
    // A field with its check mark beside it.
    static QLineEdit* AddField(QBoxLayout* column, QWidget* page, const char* editName, const char* markName,
                               QLabel** mark);
    // The red message line, as wide as the page (server texts can be long).
    static QLabel* AddMessageLine(QBoxLayout* column, QWidget* page, const char* name);
    static QPushButton* AddCentredButton(QBoxLayout* column, QWidget* page, const char* name);
    // A link button between two blue rules.
    static QPushButton* AddLinkRow(QBoxLayout* column, QWidget* page, const char* buttonName, QFrame** leftRule,
                                   QFrame** rightRule);
};
