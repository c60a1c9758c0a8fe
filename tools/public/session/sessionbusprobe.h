#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <sys/socket.h>

// A look at the session bus before anything connects to it for real.
//
// The bus library waits without any bound for a bus that accepts a
// connection and stops answering during the handshake (a stopped or hung
// bus, or something else listening at its address), and for its own long
// timeout for one that never answers Hello, after which it ends the process
// when the connection was its own; while it waits every other bus call of
// the process waits with it. The look speaks the whole greeting itself
// (BusGreeting: handshake and Hello), on its own socket and against a
// deadline, on every transport the bus library would try (Unix sockets and
// tcp); an entry where the bus library would start a program of its own
// counts as no bus. The connection made after a look is bounded as well
// (BoundedBusConnection): a bus may pass the look and stall the next
// connection.
class SessionBusProbe {
public:
    // The session bus address as the bus library finds it: the variable
    // DBUS_SESSION_BUS_ADDRESS, else the "bus" socket of XDG_RUNTIME_DIR;
    // empty when neither names one.
    static QString SessionAddress();

    // `address` without what a restart of the bus at the same place changes
    // (its guid), in a fixed order: one text for one place, whoever spells it.
    static QString Place(const QString& address);

    // What the look found at an address.
    struct Look {
        // The address counts as no bus: the entry the bus library would
        // take did not complete the greeting in time, or is one where the
        // bus library starts a program of its own, or there is no address
        // at all (the bus library would start a bus).
        bool silent = false;
        // Why it counts as no bus, for the log: no address, an entry this
        // program will not use, or a listener that did not complete the
        // greeting in time. Empty when it is not silent.
        QString why;
        // Every peer a connection to the address may reach (PeerKey()):
        // the entries' own names and what the listeners the look reached
        // call themselves.
        QSet<QByteArray> peers;
    };

    // The look at `address` within `timeoutMs`, entry by entry as the bus
    // library tries them. A Unix entry counts only when the whole greeting
    // (handshake and Hello) completes; a tcp entry also when the bus there
    // refuses our way to log in (it cannot see who we are over tcp, and the
    // bus library tries others): the connection itself, bounded as well
    // (BoundedBusConnection), then decides. A place where nobody listens is
    // not silent: the bus library finds out about those at once.
    static Look Judge(const QString& address, int timeoutMs);
    // Judge(address, timeoutMs).silent.
    static bool IsSilent(const QString& address, int timeoutMs);

    // The peers named by the entries of `address`, without connecting.
    static QSet<QByteArray> Peers(const QString& address);
    // One text for a socket address, whoever spells it: "path:", "abstract:"
    // or "inet:" and the place.
    static QByteArray PeerKey(const sockaddr* addr, socklen_t length);

    // The look at the session bus, made once: every later call gives the
    // same answer, so that nothing touches a bus that was given up on.
    static const Look& SessionLook();
    // Whether this process may try the session bus: false when its look
    // failed.
    static bool SessionBusUsable();
};
