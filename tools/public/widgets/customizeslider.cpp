/*
 * Turns pointer movement into slider values. Presses and wheel turns are swallowed. Moves, and a
 * left-button release, map the pointer's x through ValueAt and set the result when it differs from
 * the current position. The style sheet is applied once at construction, and the slider takes no
 * keyboard focus.
 */
#include "customizeslider.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {
const char kSliderStyle[] =
    "QSlider::groove:horizontal{height:8px;background:rgb(255,255,255);border: 2px solid rgb(77,156,248);border-radius:4px;padding-left:-1px;padding-right:-1px;margin-left:0px;margin-right:0px;}"
    "QSlider::handle:horizontal{background:rgb(255,255,255);border: 2px solid rgb(77,156,248);width:14px;border-radius:7px;margin-top:-5px;margin-bottom:-5px;}"
    "QSlider::add-page:horizontal{background:rgb(191,191,191);border: 2px solid rgb(191,191,191);height:10px;border-radius:5px;}"
    "QSlider::sub-page:horizontal{background:rgb(77,156,248);border: 2px solid rgb(77,156,248);height:10px;border-radius:5px;}";
}

CustomizeSlider::CustomizeSlider(QWidget* parent)
    : QSlider(parent)
    , m_styleSheet(QString::fromLatin1(kSliderStyle))
{
    setStyleSheet(m_styleSheet);
    setFocusPolicy(Qt::NoFocus);
}

CustomizeSlider::~CustomizeSlider() = default;

int CustomizeSlider::ValueAt(int x) const
{
    const int w = width();
    // Without a width the division below would be by zero, so the current position is kept.
    if (w <= 0)
        return sliderPosition();
    const double span = double(maximum()) - double(minimum());
    // Rounds half up. With a range of 0..100, a width of 200 and x = 51, the value is 25.5 + 0.5 =
    // 26.0, so 26. A negative x lands at or below the minimum and is clamped there.
    const double value = double(minimum()) + std::trunc(span * x / w + 0.5);
    // Clamped before the conversion, which a huge range would overflow.
    if (value <= minimum())
        return minimum();
    if (value >= maximum())
        return maximum();
    return int(value);
}

void CustomizeSlider::FollowPointer(const QMouseEvent* event)
{
    const int value = ValueAt(event->pos().x());
    if (value != sliderPosition())
        setValue(value);
}

void CustomizeSlider::mousePressEvent(QMouseEvent* event)
{
    // The press is accepted without calling the base, so it never moves the handle by a page step.
    event->accept();
}

void CustomizeSlider::mouseMoveEvent(QMouseEvent* event)
{
    FollowPointer(event);
}

void CustomizeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        FollowPointer(event);
}

void CustomizeSlider::wheelEvent(QWheelEvent* event)
{
    // The wheel is accepted without calling the base, so it changes nothing and does not reach the
    // parent.
    event->accept();
}
