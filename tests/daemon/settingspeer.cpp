/*
 * Plays a second bus client. Each peer opens a session bus connection under a unique name, sends
 * signals on the shared interface and records every daemon answer. For each answer it stores the
 * object path and first argument. barrier uses the daemon's reply to a settings message of (0, 0)
 * as a marker that earlier messages were handled.
 */
#include "settingspeer.h"

#include <QtTest>

namespace {

const QString kInterface = QStringLiteral("com.corvane.quillon");

QString NextConnectionName()
{
    // The counter makes each name new, so connectToBus opens a fresh connection instead of
    // returning one already open under that name.
    static int count = 0;
    return QStringLiteral("settings-peer-%1").arg(++count);
}

} // namespace

SettingsPeer::SettingsPeer()
    : m_name(NextConnectionName())
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
{
    // Empty service and path match this signal from any sender on any object path.
    m_bus.connect(QString(), QString(), kInterface, QStringLiteral("msgFromDaemonToSettings"), this,
                  SLOT(onAnswer(QDBusMessage)));
}

SettingsPeer::~SettingsPeer()
{
    // Closing by name drops the connection that was opened under m_name in the constructor.
    QDBusConnection::disconnectFromBus(m_name);
}

void SettingsPeer::send(const QString& member, const QVariantList& args, const QString& path)
{
    // These are broadcast signals rather than method calls, so the daemon sends no reply to them.
    QDBusMessage msg = QDBusMessage::createSignal(path, kInterface, member);
    msg.setArguments(args);
    m_bus.send(msg);
}

void SettingsPeer::sendSettings(int frame, int msg)
{
    send(QStringLiteral("msgFromSettingsToDaemon"), {frame, msg});
}

void SettingsPeer::sendEngine(int msg, int count)
{
    send(QStringLiteral("msgFromEngineToDaemon"), {msg, count});
}

bool SettingsPeer::barrier(int timeoutMs)
{
    const int before = answers.size();
    sendSettings(0, 0);
    // On timeout the lists are left as they were and false is returned.
    if (!QTest::qWaitFor([&] { return answers.size() > before; }, timeoutMs))
        return false;
    // Both lists grew together in onAnswer, so dropping the last entry of each removes the
    // marker's answer.
    answers.removeLast();
    paths.removeLast();
    return true;
}

void SettingsPeer::onAnswer(const QDBusMessage& msg)
{
    paths << msg.path();
    // An answer without arguments records 0.
    answers << msg.arguments().value(0).toInt();
}
