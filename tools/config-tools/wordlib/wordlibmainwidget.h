#pragma once

#include "placeholderpage.h"

// Stands in for the word-library page until its controls are built; it offers what the main window
// uses of it.
class WordlibMainWidget : public PlaceholderPage {
    Q_OBJECT

public:
    explicit WordlibMainWidget(QWidget* parent = nullptr);
    ~WordlibMainWidget() override;

    void ResetConfigInfo();
    void ReloadWordInfo();
};
