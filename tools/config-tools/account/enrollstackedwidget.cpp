#include "enrollstackedwidget.h"

EnrollStackedWidget::EnrollStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("登录"), parent)
{
}

EnrollStackedWidget::~EnrollStackedWidget() = default;

void EnrollStackedWidget::ResetWidget()
{
}
