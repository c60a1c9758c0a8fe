#pragma once

#include "framelessdrag.h"
#include "stylesheetablewidget.h"

#include <QMouseEvent>
#include <QPaintEvent>

// What the frameless dialog and the frameless main window have in common:
// dragged with the left mouse button on their own surface, and painted so
// that the background and border of their style-sheet rules show. Window is
// the framework class the window derives from (QDialog, QMainWindow).
//
// The handlers override the framework's own, which do not run; a subclass
// that overrides one in turn calls this one to keep the drag.
template <class Window>
class FramelessWindow : public Window {
public:
    explicit FramelessWindow(QWidget* parent = nullptr)
        : Window(parent)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_drag.Press(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { m_drag.Release(event); }
    void mouseMoveEvent(QMouseEvent* event) override { m_drag.Move(this, event); }
    void paintEvent(QPaintEvent*) override { StyleSheetableWidget::PaintStyledBackground(this); }

private:
    FramelessDrag m_drag;
};
