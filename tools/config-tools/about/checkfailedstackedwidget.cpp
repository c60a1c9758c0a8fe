#include "checkfailedstackedwidget.h"

CheckFailedStackedWidget::CheckFailedStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("检查更新失败"), parent)
{
}

CheckFailedStackedWidget::~CheckFailedStackedWidget() = default;
