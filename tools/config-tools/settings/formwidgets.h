#pragma once

#include <QHBoxLayout>
#include <QLatin1String>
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

} // namespace FormWidgets
