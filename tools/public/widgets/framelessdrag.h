#pragma once

class QMouseEvent;
class QWidget;

// Moves a window that has no frame of its own while the left mouse button is
// held on its surface. Shared by the frameless dialog and main window so the
// two drag exactly alike.
class FramelessDrag {
public:
    // Left button: remembers where the pointer is and starts dragging.
    void Press(const QMouseEvent* event);
    // Moves `window` by the pointer's travel since the last event, but only
    // while dragging with the left button held.
    void Move(QWidget* window, const QMouseEvent* event);
    // Left button: ends the drag.
    void Release(const QMouseEvent* event);

    bool IsDragging() const { return m_dragging; }

private:
    int m_lastX = 0;
    int m_lastY = 0;
    bool m_dragging = false;
};
