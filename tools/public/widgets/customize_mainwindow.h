#pragma once

#include "framelessdrag.h"

#include <QMainWindow>

// The settings tool's main window base: no window frame, dragged with the
// left mouse button on its own surface, style-sheet border painted.
class CustomizeMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit CustomizeMainWindow(QWidget* parent = nullptr);
    ~CustomizeMainWindow() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FramelessDrag m_drag;
};
