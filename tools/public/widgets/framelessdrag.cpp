/*
 * Keeps the pointer's last global position from Press to Move, so that each Move shifts the window
 * by the pointer's travel. Release ends the drag.
 */
#include "framelessdrag.h"

#include <QMouseEvent>
#include <QWidget>

void FramelessDrag::Press(const QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Global coordinates are used because the window moves under the pointer, which would keep
    // window-local ones nearly still.
    const QPoint global = event->globalPos();
    m_lastX = global.x();
    m_lastY = global.y();
    m_dragging = true;
}

void FramelessDrag::Move(QWidget* window, const QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint global = event->globalPos();
    window->move(window->pos() + QPoint(global.x() - m_lastX, global.y() - m_lastY));
    m_lastX = global.x();
    m_lastY = global.y();
}

void FramelessDrag::Release(const QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}
