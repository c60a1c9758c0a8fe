#include "advancedconfigstackedwidget.h"

AdvancedConfigStackedWidget::AdvancedConfigStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("高级"), parent)
{
}

AdvancedConfigStackedWidget::~AdvancedConfigStackedWidget() = default;

void AdvancedConfigStackedWidget::LoadConfigInfo()
{
}

void AdvancedConfigStackedWidget::ResetConfigInfo()
{
}
