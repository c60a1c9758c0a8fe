#pragma once

#include "busjoiner.h"
#include "instancechannel.h"

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class InstanceBusEndpoint;
class QTimer;

// Keeps one running instance of a program per user session, whatever the
// environment of a later start and whatever is deleted meanwhile.
//
// With a session bus, the first instance owns the program's well-known name
// on it (BusName); the bus answers for it and frees it the moment that
// process dies, so there is no file to delete and no other directory to
// point at. A later start finds the name owned by a process of this user and
// hands its message over the bus itself (InstanceBusEndpoint). A bus counts
// as there only when a look at it (SessionBusProbe) completes the whole
// greeting, handshake and Hello, within 5 s, on every transport the bus
// library would use; and the connection the program then makes itself, at
// the start or on a rejoin, is bounded the same way (BoundedBusConnection):
// one that does not complete in time counts as no bus, whatever state its
// socket is in. Every call on a bus waits at most 5 s (BoundedBusCall); one
// that gets no answer in time counts as that bus not working, as if it had
// gone. Nothing a bus does ends a program that is not meant to end, and an
// attempt that hangs never keeps the next one from being made.
//
// Without a session bus, a lock file and a socket beside it decide, in a
// directory only this user can write (runtimeDirectory()); their names carry
// the user id. A first instance that died leaves both behind; the next start
// takes them over, the socket file only once it holds the lock.
//
// Every channel is such a socket file, never a name in the abstract
// namespace, which any local user can bind first; and only a peer of this
// user counts as an instance. A full queue, a refused connection or a peer
// of another user is nobody: a start that reaches no instance of its own
// becomes the instance.
//
// The bus frees the name also when the bus itself goes while the instance
// runs on. An instance that loses its bus says so (busLost()); the daemon
// ends on it. One that rejoins (the settings window, which must keep what
// the user typed) is also heard, all along, on a channel keyed to the user
// and the display (DisplayChannelPath()), held under a lock of its own: a
// start that wins the name on a bus, wherever that bus came back, asks there
// before it runs, hands over its message with its own bus address, and lets
// go of the name. The window then takes the name on that bus, queued behind
// the start, and moves every bus use there (SessionConnection). It never
// waits for a bus on its own thread: each attempt runs on a thread of its
// own (BusJoiner), with bounded back-off between attempts.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What became of a start's message.
    enum class Handover {
        // A running instance took it.
        Heard,
        // A running instance of this user has it but did not answer in time
        // (stopped, or busy): it runs all the same, and reads it later.
        Unheard,
        // No instance of this user runs (or none could be reached): this
        // object is the instance now.
        NoneRunning,
    };

    explicit SingleInstance(const QString& appId, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance of this program seems to run for this user.
    // The first call tries to become that instance: when nobody holds the
    // name (or the lock) this object takes it and starts listening.
    bool isRunning();

    // Hands `message` to the running instance and waits at most `timeoutMs`
    // (per instance tried) for its acknowledgement. When nothing of this
    // user's takes it, this object becomes the instance instead.
    Handover handOver(const QString& message, int timeoutMs);

    // After losing the bus, keep answering later starts and take the name
    // again on the bus that comes back, wherever that is. Without it the
    // instance only reports the loss. Set before isRunning().
    void setRejoinsLostBus(bool rejoins) { m_rejoins = rejoins; }

public slots:
    // This instance is going, though its process may still finish what its
    // user left behind: from now on a later start finds nothing of it and
    // becomes the instance itself. The name is let go of without waiting
    // for the bus to answer, the channels and their locks at once; nothing
    // is taken again afterwards.
    void leave();

public:
    // The well-known bus name of a program.
    static QString BusName(const QString& appId);
    // The socket file at which an instance that rejoins is heard on this
    // user's display, whatever became of its bus; empty when no safe
    // directory exists.
    static QString DisplayChannelPath(const QString& appId);
    // Where the lock files and sockets live; empty when no safe place
    // exists.
    static QString runtimeDirectory();

signals:
    void messageReceived(const QString& message);
    // The bus this instance owned its name on is gone: no later start on
    // another bus can reach it through the bus any more.
    void busLost();

private slots:
    void onBusGone();
    void onGivenUp(const QString& connectionName);

private:
    enum class Claim { Owned, Taken, Unavailable };
    // How this start's message goes to the instance that seems to run.
    enum class Route { None, Bus, DisplayChannel, LockChannel };

    bool becomePrimary();
    Claim claimBusName();
    bool claimDisplay();
    void releaseDisplay();
    bool becomePrimaryByLockFile();
    InstanceChannel::Delivery deliver(const QString& message, int timeoutMs);
    bool lookAgainAfterNobody();
    void finishYield();
    void serveOn(QDBusConnection bus);
    void serveOnDefault(QDBusConnection bus);
    InstanceChannel* listenAt(const QString& path);
    void onChannelMessage(const QString& frame, qint64 pid);
    void hear(const QString& message, qint64 pid);
    void offerBusAddress(const QString& address);
    void watchForLoss(QDBusConnection bus);
    void scheduleRejoin();
    void tryRejoin();
    void onJoinFinished(BusJoiner::Result result, const QString& connectionName);
    void onNameAcquired(const QString& connectionName, const QString& name);
    void dropRejoinConnection();

    QString m_appId;
    bool m_checked = false;
    bool m_primary = false;
    bool m_rejoins = false;
    bool m_left = false;
    Route m_route = Route::None;
    // Where this start's message goes on a channel route.
    QString m_channelPath;
    // This start owns the name on its bus only to hand it to the window
    // of its display.
    bool m_yieldingName = false;

    // Without a bus: the lock and the channel beside it.
    std::unique_ptr<QLockFile> m_lock;
    InstanceChannel* m_channel = nullptr;
    QString m_lockChannelPath;
    // An instance that rejoins: its display's lock and channel.
    std::unique_ptr<QLockFile> m_displayLock;
    InstanceChannel* m_displayChannel = nullptr;
    QString m_displayChannelPath;

    // With a bus: whether this instance holds the name on the connection in
    // use, and what later starts reach it through there.
    bool m_serving = false;
    InstanceBusEndpoint* m_endpoint = nullptr;
    // The process's default connection while the name is held there.
    QDBusConnection m_servedOnDefault{QString()};
    // The bus to rejoin (SessionBusProbe::Place: no guid, which a bus that
    // comes back at the same place changes): the bus of the start, else the
    // latest address a later start brought.
    QString m_busAddress;
    // The connection the name is held or queued for on, when it is not the
    // process's default session bus connection, and where it goes.
    QString m_rejoinConnection;
    QString m_rejoinConnectionAddress;
    int m_rejoinAttempts = 0;
    int m_rejoinDelayMs = 0;
    QTimer* m_rejoinTimer = nullptr;
    BusJoiner* m_joiner = nullptr;
};
