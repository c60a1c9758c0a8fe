#pragma once

#include "customize_qwidget.h"

// Stands in for the custom-phrase list dialog until the phrase list and its
// editing dialogs are built: it shows its title and a close button, so the
// basic page's "自定义短语设置" can be opened and seen.
class ToViewPhraseDialog : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit ToViewPhraseDialog(QWidget* parent = nullptr);
    ~ToViewPhraseDialog() override;
};
