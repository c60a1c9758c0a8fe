#pragma once
// A connection of its own to the session bus that records every updater
// status ("msgTodaemon" on "com.corvane.update"), from whichever process.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QTest>

class StatusObserver : public QObject {
    Q_OBJECT

public:
    StatusObserver()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("updater-status-observer")))
    {
        m_connected = m_bus.connect(QString(), QStringLiteral("/"), QStringLiteral("com.corvane.update"),
                                    QStringLiteral("msgTodaemon"), this, SLOT(onStatus(QDBusMessage)));
    }
    ~StatusObserver() override { QDBusConnection::disconnectFromBus(QStringLiteral("updater-status-observer")); }

    bool isConnected() const { return m_connected; }
    QStringList seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

    // What arrived before `marker`, sent now through the sending process's
    // own connection: the bus keeps one sender's signals in order. Used for
    // senders in this process.
    QStringList takeUntil(const QString& marker, bool* ok)
    {
        *ok = QTest::qWaitFor([&] { return m_seen.contains(marker); }, 30000);
        QStringList before = m_seen.mid(0, m_seen.indexOf(marker));
        m_seen.clear();
        return before;
    }

    bool waitFor(const QString& status, int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return m_seen.contains(status); }, timeoutMs);
    }

private slots:
    void onStatus(const QDBusMessage& message)
    {
        const QList<QVariant> args = message.arguments();
        m_seen << (args.size() == 1 ? args.first().toString() : QStringLiteral("<bad arguments>"));
    }

private:
    QDBusConnection m_bus;
    bool m_connected = false;
    QStringList m_seen;
};
