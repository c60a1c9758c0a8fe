#include "resetpasswdstackedwidget.h"

ResetPasswdStackedWidget::ResetPasswdStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("修改密码"), parent)
{
}

ResetPasswdStackedWidget::~ResetPasswdStackedWidget() = default;

void ResetPasswdStackedWidget::SetShow()
{
    m_show = true;
}

bool ResetPasswdStackedWidget::IsShow() const
{
    return m_show;
}
