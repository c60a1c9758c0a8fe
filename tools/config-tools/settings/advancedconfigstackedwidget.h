#pragma once

#include "placeholderpage.h"

// Stands in for the advanced settings page until its controls are built; it offers what the main
// window uses of it.
class AdvancedConfigStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit AdvancedConfigStackedWidget(QWidget* parent = nullptr);
    ~AdvancedConfigStackedWidget() override;

    void LoadConfigInfo();
    void ResetConfigInfo();
};
