#pragma once
// Points every program of the test at a server on this machine: writes the
// [server] keys of "server.ini" in the configuration directory (other keys
// of the file are kept). Every test that starts a program writes it first.

#include <QString>

bool writeServerIni(int port, const QString& host = QStringLiteral("127.0.0.1"),
                    const QString& scheme = QStringLiteral("https"));

// For tests without a fake server: an address on this machine where nothing
// listens (port 1), so that any request fails at once with "connection refused".
bool writeServerIniUnreachable();
