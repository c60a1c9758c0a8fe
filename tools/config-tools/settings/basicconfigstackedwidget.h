#pragma once

#include "placeholderpage.h"

// Stands in for the basic settings page until its controls are built; it offers what the main
// window uses of it.
class BasicConfigStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit BasicConfigStackedWidget(QWidget* parent = nullptr);
    ~BasicConfigStackedWidget() override;

    void LoadConfigInfo();
    void ResetConfigInfo();
};
