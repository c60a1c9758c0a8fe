#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

// The opening of a connection to a bus, spoken by hand on a socket the
// caller has connected: authentication as this user (EXTERNAL), BEGIN, and
// the Hello call, whose reply makes the connection one of the bus's
// clients. Each step waits only until the deadline, so that a listener that
// stops answering anywhere on the way is found out within a bound; the bus
// library itself would wait for it without one, or for its own long
// timeout.
class BusGreeting {
public:
    enum class Outcome {
        // The bus answered Hello: a bus that serves its clients.
        Answered,
        // The listener hung up, refused us or said something no bus says.
        Refused,
        // It stopped answering before Hello's reply, or the deadline passed.
        Stalled,
    };

    static Outcome Run(int fd, const QDeadlineTimer& deadline);

    // The Hello method call to the bus, little endian, with serial `serial`.
    static QByteArray HelloCall(quint32 serial);

    // The length of the message that `data` starts with: 0 while its fixed
    // header is incomplete, -1 when it is no message.
    static qint64 MessageLength(const QByteArray& data);
    // Whether the whole message `message` is a reply (a return or an error)
    // to the call with serial `serial`.
    static bool IsReplyTo(const QByteArray& message, quint32 serial);
};
