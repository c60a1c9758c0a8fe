#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class InstanceChannel;
class QDBusConnection;
class QTimer;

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
//
// The bus frees the name also when the bus itself goes while the instance
// runs on; a start on the bus that comes back at the same address would
// then become a second instance. So an instance that loses its bus gives up
// its channel and says so (busLost()). One that rejoins (the settings
// window, which must keep what the user typed) also listens, all along, on
// a channel named from the bus's address instead of its id; every start
// that wins the name asks there before it runs, which reaches the instance
// even before it has noticed the loss. It takes the name again, queued
// behind such a start, once the bus answers.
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

    // After losing the bus, keep answering later starts and take the name
    // again on the bus that comes back at the same address. Without it the
    // instance only reports the loss. Set before isRunning().
    void setRejoinsLostBus(bool rejoins) { m_rejoins = rejoins; }

    // Where the message channel is: "@" and the abstract name, or the path
    // of the socket file; empty before isRunning() or when there is none.
    QString socketPath() const { return m_address; }

    // The well-known bus name of a program.
    static QString BusName(const QString& appId);
    // The abstract socket name of a program on the bus with the given id.
    static QString ChannelName(const QString& appId, const QString& busId);
    // The abstract socket name at which an instance that rejoins is heard
    // whatever became of its bus at `place` (SessionBusProbe::Place).
    static QString RejoinChannelName(const QString& appId, const QString& place);
    // The id of the bus `bus` is connected to; empty when it does not say.
    static QString BusId(const QDBusConnection& bus);
    // Where the lock file and socket of a start without a bus live; empty
    // when no safe place exists.
    static QString runtimeDirectory();

signals:
    void messageReceived(const QString& message);
    // The bus this instance owned its name on is gone: no later start on
    // another bus can reach it through the bus any more.
    void busLost();

private slots:
    void onBusGone();
    void onNameAcquired(const QString& name);

private:
    enum class Claim { Owned, Taken, Unavailable };

    bool becomePrimary();
    Claim claimBusName();
    bool yieldsToRejoining(QDBusConnection& bus);
    bool becomePrimaryByLockFile();
    void startListening(bool replaceStaleFile);
    InstanceChannel* listenAt(const QString& address, bool replaceStaleFile);
    void watchForLoss(QDBusConnection& bus);
    void scheduleRejoin();
    void tryRejoin();
    void dropRejoinConnection();

    QString m_appId;
    QString m_address;
    std::unique_ptr<QLockFile> m_lock;
    // Where later starts reach this instance: named after the bus (or the
    // lock file's socket), and for an instance that rejoins, named after the
    // bus's place, which outlives the bus.
    InstanceChannel* m_channel = nullptr;
    InstanceChannel* m_placeChannel = nullptr;
    bool m_checked = false;
    bool m_primary = false;
    bool m_rejoins = false;
    // Where the bus was (SessionBusProbe::Place); empty when unknown.
    QString m_place;
    // The connection the name is held or asked for on, when it is not the
    // process's default session bus connection.
    QString m_rejoinConnection;
    int m_rejoinAttempts = 0;
    int m_rejoinDelayMs = 0;
    QTimer* m_rejoinTimer = nullptr;
};
