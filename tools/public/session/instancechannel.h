#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

// The message channel from a program's later starts to its first instance:
// a Unix stream socket file. A message travels as a 4-byte big-endian
// length and its UTF-8 bytes; the receiver answers one acknowledgement byte.
//
// The file lives in a directory only this user can write, so nobody else
// can bind it first. Never a name in Linux's abstract namespace: any local
// user can bind one of those before us, fill its queue or hold it. Both
// ends still check the other's user id: a message from another user is
// dropped unheard, and a listener of another user gets no message and
// counts as nobody.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const QString& address, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // How far a message got.
    enum class Delivery {
        // The listener took it and said so.
        Acknowledged,
        // A listener of this user has the connection but did not answer in
        // time (stopped, or busy): it runs, and reads the message later.
        Unanswered,
        // Nobody of this user listens there: no file, a refused connection,
        // a queue that stayed full, or a listener of another user.
        NotReached,
    };

    // Starts listening at the address (a file path, which must not exist
    // yet); false, with errorString(), when it cannot be used.
    bool listen();
    bool isListening() const { return m_listenFd >= 0; }
    QString address() const { return m_address; }
    QString errorString() const { return m_error; }

    // Hands `message` to the listener at `address` and waits at most
    // `timeoutMs` for its acknowledgement, trying again to connect while
    // nobody listens yet or its queue is full.
    static Delivery send(const QString& address, const QString& message, int timeoutMs);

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
