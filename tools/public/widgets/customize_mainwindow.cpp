#include "customize_mainwindow.h"

#include "stylesheetablewidget.h"

#include <QMouseEvent>

CustomizeMainWindow::CustomizeMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setStyleSheet(QStringLiteral("QMainWindow {border: 1px solid rgb(128,128,128);}"));
    setWindowFlags(Qt::FramelessWindowHint);
}

CustomizeMainWindow::~CustomizeMainWindow() = default;

void CustomizeMainWindow::mousePressEvent(QMouseEvent* event)
{
    m_drag.Press(event);
}

void CustomizeMainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.Release(event);
}

void CustomizeMainWindow::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.Move(this, event);
}

void CustomizeMainWindow::paintEvent(QPaintEvent*)
{
    StyleSheetableWidget::PaintStyledBackground(this);
}
