#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusConnection;

// Connects to a session bus and asks for a well-known name there, on a
// thread of its own: a bus that stalls holds that thread, never the caller's
// (the settings window's GUI thread). Both results arrive on this object's
// thread.
//
// The connection is bounded like the look before it (BoundedBusConnection):
// a bus that does not pass the look is not connected to at all, and an
// attempt that does not complete in time is given up and closed, never
// dropped open (the bus library ends the whole process on that). So every
// attempt reports within its bound, and a hung bus never keeps the next
// attempt, to wherever the latest start said, from being made. The thread
// is never joined: it ends by itself once the attempt reports.
class BusJoiner : public QObject {
    Q_OBJECT
public:
    enum class Result { Owned, Queued, Failed };
    Q_ENUM(Result)

    explicit BusJoiner(QObject* parent = nullptr);
    // An attempt still running goes on by itself and reports to nobody.
    ~BusJoiner() override;

    // What to set up on a new connection before the name is asked for;
    // runs on the attempt's thread.
    using Prepare = std::function<void(QDBusConnection&)>;

    // Starts one attempt: connect to `address` as the connection named
    // `connectionName`, `prepare` it, and queue for `busName` there, without
    // replacing its owner. One attempt at a time.
    void start(const QString& address, const QString& connectionName, const QString& busName, Prepare prepare);
    bool isBusy() const { return m_busy; }

signals:
    // The attempt ended; on Owned and Queued the connection is open, on
    // Failed it was closed again (or never made).
    void finished(BusJoiner::Result result, const QString& connectionName);
    // A queued attempt's turn came: the bus handed it the name.
    void nameAcquired(const QString& connectionName, const QString& busName);

private:
    struct Mailbox;

    void onNameAcquired(const QString& connectionName, const QString& busName);
    void onFinished(Result result, const QString& connectionName);

    std::shared_ptr<Mailbox> m_mailbox;
    bool m_busy = false;
    // The attempt running, and the name its connection got before it
    // reported.
    QString m_connectionName;
    QString m_busName;
    QString m_acquiredEarly;
};
