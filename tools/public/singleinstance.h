#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// Keeps one running instance of a program per user. The first instance holds
// a lock file and listens on a local socket; a later one finds the lock taken
// and can hand the first a message. Lock and socket live in a directory only
// this user can write (XDG_RUNTIME_DIR, else the work directory, else a
// directory in the user's home when the work directory is refused), and their
// names carry the user id. A first instance that died leaves a stale lock and
// socket behind; both are taken over by the next start.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& appId, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance of this program runs for this user. The
    // first call tries to become that instance: when the lock is free this
    // object takes it and starts listening.
    bool isRunning();

    // Sends `message` to the running instance and waits at most `timeoutMs`
    // for its acknowledgement. False when this is the first instance, or when
    // the other did not answer in time.
    bool sendMessage(const QString& message, int timeoutMs);

    // Where the lock file and socket live; empty when no safe place exists.
    static QString runtimeDirectory();
    QString socketPath() const { return m_socketPath; }

signals:
    void messageReceived(const QString& message);

private:
    bool becomePrimary();
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_checked = false;
    bool m_primary = false;
};
