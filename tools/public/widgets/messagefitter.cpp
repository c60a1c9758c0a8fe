/*
 * PutText sets the title font and the plain message text. Fit runs after the style sheet: it turns
 * on wrapping when a line exceeds the frame's room less the gutters, then grows the dialog and
 * frame by the height the text lacks.
 */
#include "messagefitter.h"

#include <QLabel>
#include <QLayout>

#include <algorithm>

namespace {
// Free space kept on each side of a wrapped message.
const int kGutter = 20;
}

void MessageFitter::PutText(QLabel* title, QLabel* message, const QString& text)
{
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    title->setFont(titleFont);

    // Messages often hold server text (a version, a name): never markup.
    message->setTextFormat(Qt::PlainText);
    message->setText(text);
    message->adjustSize();
    message->setScaledContents(true);
}

void MessageFitter::Fit(QWidget* dialog, QWidget* frame, QLabel* message)
{
    message->ensurePolished();  // the style sheet decides the font
    const QFontMetrics metrics(message->font());
    // For example, a 400-pixel frame leaves 360 pixels for the text.
    const int room = frame->width() - 2 * kGutter;
    int widest = 0;
    for (const QString& line : message->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    if (widest > room) {
        message->setWordWrap(true);
        message->setMinimumWidth(room);
    }

    // The near-unlimited height lets boundingRect measure the whole wrapped text instead of
    // clipping it.
    const QRect bounds(0, 0, std::min(widest, room), 1 << 20);
    const int needed = metrics.boundingRect(bounds, Qt::TextWordWrap, message->text()).height();
    // Activating the layout first makes message->height() the height the form really gives the
    // label.
    frame->layout()->activate();
    const int missing = needed - message->height();
    if (missing <= 0)
        return;
    const int height = std::min(dialog->maximumHeight(), dialog->height() + missing);
    // The dialog's extra height over the frame is kept, so both grow by the same amount, up to the
    // dialog's maximum.
    const int border = dialog->height() - frame->height();
    dialog->resize(dialog->width(), height);
    frame->resize(frame->width(), height - border);
}
