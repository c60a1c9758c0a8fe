#pragma once

#include "framelesswindow.h"

#include <QDialog>

class QHideEvent;

// Base of every dialog of the settings tool: no window frame, dragged with
// the left mouse button anywhere on its own surface, and painted so that the
// background and border of its style-sheet rule show. Each dialog draws its
// border through its own style sheet (see GeneralStyleDefiner). A dialog is
// often built once and shown again and again: each showing starts with no
// control shown as under the pointer.
class CustomizeQWidget : public FramelessWindow<QDialog> {
    Q_OBJECT

public:
    explicit CustomizeQWidget(QWidget* parent = nullptr);
    ~CustomizeQWidget() override;

protected:
    void hideEvent(QHideEvent* event) override;
};
