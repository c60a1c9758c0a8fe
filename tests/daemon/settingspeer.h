#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantList>

// Another client of the session bus, on a connection of its own, as the
// settings tool and the input engine are: sends their signals of
// "com.corvane.quillon" and records every msgFromDaemonToSettings it sees.
class SettingsPeer : public QObject
{
    Q_OBJECT
public:
    SettingsPeer();
    ~SettingsPeer() override;

    QDBusConnection& bus() { return m_bus; }

    void send(const QString& member, const QVariantList& args,
              const QString& path = QStringLiteral("/"));
    void sendSettings(int frame, int msg);
    void sendEngine(int msg, int count);

    // Messages of one sender arrive in order: once the answer to a query
    // sent now is in, everything sent before it has been handled. The
    // query's own answer is not kept.
    bool barrier(int timeoutMs = 10000);

    QList<int> answers;
    QStringList paths;

private slots:
    void onAnswer(const QDBusMessage& msg);

private:
    QString m_name;
    QDBusConnection m_bus;
};
