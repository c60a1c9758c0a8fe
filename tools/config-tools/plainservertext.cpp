/*
 * Strips Unicode bidirectional control characters from text, then shows the result as plain label
 * text or as an HTML-escaped tool tip.
 */
#include "plainservertext.h"

#include <QLabel>

namespace {

bool IsBidiControl(QChar c)
{
    const ushort u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
        || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString PlainServerText::Inline(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (!IsBidiControl(c))
            shown.append(c);
    }
    return shown;
}

void PlainServerText::Show(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(Inline(text));
}

QString PlainServerText::ToolTip(const QString& text)
{
    // The span makes the tip read as rich text, and the escaping makes a text such as <b> show as
    // typed rather than as markup.
    return QStringLiteral("<span>%1</span>").arg(Inline(text).toHtmlEscaped());
}
