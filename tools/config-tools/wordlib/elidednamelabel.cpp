#include "elidednamelabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextBoundaryFinder>

ElidedNameLabel::ElidedNameLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedNameLabel::SetFullText(const QString& text)
{
    m_fullText = text;
    Elide();
}

void ElidedNameLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        Elide();
        break;
    default:
        break;
    }
}

void ElidedNameLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

// The room QLabel draws a plain left-aligned text in.
int ElidedNameLabel::TextRoom() const
{
    int room = contentsRect().width() - 2 * margin();
    int indentation = indent();
    if (indentation < 0 && frameWidth() > 0)
        indentation = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (indentation > 0)
        room -= indentation;
    return qMax(room, 0);
}

// QFontMetrics::elidedText leaves the "…" out when the label's own font
// lacks both it and ".", as CJK fallback fonts do, and a cut name would then
// look whole. The "…" is always added here; a font without it draws it from
// a fallback, and it is measured as drawn.
QString ElidedNameLabel::Elided(const QString& text, const QFontMetrics& metrics, int room)
{
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    const QString ellipsis(QChar(0x2026));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int fits = 0;
    for (int end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        if (metrics.horizontalAdvance(text.left(end) + ellipsis) > room)
            break;
        fits = end;
    }
    return text.left(fits) + ellipsis;
}

void ElidedNameLabel::Elide()
{
    const QString shown = Elided(m_fullText, fontMetrics(), TextRoom());
    if (shown != text())
        setText(shown);
}
