/*
 * Records each widget that receives a Polish event, through an application-wide event filter
 * installed at construction. Repolish removes the filter, then unpolishes, polishes and sends
 * StyleChange to every recorded widget that still exists. m_noting makes sure the filter is
 * removed once, by Repolish or else by the destructor.
 */
#include "buildtimepolish.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QWidget>

BuildTimePolish::BuildTimePolish()
{
    qApp->installEventFilter(this);
}

BuildTimePolish::~BuildTimePolish()
{
    if (m_noting)
        qApp->removeEventFilter(this);
}

void BuildTimePolish::Repolish()
{
    if (!m_noting)
        return;
    m_noting = false;
    qApp->removeEventFilter(this);
    // Parents before children, in the order of the first polish.
    for (const QPointer<QWidget>& widget : qAsConst(m_polished)) {
        if (!widget)
            continue;
        QStyle* style = widget->style();
        style->unpolish(widget);
        style->polish(widget);
        QEvent changed(QEvent::StyleChange);
        QCoreApplication::sendEvent(widget, &changed);
    }
    m_polished.clear();
}

bool BuildTimePolish::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish && watched->isWidgetType())
        m_polished.append(static_cast<QWidget*>(watched));
    return false;
}
