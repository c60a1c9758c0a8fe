#pragma once

#include <QHBoxLayout>
#include <QLatin1String>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

// Helpers of the hand-written page forms.
namespace FormWidgets {

// A new widget with its object name (the style sheet and the tests find
// widgets by it).
template <typename W>
W* named(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A row of widgets from the left, the rest of the width left empty.
inline QHBoxLayout* row(std::initializer_list<QWidget*> widgets, int spacing = 20)
{
    auto* layout = new QHBoxLayout();
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch(1);
    return layout;
}

// The body of a scrolling page: a scroll area filling `page` (no margins,
// no horizontal bar) around `contents`, whose column layout is returned for
// the rows. The pointers receive the two widgets under their form names.
inline QVBoxLayout* scrollColumn(QWidget* page, QScrollArea*& scrollArea, QWidget*& contents)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    scrollArea = named<QScrollArea>(page, "scrollArea");
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contents = named<QWidget>(nullptr, "scrollAreaWidgetContents");
    auto* column = new QVBoxLayout(contents);
    scrollArea->setWidget(contents);
    outer->addWidget(scrollArea);
    return column;
}

} // namespace FormWidgets
