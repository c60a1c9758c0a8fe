#pragma once
// A session bus of the test's own at a fixed address, which the test stops
// and starts again at the same place, as a desktop session's bus restarts.

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class PrivateBus {
public:
    // The bus will listen on the socket file `socketPath`.
    explicit PrivateBus(const QString& socketPath);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts a bus daemon at the address and connects to it; false when it
    // did not come up in time.
    bool start();
    // Kills the bus daemon (as a crash would) and waits for its end; every
    // connection to it ends with it.
    void kill();

    // "unix:path=" and the socket file.
    QString address() const;
    // `base` with this bus as the session bus.
    QProcessEnvironment environment(
        const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) const;
    // The test's own connection to the running bus.
    QDBusConnection connection() const;
    // The process that owns `name` on the running bus; 0 when nobody does.
    qint64 ownerOf(const QString& name) const;

private:
    QString m_socketPath;
    QString m_connectionName;
    std::unique_ptr<QProcess> m_daemon;
};
