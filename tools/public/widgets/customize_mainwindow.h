#pragma once

#include "framelesswindow.h"

#include <QMainWindow>

// The settings tool's main window base: no window frame, dragged with the
// left mouse button on its own surface, style-sheet border painted.
class CustomizeMainWindow : public FramelessWindow<QMainWindow> {
    Q_OBJECT

public:
    explicit CustomizeMainWindow(QWidget* parent = nullptr);
    ~CustomizeMainWindow() override;
};
