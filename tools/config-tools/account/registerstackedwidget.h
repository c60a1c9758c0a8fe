#pragma once

#include "placeholderpage.h"

// Stands in for the registration page until its controls are built; it offers what the main window
// uses of it.
class RegisterStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit RegisterStackedWidget(QWidget* parent = nullptr);
    ~RegisterStackedWidget() override;

signals:
    void switchToLogin();
    void RegisterSucceed();
};
