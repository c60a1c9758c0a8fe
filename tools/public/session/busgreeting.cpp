/*
 * Speaks the opening of a D-Bus connection by hand on a socket the caller has connected: a nul
 * byte and an AUTH EXTERNAL line, the one-line answer, then BEGIN with a marshalled Hello call,
 * then incoming messages until one replies to serial 1. sendAll, receive and waitFor poll against
 * the one deadline Run is given and report Done, Closed or Stalled, which Run turns into an
 * Outcome. A single buffer carries bytes read past the auth line into the message loop.
 * MessageLength frames each message, and IsReplyTo walks its header fields with Reader, a
 * bounds-checked cursor over the bytes.
 */
#include "busgreeting.h"

#include <QtEndian>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What the greeting may read in all: the bus's lines and Hello's reply are
// a few hundred bytes; a listener that floods us is no bus of ours.
constexpr int kMaxRead = 64 * 1024;
// IsReplyTo compares each reply's reply-serial field with this number.
constexpr quint32 kHelloSerial = 1;

// The message layout's numbers.
constexpr int kFixedHeader = 16;
constexpr quint8 kMethodCall = 1;
constexpr quint8 kMethodReturn = 2;
constexpr quint8 kError = 3;
constexpr quint8 kProtocolVersion = 1;
enum Field : quint8 { Path = 1, Interface = 2, Member = 3, ReplySerial = 5, Destination = 6 };

// Done is progress; Closed is a hang-up or socket error and becomes Refused; Stalled is the
// deadline passing or kMaxRead being exceeded.
enum class Io { Done, Closed, Stalled };

Io waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The remaining time is clamped to between 0 and 60000 ms, so a long deadline is waited in
        // slices: with 90 s left, poll waits 60000 ms, then 30000 ms.
        const int n = ::poll(&p, 1, int(qBound<qint64>(0, deadline.remainingTime(), 60000)));
        if (n > 0)
            return (p.revents & events) ? Io::Done : Io::Closed;
        if (n < 0 && errno != EINTR)
            return Io::Closed;
        if (deadline.hasExpired())
            return Io::Stalled;
    }
}

Io sendAll(int fd, const QByteArray& data, const QDeadlineTimer& deadline)
{
    qint64 sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes a peer that hung up give EPIPE, which becomes Closed, rather than
        // SIGPIPE.
        const ssize_t n = ::send(fd, data.constData() + sent, std::size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means the socket's send room is full, so this waits for POLLOUT and then sends
        // the rest.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return Io::Closed;
        const Io ready = waitFor(fd, POLLOUT, deadline);
        if (ready != Io::Done)
            return ready;
    }
    return Io::Done;
}

// Appends what the socket has to `buffer`, waiting for at least one byte.
Io receive(int fd, QByteArray* buffer, const QDeadlineTimer& deadline)
{
    for (;;) {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer->append(chunk, int(n));
            // Talking on and on without the answer is no answer either.
            return buffer->size() > kMaxRead ? Io::Stalled : Io::Done;
        }
        // Zero bytes means the peer shut its side down in order.
        if (n == 0)
            return Io::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Io::Closed;
        const Io ready = waitFor(fd, POLLIN, deadline);
        if (ready != Io::Done)
            return ready;
    }
}

// EXTERNAL names the user by the decimal uid, hex encoded.
QByteArray authLine()
{
    // Euid 1000 gives the decimal text "1000", which is sent as "31303030".
    return "AUTH EXTERNAL " + QByteArray::number(quint64(::geteuid())).toHex() + "\r\n";
}

// The bus's answer to AUTH; OK is the one that lets the greeting go on.
BusGreeting::Outcome readAuthAnswer(int fd, QByteArray* buffer, const QDeadlineTimer& deadline)
{
    int end;
    // Bytes after the CRLF stay in the buffer for the message loop in Run.
    while ((end = buffer->indexOf("\r\n")) < 0) {
        const Io got = receive(fd, buffer, deadline);
        if (got != Io::Done)
            return got == Io::Stalled ? BusGreeting::Outcome::Stalled : BusGreeting::Outcome::Refused;
    }
    // Any answer but "OK " (REJECTED, ERROR, anything else) is Refused.
    const bool ok = buffer->startsWith("OK ");
    buffer->remove(0, end + 2);
    return ok ? BusGreeting::Outcome::Answered : BusGreeting::Outcome::Refused;
}

void align(QByteArray* data, int to)
{
    // Padding counts from the array's start, which is why HelloCall puts 16 placeholder bytes
    // before its fields.
    while (data->size() % to != 0)
        data->append('\0');
}

void appendUint32(QByteArray* data, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    data->append(bytes, 4);
}

// A header field holding a string (or an object path, marshalled the same way).
void appendStringField(QByteArray* data, Field code, char type, const QByteArray& value)
{
    align(data, 8);
    // A field is its code, a one-type signature (length 1, type, nul) and then the string, whose
    // uint32 length is already 4-aligned at 8k+4, so no padding comes before it.
    data->append(char(code));
    data->append('\1').append(type).append('\0');
    appendUint32(data, quint32(value.size()));
    data->append(value).append('\0');
}

class Reader {
public:
    Reader(const QByteArray& data, bool bigEndian)
        : m_data(data)
        , m_big(bigEndian)
    {
    }

    int at() const { return m_at; }
    bool align(int to)
    {
        // Rounds up: at 5 with `to` 4 gives 8; failing only when that passes the end.
        m_at = (m_at + to - 1) / to * to;
        return m_at <= m_data.size();
    }
    bool byte(quint8* value)
    {
        if (m_at + 1 > m_data.size())
            return false;
        *value = quint8(m_data.at(m_at++));
        return true;
    }
    bool uint32(quint32* value)
    {
        if (!align(4) || m_at + 4 > m_data.size())
            return false;
        const uchar* p = reinterpret_cast<const uchar*>(m_data.constData() + m_at);
        *value = m_big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
        m_at += 4;
        return true;
    }
    bool skip(qint64 bytes)
    {
        // A negative or overlong skip fails and leaves the cursor where it was.
        if (bytes < 0 || m_at + bytes > m_data.size())
            return false;
        m_at += int(bytes);
        return true;
    }
    // Skips a value of the basic type `type`, as header fields hold them.
    bool skipValue(char type)
    {
        quint32 length = 0;
        quint8 shortLength = 0;
        switch (type) {
        case 'y':
            return skip(1);
        case 'n':
        case 'q':
            return align(2) && skip(2);
        case 'b':
        case 'i':
        case 'u':
        case 'h':
            return align(4) && skip(4);
        case 'x':
        case 't':
        case 'd':
            return align(8) && skip(8);
        case 's':
        case 'o':
            // A string is its uint32 length, its bytes and a nul terminator; a signature has a
            // one-byte length instead.
            return uint32(&length) && skip(qint64(length) + 1);
        case 'g':
            return byte(&shortLength) && skip(qint64(shortLength) + 1);
        default:
            // Containers and variants are not walked, so IsReplyTo gives up on such a field.
            return false;
        }
    }

private:
    // Held by reference: a Reader must not outlive the array it was made on.
    const QByteArray& m_data;
    const bool m_big;
    int m_at = 0;
};

} // namespace

QByteArray BusGreeting::HelloCall(quint32 serial)
{
    const QByteArray bus = "org.freedesktop.DBus";
    QByteArray fields;
    // Field offsets count from the message's start, after the fixed header.
    fields.fill('\0', kFixedHeader);
    appendStringField(&fields, Path, 'o', "/org/freedesktop/DBus");
    appendStringField(&fields, Destination, 's', bus);
    appendStringField(&fields, Interface, 's', bus);
    appendStringField(&fields, Member, 's', "Hello");
    // The fields end at 126 (Path 16–46, Destination 48–77, Interface 80–109, Member 112–126), so
    // fieldsLength is 110; padding to 128 gives a 128-byte message.
    const quint32 fieldsLength = quint32(fields.size() - kFixedHeader);
    align(&fields, 8);

    QByteArray message;
    // Byte order 'l' (little endian), message type, flags 0, protocol version.
    message.append('l').append(char(kMethodCall)).append('\0').append(char(kProtocolVersion));
    appendUint32(&message, 0);  // no body
    appendUint32(&message, serial);
    appendUint32(&message, fieldsLength);
    message.append(fields.mid(kFixedHeader));
    return message;
}

qint64 BusGreeting::MessageLength(const QByteArray& data)
{
    // Zero tells Run to read more before the length can be known.
    if (data.size() < kFixedHeader)
        return 0;
    const char order = data.at(0);
    if ((order != 'l' && order != 'B') || quint8(data.at(3)) != kProtocolVersion)
        return -1;
    Reader reader(data, order == 'B');
    quint32 bodyLength = 0;
    quint32 serial = 0;
    quint32 fieldsLength = 0;
    // Unchecked reads are fine here: at least 16 bytes are present.
    reader.skip(4);
    reader.uint32(&bodyLength);
    reader.uint32(&serial);
    reader.uint32(&fieldsLength);
    // The header is padded to 8, so 16 + 110 gives 128. A huge body length only makes Run read on
    // until kMaxRead turns it Stalled.
    const qint64 header = (qint64(kFixedHeader) + fieldsLength + 7) / 8 * 8;
    return header + bodyLength;
}

bool BusGreeting::IsReplyTo(const QByteArray& message, quint32 serial)
{
    if (MessageLength(message) <= 0)
        return false;
    const quint8 type = quint8(message.at(1));
    if (type != kMethodReturn && type != kError)
        return false;
    Reader reader(message, message.at(0) == 'B');
    quint32 fieldsLength = 0;
    // Skips the byte order, type, flags, version, body length and serial to reach the fields'
    // length at offset 12.
    reader.skip(12);
    reader.uint32(&fieldsLength);
    const qint64 end = qint64(kFixedHeader) + fieldsLength;
    // Every field starts on an 8-byte boundary; the walk stops at the end of the field array.
    while (reader.align(8) && reader.at() < end) {
        quint8 code = 0;
        quint8 signatureLength = 0;
        quint8 type = 0;
        if (!reader.byte(&code) || !reader.byte(&signatureLength) || signatureLength != 1 || !reader.byte(&type)
            || !reader.skip(1))
            return false;
        if (code == ReplySerial && type == 'u') {
            quint32 replySerial = 0;
            return reader.uint32(&replySerial) && replySerial == serial;
        }
        if (!reader.skipValue(char(type)))
            return false;
    }
    // A return or error without a reply-serial field answers nothing.
    return false;
}

BusGreeting::Outcome BusGreeting::Run(int fd, const QDeadlineTimer& deadline)
{
    // The handshake opens with one zero byte, which carries our credentials.
    const Io hello = sendAll(fd, QByteArray(1, '\0') + authLine(), deadline);
    if (hello != Io::Done)
        return hello == Io::Stalled ? Outcome::Stalled : Outcome::Refused;
    QByteArray buffer;
    const Outcome auth = readAuthAnswer(fd, &buffer, deadline);
    if (auth != Outcome::Answered)
        return auth;
    // BEGIN has no answer, so Hello goes out in the same send.
    const Io begun = sendAll(fd, "BEGIN\r\n" + HelloCall(kHelloSerial), deadline);
    if (begun != Io::Done)
        return begun == Io::Stalled ? Outcome::Stalled : Outcome::Refused;
    // The bus may say other things before it answers (signals to us).
    for (;;) {
        const qint64 length = MessageLength(buffer);
        if (length < 0)
            return Outcome::Refused;
        if (length > 0 && length <= buffer.size()) {
            if (IsReplyTo(buffer.left(int(length)), kHelloSerial))
                return Outcome::Answered;
            // Messages that are not Hello's reply, such as signals, are dropped and the loop
            // frames the next one.
            buffer.remove(0, int(length));
            continue;
        }
        const Io got = receive(fd, &buffer, deadline);
        if (got != Io::Done)
            return got == Io::Stalled ? Outcome::Stalled : Outcome::Refused;
    }
}
