#pragma once

#include <QWidget>

// A plain widget whose style-sheet background, border and border radius are
// drawn (a subclass of QWidget otherwise ignores them).
class StyleSheetableWidget : public QWidget {
    Q_OBJECT

public:
    explicit StyleSheetableWidget(QWidget* parent = nullptr);
    ~StyleSheetableWidget() override;

    // Lets the widget's style draw the plain-widget primitive for `widget`;
    // the custom window classes paint through this as well.
    static void PaintStyledBackground(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
};
