#include "skinstackedwidget.h"

SkinStackedWidget::SkinStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("外观"), parent)
{
}

SkinStackedWidget::~SkinStackedWidget() = default;

void SkinStackedWidget::LoadConfigInfo()
{
}

void SkinStackedWidget::ResetConfigInfo()
{
}
