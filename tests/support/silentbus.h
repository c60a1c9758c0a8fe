#pragma once
// Something at a session bus's address that takes every connection and then
// stops answering at some point of the bus's greeting: a hung or stopped
// bus, or a squatter, as its clients see it.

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
    };

    // Listens on the socket file `socketPath`; isListening() tells whether
    // it does. Every mode but Silent serves its connections on a thread of
    // its own, so it keeps answering while the test's thread waits.
    //
    // With `forwardFirstTo` (the socket file of a real bus) the first
    // connection is carried to that bus and back, byte for byte, and only
    // the later ones stall as the mode says: a bus that passes a look and
    // then stalls the connection made after it.
    explicit SilentBus(const QString& socketPath, Mode mode = Mode::Silent, const QString& forwardFirstTo = QString());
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

    // A fake at the session bus address whose look passes or cannot be
    // finished, and whose connection made after it stalls.
    struct StallingConnection {
        std::unique_ptr<SilentBus> bus;
        // What the session bus address is set to.
        QString address;
    };
    // The rows, in the column "row": a socket file that forwards the first
    // connection (the look) to a real bus and stalls the next, silent or
    // never answering Hello; a tcp listener that never answers, alone and
    // after a Unix entry where nobody listens.
    static void AddStallingConnectionRows();
    // The fake of `row` at the socket file `place`, forwarding to the bus at
    // `realBusAddress` ("unix:path=") where the row says so.
    static StallingConnection ForRow(const QString& row, const QString& place, const QString& realBusAddress);

    // The mode's name, for the rows of a data-driven test.
    static const char* name(Mode mode);
    // One row per mode, named after it, in the column "mode" (the Mode as
    // an int) of the calling test's data function.
    static void AddModeRows();

private:
    class Server;

    SilentBus() = default;
    void serve(Mode mode, const QString& forwardFirstTo);

    QString m_socketPath;
    int m_port = 0;
    int m_fd = -1;
    std::unique_ptr<Server> m_server;
};
