#pragma once

#include "placeholderpage.h"

// Stands in for the feedback page until its controls are built; it offers what the main window
// uses of it.
class FeedbackStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit FeedbackStackedWidget(QWidget* parent = nullptr);
    ~FeedbackStackedWidget() override;

    void ResetConfigInfo();
};
