#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

// The message channel from a program's later starts to its first instance:
// a Unix stream socket, named either in Linux's abstract namespace
// ("@name": no file, so nothing to delete, and the name goes with the
// process) or by a file path. A message travels as a 4-byte big-endian
// length and its UTF-8 bytes; the receiver answers one acknowledgement byte.
//
// An abstract name carries no file permissions, so both ends check the
// other's user id: a message from another user is dropped unheard, and a
// socket of another user under the name gets no message.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const QString& address, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening at the address; false, with errorString(), when it is
    // taken or cannot be used. A file path must not exist yet.
    bool listen();
    bool isListening() const { return m_listenFd >= 0; }
    QString address() const { return m_address; }
    QString errorString() const { return m_error; }

    // Hands `message` to the listener at `address` and waits at most
    // `timeoutMs` for its acknowledgement, trying again to connect while
    // nobody listens yet. False when it did not arrive in time.
    static bool send(const QString& address, const QString& message, int timeoutMs);

    // Whether a process of this user listens at `address` right now: one
    // connection attempt, no waiting, nothing sent.
    static bool isListenedTo(const QString& address);

signals:
    // `senderPid`: the process that sent it, as the kernel tells.
    void messageReceived(const QString& message, qint64 senderPid);

private:
    struct Peer;

    void onIncoming();
    void onReadable(int fd);
    void drop(int fd);

    QString m_address;
    QString m_error;
    int m_listenFd = -1;
    QSocketNotifier* m_listenNotifier = nullptr;
    std::map<int, std::unique_ptr<Peer>> m_peers;
};
