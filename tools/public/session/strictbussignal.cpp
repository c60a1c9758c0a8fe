#include "strictbussignal.h"

#include "sessionconnection.h"

#include <QDBusMessage>
#include <QDebug>

namespace {
// A peer chooses the signature; only this much of it reaches the log.
constexpr int kLoggedSignatureChars = 32;
} // namespace

StrictBusSignal::StrictBusSignal(const QString& signature, Handler handler, QObject* owner)
    : QObject(owner)
    , m_signature(signature)
    , m_handler(std::move(handler))
{
}

bool StrictBusSignal::Listen(QDBusConnection bus, const QString& interface, const QString& member,
                             const QString& signature, QObject* owner, Handler handler)
{
    return Subscribe(bus, interface, member, new StrictBusSignal(signature, std::move(handler), owner));
}

void StrictBusSignal::ListenOnSession(const QString& interface, const QString& member, const QString& signature,
                                      QObject* owner, const Handler& handler)
{
    SessionConnection::Follow(owner, [=](const QDBusConnection& bus) {
        auto* listener = new StrictBusSignal(signature, handler, owner);
        // Without a bus there is nobody to hear: nothing to do about a refusal.
        Subscribe(bus, interface, member, listener);
        return listener;
    });
}

bool StrictBusSignal::Subscribe(QDBusConnection bus, const QString& interface, const QString& member,
                                StrictBusSignal* listener)
{
    // No signature in the subscription: every message of that name comes to
    // OnMessage, which takes it as it is and checks it itself.
    return bus.connect(QString(), QString(), interface, member, listener, SLOT(OnMessage(QDBusMessage)));
}

void StrictBusSignal::OnMessage(const QDBusMessage& message)
{
    if (message.signature() != m_signature) {
        qDebug("D-Bus signal %s.%s ignored: arguments \"%s\", expected \"%s\"", qPrintable(message.interface()),
               qPrintable(message.member()), qPrintable(message.signature().left(kLoggedSignatureChars)),
               qPrintable(m_signature));
        return;
    }
    m_handler(message.arguments());
}
