#include "roomkeepinglabel.h"

#include <QStyle>

RoomKeepingLabel::RoomKeepingLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void RoomKeepingLabel::SetTextsToKeepRoomFor(const QStringList& texts)
{
    m_texts = texts;
    // Set here, not at construction: a form sets the size policy, this
    // part of it included, after it has made the label. Its height follows
    // its width from now on, not only once it has been given a text.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The layout asks for the height at the width it gives, so a change of
    // width, font or style is met as it comes; only the texts are news.
    updateGeometry();
}

int RoomKeepingLabel::RoomFor(int width) const
{
    int room = 0;
    for (const QString& text : m_texts)
        room = qMax(room, SizeForText(text, width).height());
    return room;
}

int RoomKeepingLabel::heightForWidth(int width) const
{
    return qMax(QLabel::heightForWidth(width), RoomFor(width));
}

// The hints do not follow the text shown, so the line's neighbours are not
// laid out anew when it changes.
QSize RoomKeepingLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    for (const QString& text : m_texts)
        hint = hint.expandedTo(SizeForText(text, -1));
    return hint;
}

QSize RoomKeepingLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    for (const QString& text : m_texts) {
        // The widest word, and one line's height.
        hint = hint.expandedTo(QSize(SizeForText(text, 0).width(),
                                     qMin(SizeForText(text, QWIDGETSIZE_MAX).height(), SizeForText(text, -1).height())));
    }
    return hint;
}

QSize RoomKeepingLabel::SizeForText(const QString& text, int width) const
{
    ensurePolished();
    if (minimumWidth() > 0)
        width = qMax(width, minimumWidth());
    const QMargins contents = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    int hextra = 2 * margin();
    int vextra = hextra;
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    int indentation = indent();
    if (indentation < 0 && frameWidth())
        indentation = metrics.horizontalAdvance(QLatin1Char('x')) - 2 * margin();
    if (indentation > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight))
            hextra += indentation;
        if (align & (Qt::AlignTop | Qt::AlignBottom))
            vextra += indentation;
    }
    int flags = int(align & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextExpandTabs;
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    // Without a width, a wrapped text is given a pleasant one, as the
    // label does for its own.
    const bool tryWidth = width < 0 && wordWrap();
    if (tryWidth)
        width = qMin(metrics.averageCharWidth() * 80, maximumWidth());
    else if (width < 0)
        width = 2000;
    width -= hextra + contents.left() + contents.right();
    QRect bounds = metrics.boundingRect(0, 0, width, 2000, flags, text);
    if (tryWidth && bounds.height() < 4 * metrics.lineSpacing() && bounds.width() > width / 2)
        bounds = metrics.boundingRect(0, 0, width / 2, 2000, flags, text);
    if (tryWidth && bounds.height() < 2 * metrics.lineSpacing() && bounds.width() > width / 4)
        bounds = metrics.boundingRect(0, 0, width / 4, 2000, flags, text);
    return QSize(bounds.width() + hextra + contents.left() + contents.right(),
                 bounds.height() + vextra + contents.top() + contents.bottom())
        .expandedTo(minimumSize());
}
