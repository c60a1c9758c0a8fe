#pragma once

#include <QDBusConnection>
#include <QString>

// The connections this process makes to a bus, each bounded like the look
// before it (SessionBusProbe).
//
// The bus library makes every connection of the process on one thread of
// Qt's, holding a lock that every other connection of the process needs to
// be made or found by name; a bus that takes the connection and then stops
// answering (silent, or never answering Hello) would hold that thread, and
// with it every later attempt, for good, or end the process when its own
// timeout strikes on a connection still open. So each connection is made
// right after a look at the same address, and under a watch: once the
// bound passes, the sockets the attempt opened to that bus are shut down,
// and a socket still connecting (a bus whose queue is full, a tcp peer that
// never answers) has the thread waiting in connect() on it woken. The bus
// library then sees its bus hang up or its connect fail, fails the attempt
// the ordinary way and returns; the attempt counts as no bus, and the next
// one can be made. Nothing is ever left waiting in the bus library, so
// nothing has to be joined, and the process ends as usual.
class BoundedBusConnection {
public:
    // The process's session bus connection, made once, by whichever thread
    // asks first. Not connected when the look found no bus there, the
    // connection did not complete in time or a call on it got no answer
    // (BoundedBusCall::GiveUp): the process goes on without a bus, and
    // never tries that one again.
    static QDBusConnection SessionBus();
    // Whether SessionBus() was asked for and connected: a question that
    // never makes the connection itself.
    static bool SessionBusMade();

    // A connection named `name` to the bus at `address`: looked at within
    // `timeoutMs`, then made within as much again. On any failure the
    // connection is closed again and the result is not connected.
    static QDBusConnection ConnectToBus(const QString& address, const QString& name, int timeoutMs);

    // Marks bus work on a thread other than the main one (ConnectToBus
    // holds one itself; a caller adds its own around what it does with the
    // connection). Such a thread is never joined, yet it must not be inside
    // the bus library when Qt's globals go at the process's end: the end
    // waits for every scope to close, as long as the bounds of the work
    // inside allow (kLongestAttemptMs), before they go.
    class AttemptScope {
    public:
        AttemptScope();
        ~AttemptScope();
        AttemptScope(const AttemptScope&) = delete;
        AttemptScope& operator=(const AttemptScope&) = delete;
    };
    // The longest the process's end waits for open scopes: a look and a
    // connection within their bounds, and the bounded calls after them.
    static constexpr int kLongestAttemptMs = 15000;
};
