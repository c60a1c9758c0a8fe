#pragma once

#include "placeholderpage.h"

// Stands in for the wubi page until its controls are built; it offers what the main window uses of
// it.
class wubistackedwidght : public PlaceholderPage {
    Q_OBJECT

public:
    explicit wubistackedwidght(QWidget* parent = nullptr);
    ~wubistackedwidght() override;

    void LoadConfigInfo();
    void ResetConfigInfo();
};
