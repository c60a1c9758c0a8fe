/*
 * Paints a widget's style-sheet background and border through the style's PE_Widget primitive. The
 * static helper serves this widget's paintEvent and the custom window classes alike.
 */
#include "stylesheetablewidget.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

StyleSheetableWidget::StyleSheetableWidget(QWidget* parent)
    : QWidget(parent)
{
}

StyleSheetableWidget::~StyleSheetableWidget() = default;

void StyleSheetableWidget::PaintStyledBackground(QWidget* widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

void StyleSheetableWidget::paintEvent(QPaintEvent*)
{
    PaintStyledBackground(this);
}
