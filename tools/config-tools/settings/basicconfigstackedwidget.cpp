#include "basicconfigstackedwidget.h"

BasicConfigStackedWidget::BasicConfigStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("基本"), parent)
{
}

BasicConfigStackedWidget::~BasicConfigStackedWidget() = default;

void BasicConfigStackedWidget::LoadConfigInfo()
{
}

void BasicConfigStackedWidget::ResetConfigInfo()
{
}
