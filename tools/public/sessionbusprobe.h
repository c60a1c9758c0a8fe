#pragma once

#include <QString>

// A look at the session bus before anything connects to it for real.
//
// The bus library waits without any bound for a bus that accepts a
// connection and stops answering during the handshake (a stopped or hung
// bus, or something else listening at its address), and for its own long
// timeout for one that never answers Hello; while it waits every other bus
// call of the process waits with it. The probe speaks the whole greeting
// itself (BusGreeting: handshake and Hello), on its own socket and against
// a deadline, so that such a bus can be treated as no bus at all.
class SessionBusProbe {
public:
    // The session bus address as the bus library finds it: the variable
    // DBUS_SESSION_BUS_ADDRESS, else the "bus" socket of XDG_RUNTIME_DIR;
    // empty when neither names one.
    static QString SessionAddress();

    // `address` without what a restart of the bus at the same place changes
    // (its guid), in a fixed order: one text for one place, whoever spells it.
    static QString Place(const QString& address);

    // True when a listener at `address` took the connection and did not
    // complete the handshake and answer Hello within `timeoutMs`. A place
    // where nobody listens, a listener that refuses us, or an address the
    // probe cannot reach by itself is not silent: the bus library finds out
    // about those at once.
    static bool IsSilent(const QString& address, int timeoutMs);

    // Whether this process may use the session bus: false when the session
    // bus is silent. Asked once; every later call gives the same answer, so
    // that nothing touches a bus that was given up on.
    static bool SessionBusUsable();
};
