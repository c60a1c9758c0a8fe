#include "wordlibmainwidget.h"

WordlibMainWidget::WordlibMainWidget(QWidget* parent)
    : PlaceholderPage(QStringLiteral("词库"), parent)
{
}

WordlibMainWidget::~WordlibMainWidget() = default;

void WordlibMainWidget::ResetConfigInfo()
{
}

void WordlibMainWidget::ReloadWordInfo()
{
}
