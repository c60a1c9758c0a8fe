#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class InstanceChannel;
class QDBusConnection;

// Keeps one running instance of a program per user session, whatever the
// environment of a later start and whatever is deleted meanwhile.
//
// With a session bus, the first instance owns the program's well-known name
// on it (BusName); the bus answers for it and frees it the moment that
// process dies, so there is no file to delete and no other directory to
// point at. Its message channel is a socket in Linux's abstract namespace
// named from the program, the user id and the bus (ChannelName), which no
// variable of the environment moves either. A later start finds the name
// owned and hands its message over that channel.
//
// Without a session bus, a lock file and a socket beside it decide, in a
// directory only this user can write (XDG_RUNTIME_DIR, else the work
// directory, else a directory in the home); their names carry the user id.
// A first instance that died leaves both behind; the next start takes them
// over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& appId, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance of this program runs for this user. The
    // first call tries to become that instance: when nobody holds the name
    // (or the lock) this object takes it and starts listening.
    bool isRunning();

    // Sends `message` to the running instance and waits at most `timeoutMs`
    // for its acknowledgement. False when this is the first instance, or when
    // the other did not answer in time.
    bool sendMessage(const QString& message, int timeoutMs);

    // Where the message channel is: "@" and the abstract name, or the path
    // of the socket file; empty before isRunning() or when there is none.
    QString socketPath() const { return m_address; }

    // The well-known bus name of a program.
    static QString BusName(const QString& appId);
    // The abstract socket name of a program on the bus with the given id.
    static QString ChannelName(const QString& appId, const QString& busId);
    // The id of the bus `bus` is connected to; empty when it does not say.
    static QString BusId(const QDBusConnection& bus);
    // Where the lock file and socket of a start without a bus live; empty
    // when no safe place exists.
    static QString runtimeDirectory();

signals:
    void messageReceived(const QString& message);

private:
    enum class Claim { Owned, Taken, Unavailable };

    bool becomePrimary();
    Claim claimBusName();
    bool becomePrimaryByLockFile();
    void startListening(bool replaceStaleFile);

    QString m_appId;
    QString m_address;
    std::unique_ptr<QLockFile> m_lock;
    InstanceChannel* m_channel = nullptr;
    bool m_checked = false;
    bool m_primary = false;
};
