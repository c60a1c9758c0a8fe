/*
 * Records the signals of three bus interfaces as text lines and hands them over in batches, using
 * a marker signal as a delivery barrier. subscribe() registers one catch-all match per interface
 * on a private named connection. onMessage() counts markers and turns every other signal into one
 * line. takeAll() sends a fresh marker through a sender connection, then pumps the event loop
 * until that marker is counted or ten seconds pass. It then returns the recorded lines and clears
 * them.
 */
#include "busobserver.h"

#include "sessionconnection.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QThread>

namespace {
const char kObserverName[] = "quillon-test-observer";
const char kEngine[] = "com.corvane.quillon.setting";
const char kPanel[] = "com.corvane.candibar";
const char kMarker[] = "com.corvane.quillontest.marker";

// Tags each argument with its type, so that 20 and "20" differ in a line: int 20 gives "i:20", the
// text "u1" gives "s:u1", and any other type gives "?" plus its type name and text form.
QString describe(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
        return QStringLiteral("i:") + QString::number(value.toInt());
    case QMetaType::QString:
        return QStringLiteral("s:") + value.toString();
    default:
        return QStringLiteral("?%1:%2").arg(QString::fromLatin1(value.typeName()), value.toString());
    }
}
}

BusObserver::BusObserver()
    : m_name(QString::fromLatin1(kObserverName))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
{
    subscribe();
}

BusObserver::BusObserver(const QString& address, const QString& name)
    : m_name(name)
    , m_connection(QDBusConnection::connectToBus(address, name))
{
    subscribe();
}

BusObserver::~BusObserver()
{
    QDBusConnection::disconnectFromBus(m_name);
}

void BusObserver::subscribe()
{
    // Empty service, path and member match any sender, object and signal name, so every signal of
    // the three interfaces reaches onMessage, markers included.
    for (const char* interface : {kEngine, kPanel, kMarker})
        m_connection.connect(QString(), QString(), interface, QString(), this, SLOT(onMessage(QDBusMessage)));
}

bool BusObserver::isConnected() const
{
    return m_connection.isConnected();
}

void BusObserver::onMessage(const QDBusMessage& message)
{
    // Markers only advance the count that takeAll waits on; they never appear among the recorded
    // lines.
    if (message.interface() == QLatin1String(kMarker)) {
        ++m_markers;
        return;
    }
    // Only the three subscribed interfaces arrive here, so any signal that is neither a marker nor
    // the engine's is labelled panel.
    QString line = message.interface() == QLatin1String(kEngine) ? QStringLiteral("engine ") : QStringLiteral("panel ");
    line += message.member();
    if (message.path() != QLatin1String("/"))
        line += QStringLiteral(" path:") + message.path();
    for (const QVariant& argument : message.arguments())
        line += QLatin1Char(' ') + describe(argument);
    m_seen << line;
}

QStringList BusObserver::takeAll(bool* ok)
{
    return takeAll(SessionConnection::Bus(), ok);
}

QStringList BusObserver::takeAll(const QDBusConnection& sender, bool* ok)
{
    // Counting from the markers already seen lets each call wait for its own new marker: with 3
    // seen, the loop ends at the fourth.
    const int wanted = m_markers + 1;
    sender.send(QDBusMessage::createSignal("/", kMarker, "mark"));
    QElapsedTimer timer;
    timer.start();
    // Pumping the event loop lets queued bus signals reach onMessage. The 10000 ms bound keeps a
    // lost marker from hanging the test, and the 1 ms sleep avoids spinning when nothing is
    // queued.
    while (m_markers < wanted && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (m_markers < wanted)
            QThread::msleep(1);
    }
    // ok reports only whether the marker arrived within the bound.
    if (ok)
        *ok = m_markers >= wanted;
    const QStringList seen = m_seen;
    m_seen.clear();
    return seen;
}
