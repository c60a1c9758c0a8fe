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
    };

    // Listens on the socket file `socketPath`; isListening() tells whether
    // it does. Every mode but Silent serves its connections on a thread of
    // its own, so it keeps answering while the test's thread waits.
    explicit SilentBus(const QString& socketPath, Mode mode = Mode::Silent);
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool isListening() const { return m_fd >= 0; }
    // "unix:path=" and the socket file.
    QString address() const;

    // The mode's name, for the rows of a data-driven test.
    static const char* name(Mode mode);
    // One row per mode, named after it, in the column "mode" (the Mode as
    // an int) of the calling test's data function.
    static void AddModeRows();

private:
    class Server;

    QString m_socketPath;
    int m_fd = -1;
    std::unique_ptr<Server> m_server;
};
