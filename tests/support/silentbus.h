#pragma once
// Something at a session bus's address that takes every connection and then
// stops answering at some point of the bus's greeting: a hung or stopped
// bus, or a squatter, as its clients see it.

#include <QList>
#include <QString>

#include <memory>

class SilentBus {
public:
    enum class Mode {
        // Takes the connection (it waits in the kernel's queue) and never
        // says a word.
        Silent,
        // Answers the client's first handshake line with "OK <guid>" and
        // never says another word.
        AnswersFirstLine,
        // Completes the handshake (OK, AGREE_UNIX_FD), reads BEGIN and
        // whatever follows, Hello included, and never answers any of it.
        NeverAnswersHello,
        // Refuses the client's first way to authenticate, offering others,
        // and never says another word: the client's next try stalls.
        RejectsFirstLine,
        // A queue of 0 that the bus fills itself, with a connection of its
        // own, right after it took its first one: every later connect()
        // waits in the kernel for room that never comes.
        FullQueue,
        // Carries every connection to the real bus (`forwardFirstTo`) and
        // back, but of what a client sends after its first call (Hello)
        // passes on no call: the greeting completes, and no call is ever
        // answered.
        NeverAnswersCalls,
        // Takes every connection and closes it at once: a connection there
        // fails at once, it does not stall.
        HangsUp,
        // Carries every connection to the real bus (`forwardFirstTo`) and
        // back, but holds each call a client makes after Hello `lateMs`
        // (kLateMs unless told) before it passes it on: a bus that
        // answers late, as a bus on a loaded machine may.
        AnswersLate,
    };

    // Listens on the socket file `socketPath`; isListening() tells whether
    // it does. Every mode but Silent serves its connections on a thread of
    // its own, so it keeps answering while the test's thread waits.
    //
    // With `forwardFirstTo` (the socket file of a real bus) the first
    // connection is carried to that bus and back, byte for byte, and only
    // the later ones stall as the mode says: a bus that passes a look and
    // then stalls the connection made after it. NeverAnswersCalls carries
    // them all there.
    explicit SilentBus(const QString& socketPath, Mode mode = Mode::Silent, const QString& forwardFirstTo = QString(),
                       int lateMs = kLateMs);
    // How late AnswersLate passes a call on unless told: past a call's
    // bound (5 s), within the time a name request waits for a slow bus.
    static constexpr int kLateMs = 6000;
    // A tcp listener on 127.0.0.1 (a free port) in `mode`.
    static std::unique_ptr<SilentBus> OnTcp(Mode mode = Mode::Silent);
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool isListening() const { return m_fd >= 0; }
    // "unix:path=" and the socket file, or "tcp:host=127.0.0.1,port=".
    QString address() const;

    // Connections it took so far (the forwarded one included); none for a
    // Silent bus without forwarding, which never takes any.
    int connectionsTaken() const;
    // Whether the connection the process `pid` makes after its look is held
    // here: taken (a second connection), or waiting in connect() for room
    // in the full queue.
    bool isHolding(qint64 pid) const;

    // A fake at the session bus address whose look passes or cannot be
    // finished, and whose connection made after it stalls.
    struct StallingConnection {
        std::unique_ptr<SilentBus> bus;
        // What the session bus address is set to.
        QString address;
    };
    // The rows, in the column "row": a socket file that forwards the first
    // connection (the look) to a real bus and stalls the next, silent,
    // never answering Hello or with its queue full; a socket file that
    // passes on the greeting and never answers a call; a tcp listener that
    // never answers, alone and after a Unix entry where nobody listens.
    static void AddStallingConnectionRows();
    // The row of those for a fake in `mode` that forwards the look.
    static QString RowFor(Mode mode);
    // The fake of `row` at the socket file `place`, forwarding to the bus at
    // `realBusAddress` ("unix:path=") where the row says so.
    static StallingConnection ForRow(const QString& row, const QString& place, const QString& realBusAddress);

    // The mode's name, for the rows of a data-driven test.
    static const char* name(Mode mode);
    // The modes that let a look through to the real bus they forward to and
    // then stall the connection made after it, or its calls.
    static QList<Mode> ForwardingModes();
    // One row per mode, named after it, in the column "mode" (the Mode as
    // an int) of the calling test's data function.
    static void AddModeRows();

private:
    class Server;

    SilentBus() = default;
    void serve(Mode mode, const QString& forwardFirstTo, int lateMs = kLateMs);

    QString m_socketPath;
    int m_port = 0;
    int m_fd = -1;
    std::unique_ptr<Server> m_server;
};
