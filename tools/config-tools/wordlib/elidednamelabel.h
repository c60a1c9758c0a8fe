#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QString>

// A one-line plain-text name cut at its right end, with "…", to the room the
// label has, in the font it is drawn in. The style sheet gives the label its
// font only when the label is polished, and the desktop or the sheet may
// change it later: the name is cut again whenever the font, the style or
// the size changes, so a name that fits is shown whole and a longer one
// never runs past the label's edge.
class ElidedNameLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedNameLabel(QWidget* parent = nullptr);

    // The whole name; what is shown is cut from it.
    void SetFullText(const QString& text);
    // `text` whole when it fits `room` pixels in `metrics`, else its longest
    // start (whole characters) that fits followed by "…".
    static QString Elided(const QString& text, const QFontMetrics& metrics, int room);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    int TextRoom() const;

    QString m_fullText;
};
