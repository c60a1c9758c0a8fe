#pragma once
// Something at a session bus's address that takes every connection and
// never says a word: a hung or stopped bus as its clients see it.

#include <QString>

class SilentBus {
public:
    // Listens on the socket file `socketPath`; isListening() tells whether it does.
    explicit SilentBus(const QString& socketPath);
    ~SilentBus();
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool isListening() const { return m_fd >= 0; }
    // "unix:path=" and the socket file.
    QString address() const;

private:
    QString m_socketPath;
    int m_fd = -1;
};
