#include "aboutstackedwidget.h"

AboutStackedWidget::AboutStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("关于"), parent)
{
}

AboutStackedWidget::~AboutStackedWidget() = default;

void AboutStackedWidget::LoadConfigInfo()
{
}

void AboutStackedWidget::ResetConfig()
{
}
