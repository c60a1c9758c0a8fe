/*
 * Reports each setting change to the input engine as a session-bus signal whose member name is the
 * setting name and whose one argument is the value. The exception is the panel font size in the
 * settings-tool variant, which goes straight to the candidate panel through DbusMessager. init
 * only checks that the bus is usable and connected, and uninit holds nothing to release.
 */
#include "configbusdbus.h"

#include "dbusmessager.h"
#include "sessionbusprobe.h"
#include "sessionconnection.h"

#include <QDBusMessage>
#include <QDebug>

namespace {
const char kPath[] = "/";
const char kEngineInterface[] = "com.corvane.quillon.setting";
const char kPanelFontSizeSetting[] = "skinfont";

void sendEngineSignal(const QString& name, const QVariant& value)
{
    QDBusMessage message = QDBusMessage::createSignal(kPath, kEngineInterface, name);
    message << value;
    // Nobody has to listen; an undeliverable signal is simply dropped.
    SessionConnection::Bus().send(message);
}
}

bool ConfigBusDBus::init()
{
    // A bus that never answers is no bus: asking it would wait for ever.
    if (SessionBusProbe::SessionBusUsable() && SessionConnection::Bus().isConnected())
        return true;
    qWarning("%s", "Cannot connect to the D-Bus session bus.\n"
                   "Please check your system settings and try again.\n");
    return false;
}

void ConfigBusDBus::uninit()
{
}

void ConfigBusDBus::valueChanged(const QString& name, int value)
{
    // Only the int overload diverts skinfont, and only in the SettingsTool variant; under Daemon
    // it falls through and is signalled like any other setting.
    if (name == QLatin1String(kPanelFontSizeSetting) && variant() == Variant::SettingsTool) {
        DbusMessager::SendCandibarFontSize(name, value);
        return;
    }
    qDebug().noquote().nospace() << "name: " << name << ", value: " << value;
    sendEngineSignal(name, QVariant(value));
}

void ConfigBusDBus::valueChanged(const QString& name, const QString& value)
{
    qDebug().noquote().nospace() << "name: " << name << ", value: " << value;
    sendEngineSignal(name, QVariant(value));
}
