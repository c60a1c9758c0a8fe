#include "registerstackedwidget.h"

RegisterStackedWidget::RegisterStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("注册"), parent)
{
}

RegisterStackedWidget::~RegisterStackedWidget() = default;
