#pragma once

#include "placeholderpage.h"

// Stands in for the page shown when an update check failed until its controls are built; it offers
// what the main window uses of it.
class CheckFailedStackedWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit CheckFailedStackedWidget(QWidget* parent = nullptr);
    ~CheckFailedStackedWidget() override;

signals:
    void reupdate();
};
