/*
 * Gives daemon tests a fake server to talk to. Serve starts one server if it is not yet running,
 * swaps in the scenario, clears its request record and calls Use. Use writes the server into the
 * ini file and reloads the configuration store. The remaining helpers build reply bodies, library
 * bytes and the expected common query parameters.
 */
#include "serverfixture.h"

#include "config.h"
#include "serverini.h"
#include "utils.h"

namespace ServerFixture {

bool Use(const FakeServer& server)
{
    // If the ini file cannot be written, the store is not reloaded.
    if (!server.writeServerIni())
        return false;
    Config::Instance()->LoadConfig();
    // Success means the reloaded store really resolves to this server, not merely that loading
    // ran.
    return Config::Instance()->GetServerUrl() == server.baseUrl();
}

bool Serve(FakeServer& server, const QJsonObject& scenario, FakeServer::Cert cert)
{
    // A running server keeps the cert and options it was started with; `cert` only matters on the
    // first call.
    if (!server.isRunning() && !server.start(scenario, FakeServer::Options{cert, false, 900}))
        return false;
    // Clearing comes before the scenario swap so the record holds only this test's requests.
    server.clearRequests();
    return server.setScenario(scenario) && Use(server);
}

QByteArray Library(int pages, char fill)
{
    // Size grows by 1024 bytes per page: pages = 2 gives 3072 + 2048 = 5120 bytes, all `fill`.
    QByteArray data(3072 + 1024 * pages, fill);
    const char magic[4] = {char(0x94), char(0x19), char(0x09), char(0x14)};
    // Only the first four bytes are overwritten; the length stays the same.
    data.replace(0, 4, magic, 4);
    return data;
}

QJsonObject Dropped()
{
    return QJsonObject{{QStringLiteral("drop"), true}};
}

QJsonObject Malformed()
{
    // The body is a JSON object cut off after its first member, so it cannot parse.
    return FakeServer::text(QStringLiteral("{\"code\": \"200\", "));
}

QString ClientId()
{
    return Utils::GethostMac();
}

QList<QPair<QString, QString>> CommonParams()
{
    return {{QStringLiteral("version"), Utils::GetVersion()},
            {QStringLiteral("fromos"), QString::number(Utils::GetOSTypeIndex())},
            {QStringLiteral("clientid"), ClientId()},
            {QStringLiteral("optype"), QStringLiteral("1")}};
}

} // namespace ServerFixture
