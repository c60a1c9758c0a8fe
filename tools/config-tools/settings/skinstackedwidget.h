#pragma once

#include "placeholderpage.h"

// Stands in for the appearance page until its controls are built; it offers what the main window
// uses of it.
class SkinStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit SkinStackedWidget(QWidget* parent = nullptr);
    ~SkinStackedWidget() override;

    void LoadConfigInfo();
    void ResetConfigInfo();
};
