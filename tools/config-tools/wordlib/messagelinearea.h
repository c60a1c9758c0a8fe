#pragma once

#include <QScrollArea>

class RoomKeepingLabel;

// A page's message line (what failed, and what happens next) in room the
// page keeps for it: shown or hidden, it is as tall as the tallest text its
// label keeps room for, at the width the layout gives and in the label's
// font, so nothing around it moves when a message comes, changes or goes.
// A message that needs more room is neither cut nor allowed to push the
// page apart: the rest of it scrolls into view inside the line.
class MessageLineArea : public QScrollArea {
    Q_OBJECT

public:
    // `line` becomes the area's content.
    explicit MessageLineArea(RoomKeepingLabel* line, QWidget* parent = nullptr);

    // Shows `text` from its start; an empty text hides the line, whose room
    // stays.
    void ShowText(const QString& text);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int FrameSpace() const;
    void UpdateScrollBar();

    RoomKeepingLabel* m_line;
};
