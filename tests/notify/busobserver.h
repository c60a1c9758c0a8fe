#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

// A second connection to the session bus that records every signal of the
// engine's and the panel's interfaces, one line per signal, e.g.
// "panel candibar_config_int s:font_height i:20".
class BusObserver : public QObject
{
    Q_OBJECT
public:
    BusObserver();
    // On the bus at `address`, as the connection named `name`.
    BusObserver(const QString& address, const QString& name);
    ~BusObserver() override;
    bool isConnected() const;

    // Sends a marker through the notifiers' own connection (the one the
    // process speaks on) and returns what arrived before it: the bus keeps
    // one sender's messages in order, so nothing sent earlier can still be
    // on its way. Empty list plus *ok false when the marker did not come
    // back in time.
    QStringList takeAll(bool* ok = nullptr);
    // The same with the marker sent through `sender`: what it sent before.
    QStringList takeAll(const QDBusConnection& sender, bool* ok = nullptr);

private slots:
    void onMessage(const QDBusMessage& message);

private:
    void subscribe();

    QString m_name;
    QDBusConnection m_connection;
    QStringList m_seen;
    int m_markers = 0;
};
