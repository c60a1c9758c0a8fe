#include "customize_qwidget.h"

CustomizeQWidget::CustomizeQWidget(QWidget* parent)
    : FramelessWindow<QDialog>(parent)
{
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
}

CustomizeQWidget::~CustomizeQWidget() = default;
