// Runs one real round of the user word-library task in its own process, so
// that a test can end it the hard way:
//   userwl-round-driver [--kill-at STEP] [--fsize BYTES] [--merge-tool PATH]
// --kill-at sends SIGKILL to this process when the round reaches STEP;
// --fsize limits the size of every file the process (and the merge tool it
// starts) writes, as a full disk does. Exit status 0 after the round.

#include "config.h"
#include "serverrequest.h"
#include "userwordlibupdatetask.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QByteArray killAt;
    UserWordlibUpdateTask::Hooks hooks;
    hooks.saveWaitMs = 0;
    hooks.recheckPauseMs = 0;
    hooks.notify = [](const QString&, const QVariant&) {};
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--kill-at")) {
            killAt = args[i + 1].toUtf8();
        } else if (args[i] == QLatin1String("--merge-tool")) {
            hooks.mergeTool = args[i + 1];
        } else if (args[i] == QLatin1String("--fsize")) {
            // A write past the limit fails with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = args[i + 1].toULongLong();
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
        }
    }
    hooks.step = [killAt](const char* step) {
        if (!killAt.isEmpty() && killAt == step)
            ::kill(::getpid(), SIGKILL);
    };
    ServerRequest::SetWaitCapForTesting(5000);
    Config::Instance()->LoadConfig();
    UserWordlibUpdateTask task;
    task.SetHooks(hooks);
    task.BeginRound();
    task.RestoreUserWordlib();
    task.update_user_wordlib();
    return 0;
}
