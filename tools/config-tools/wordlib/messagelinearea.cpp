#include "messagelinearea.h"

#include "roomkeepinglabel.h"

#include <QEvent>
#include <QScrollBar>

MessageLineArea::MessageLineArea(RoomKeepingLabel* line, QWidget* parent)
    : QScrollArea(parent)
    , m_line(line)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setWidget(m_line);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    // The line's font comes with the style sheet, when it is polished, and
    // may change later: the room follows it.
    m_line->installEventFilter(this);
}

void MessageLineArea::ShowText(const QString& text)
{
    m_line->setText(text);
    UpdateScrollBar();
    setVisible(!text.isEmpty());
    verticalScrollBar()->setValue(0);
}

// The scroll bar is there exactly when the text does not fit the line's
// room at the line's whole width. Left to the scroll area, a bar that came
// while the line was narrow (before the page's first layout) would stay:
// beside it, the text would not fit.
void MessageLineArea::UpdateScrollBar()
{
    const int whole = width() - FrameSpace();
    const bool fits = m_line->heightForWidth(whole) <= m_line->RoomFor(whole);
    setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
}

void MessageLineArea::resizeEvent(QResizeEvent* event)
{
    UpdateScrollBar();
    QScrollArea::resizeEvent(event);
}

int MessageLineArea::FrameSpace() const
{
    return 2 * frameWidth();
}

bool MessageLineArea::hasHeightForWidth() const
{
    return true;
}

int MessageLineArea::heightForWidth(int width) const
{
    return m_line->RoomFor(width - FrameSpace()) + FrameSpace();
}

QSize MessageLineArea::sizeHint() const
{
    const int width = m_line->sizeHint().width() + FrameSpace();
    return QSize(width, heightForWidth(width));
}

QSize MessageLineArea::minimumSizeHint() const
{
    const QSize line = m_line->minimumSizeHint();
    return QSize(line.width() + FrameSpace(), line.height() + FrameSpace());
}

bool MessageLineArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_line) {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            updateGeometry();
            UpdateScrollBar();
            break;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
