#pragma once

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

} // namespace FormWidgets
