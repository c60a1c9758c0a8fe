#pragma once

#include "placeholderpage.h"

// Stands in for the login page until its controls are built; it offers what the main window uses
// of it.
class EnrollStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit EnrollStackedWidget(QWidget* parent = nullptr);
    ~EnrollStackedWidget() override;

    void ResetWidget();

signals:
    void loginSucceeded();
    void switchToRegister();
};
