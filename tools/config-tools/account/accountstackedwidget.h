#pragma once

#include "placeholderpage.h"

// Stands in for the account page of a logged-in user until its controls are built; it offers what
// the main window uses of it.
class AccountStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit AccountStackedWidget(QWidget* parent = nullptr);
    ~AccountStackedWidget() override;

    void UpdateShow();

signals:
    void logoutSucceed();
    void toResetPasswd();
};
