#include "feedbackstackedwidget.h"

FeedbackStackedWidget::FeedbackStackedWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("反馈"), parent)
{
}

FeedbackStackedWidget::~FeedbackStackedWidget() = default;

void FeedbackStackedWidget::ResetConfigInfo()
{
}
