#include "customize_qwidget.h"

#include "stylesheetablewidget.h"

#include <QMouseEvent>

CustomizeQWidget::CustomizeQWidget(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
}

CustomizeQWidget::~CustomizeQWidget() = default;

void CustomizeQWidget::mousePressEvent(QMouseEvent* event)
{
    m_drag.Press(event);
}

void CustomizeQWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.Release(event);
}

void CustomizeQWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.Move(this, event);
}

void CustomizeQWidget::paintEvent(QPaintEvent*)
{
    StyleSheetableWidget::PaintStyledBackground(this);
}
