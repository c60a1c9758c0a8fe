#pragma once
// A fake product server that the daemon code under test talks to: started
// with a scenario, written into "server.ini" and loaded into the
// configuration store, so that every request built afterwards goes to it.

#include "fakeserver.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace ServerFixture {

// Points the configuration store at `server` (already running).
bool Use(const FakeServer& server);
// One server for a whole test run: started on first use (for a long enough
// lifetime), then given `scenario`, its record cleared, the store pointed at it.
bool Serve(FakeServer& server, const QJsonObject& scenario, FakeServer::Cert cert = FakeServer::Cert::Dev);

// Bytes of a word library as far as the download checks look: the magic,
// a header and `pages` empty pages.
QByteArray Library(int pages = 1, char fill = '\0');

// Reply forms that the fake server's builders do not name.
QJsonObject Dropped();
QJsonObject Malformed();

// The common query parameters of a background request, in the order they
// are appended to a query that has none of them.
QList<QPair<QString, QString>> CommonParams();
QString ClientId();

} // namespace ServerFixture
