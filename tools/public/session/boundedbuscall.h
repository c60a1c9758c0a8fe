#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>

// A call on a bus, bounded.
//
// Qt waits 25 s for the answer to a call unless told otherwise. A bus that
// completes the greeting and then never answers (one that hangs after it
// let us in, or something at its address that passes on only the greeting)
// would hold the caller that long at every call: the start, a rejoin, the
// settings window's GUI thread. So every call a program makes on a bus goes
// through here and waits at most kLongestMs.
//
// A bound is a floor: an answer that comes before it is the answer, and
// only the time measured from the call says that none came. Qt's own
// time-out is no such measure (it may fire early), so it is set past the
// bound and never decides.
//
// Who did not answer decides what that means. A call to the bus itself
// (IsToTheBus) left unanswered (a name request: left unanswered for
// kAnswerAtAllMs, as a bus on a loaded machine may answer late) counts as
// that bus not working: its
// connection is given up, the process no longer speaks on it
// (BoundedBusConnection::SessionBus(), SessionConnection::Bus()), and
// givenUp() says so, as the loss of the bus is told (SingleInstance: the
// daemon ends, the settings window looks for its bus again). Nothing waits
// on that bus again, so a bus that stopped answering costs one bound, not
// one per call. A call to any other peer (the candidate panel, the engine,
// a first instance) left unanswered is that peer's silence, not the bus's:
// the call fails at its bound and the connection stays in use for
// everything else.
class BoundedBusCall : public QObject {
    Q_OBJECT
public:
    static constexpr int kLongestMs = 5000;
    // The name Qt gives the process's default session bus connection.
    static const char kSessionBusName[];

    // RequestName's flag for a name that is never queued for, and its
    // answers (0: no answer, or an error).
    static constexpr uint kDoNotQueue = 4;
    enum NameAnswer : uint { NoAnswer = 0, PrimaryOwner = 1, InQueue = 2, Exists = 3, AlreadyOwner = 4 };

    // `call` on `bus`, waiting at most `timeoutMs`, never more than
    // kLongestMs; without an answer by then, a "no reply" error.
    static QDBusMessage Call(QDBusConnection bus, const QDBusMessage& call, int timeoutMs = kLongestMs);
    // A method of the bus itself ("org.freedesktop.DBus"), to send or to
    // Call().
    static QDBusMessage BusMethod(const QString& method, const QVariantList& arguments);
    // Whether `call` goes to the bus itself, whose silence is the bus's.
    static bool IsToTheBus(const QDBusMessage& call);
    // Asks the bus for `name` with `flags`; the answer, NoAnswer when none
    // came. Whether the name is this process's decides what the process
    // is, and a bus on a loaded machine may answer after `timeoutMs`: once
    // that passed (said in the log) the request waits on for the same
    // answer, up to kAnswerAtAllMs in all. Only a bus that has not answered
    // by then counts as not working; a late answer is the answer.
    static NameAnswer RequestName(QDBusConnection bus, const QString& name, uint flags,
                                  int timeoutMs = kLongestMs);
    // The longest a name request waits for a bus that is slow, not gone.
    static constexpr int kAnswerAtAllMs = 10000;

    // The connection named `connectionName` counts as not working from now
    // on; givenUp() is emitted the first time.
    static void GiveUp(const QString& connectionName);
    static bool IsGivenUp(const QString& connectionName);
    // The object that emits givenUp(); made on the first call, never
    // destroyed.
    static BoundedBusCall* Notifier();

signals:
    void givenUp(const QString& connectionName);

private:
    BoundedBusCall() = default;
};
