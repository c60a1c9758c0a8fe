// One round of the daemon's user-library task as a program of its own, for
// tests whose other writer lives in the settings tool: the two programs keep
// separate network clients and cannot share one process.
//
//   librarywriters_daemonround <login id> <library>
//
// Starts a fake server holding a copy of the library uploaded from another
// machine, logs <login id> in, runs one round (the round merges that copy
// into <library>). Prints "round" as the round begins, then the server
// copy's words, one a line (UTF-8). Exit 0
// after a round; 2 when the fixture cannot be set up; 3 when the round's
// library is not <library>.

#include "fakeserver.h"
#include "serverfixture.h"
#include "serverrequest.h"
#include "userwltest.h"
#include "userwordlibupdatetask.h"

#include <QCoreApplication>
#include <cstdio>

using namespace userwl;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    FakeServer server;
    FakeServer::Options options;
    options.lifetimeSec = 600;
    if (!server.start(FakeServer::devScenario(), options) || !ServerFixture::Use(server))
        return 2;
    ServerRequest::SetWaitCapForTesting(3000);
    LogIn(args.at(1));
    const QByteArray copy = Lib(ServerWords());
    if (copy.isEmpty() || !server.setScenario(Scenario(server, copy, OtherMachine())))
        return 2;
    if (UserPath() != args.at(2))
        return 3;

    UserWordlibUpdateTask task;
    UserWordlibUpdateTask::Hooks hooks;
    hooks.saveWaitMs = 0;
    hooks.recheckPauseMs = 0;
    hooks.notify = [](const QString&, const QVariant&) {};
    task.SetHooks(hooks);
    std::fputs("round\n", stdout);
    std::fflush(stdout);
    task.BeginRound();
    task.RestoreUserWordlib();
    task.update_user_wordlib();
    LogOut();

    for (const QString& word : Names(ServerWords()))
        std::fputs((word + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}
