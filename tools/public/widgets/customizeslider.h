#pragma once

#include <QSlider>
#include <QString>

// A slider that jumps straight to the pointer: the value follows the
// pointer's x position while a button is held and is set once more where
// the left button is released. Clicks and the wheel alone change nothing.
class CustomizeSlider : public QSlider {
public:
    explicit CustomizeSlider(QWidget* parent = nullptr);
    ~CustomizeSlider() override;

    // The value a pointer at `x` (pixels from the left edge) stands for:
    // minimum + the integer part of (range * x / width + 0.5), kept inside
    // the range (a pointer left of the slider gives the minimum).
    int ValueAt(int x) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void FollowPointer(const QMouseEvent* event);

    QString m_styleSheet;
};
