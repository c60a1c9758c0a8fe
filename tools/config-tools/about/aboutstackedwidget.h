#pragma once

#include "placeholderpage.h"

// Stands in for the about page until its controls are built; it offers what the main window uses
// of it.
class AboutStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit AboutStackedWidget(QWidget* parent = nullptr);
    ~AboutStackedWidget() override;

    void LoadConfigInfo();
    void ResetConfig();

signals:
    void checkfailed();
};
