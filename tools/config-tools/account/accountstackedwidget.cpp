#include "accountstackedwidget.h"

#include "config.h"

AccountStackedWidget::AccountStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("账户"), parent)
{
}

AccountStackedWidget::~AccountStackedWidget() = default;

void AccountStackedWidget::UpdateShow()
{
    SetDetail(Config::GetLoginId());
}
