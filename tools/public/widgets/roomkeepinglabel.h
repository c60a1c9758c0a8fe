#pragma once

#include <QLabel>
#include <QStringList>

// A word-wrapped line of plain text that comes and goes (a page saying that
// it waits for something): shown or hidden, whatever it shows, it keeps the
// room its tallest text needs at the width the layout gives it, in its
// current font. So nothing around it moves when it appears, changes its
// text or goes, at any width or font.
class RoomKeepingLabel : public QLabel {
    Q_OBJECT

public:
    explicit RoomKeepingLabel(QWidget* parent = nullptr);

    // Every text the line may show (it may show shorter ones too).
    void SetTextsToKeepRoomFor(const QStringList& texts);
    QStringList TextsToKeepRoomFor() const { return m_texts; }
    // The height of the tallest of those texts at `width`.
    int RoomFor(int width) const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // The size the label would ask for `text` at `width`, measured as the
    // label measures its own plain text.
    QSize SizeForText(const QString& text, int width) const;

    QStringList m_texts;
};
