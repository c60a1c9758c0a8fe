#include "customize_qwidget.h"

#include <QHideEvent>

CustomizeQWidget::CustomizeQWidget(QWidget* parent)
    : FramelessWindow<QDialog>(parent)
{
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
}

CustomizeQWidget::~CustomizeQWidget() = default;

void CustomizeQWidget::hideEvent(QHideEvent* event)
{
    // A dialog closed by a click on one of its buttons goes away under the
    // pointer, and no leave event ever reaches that button: shown again, it
    // would still paint itself hovered (the pressed blue) wherever the
    // pointer is by then. Once the window is gone nothing of it is under the
    // pointer; the next showing learns anew from the window system.
    if (!event->spontaneous()) {
        QList<QWidget*> widgets = findChildren<QWidget*>();
        widgets << this;
        for (QWidget* child : qAsConst(widgets)) {
            if (child->testAttribute(Qt::WA_UnderMouse)) {
                child->setAttribute(Qt::WA_UnderMouse, false);
                child->update();
            }
        }
    }
    FramelessWindow<QDialog>::hideEvent(event);
}
