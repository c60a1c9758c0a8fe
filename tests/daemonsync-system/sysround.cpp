// Runs one round of the system word-library task in a process of its own, so
// that a test can end it with SIGKILL at a chosen point of the round:
//   quillon_sysround STEP [MERGE-TOOL]
// STEP names a point of the round (see SysWordlibIncreTask::StepHook), or
// "none"; the process then kills itself there, as the session's end would.

#include "config.h"
#include "syswordlibincretask.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString killAt = args.at(1);
    SysWordlibIncreTask::SetStepHookForTesting([killAt](const QString& step) {
        if (step == killAt)
            ::raise(SIGKILL);
    });
    Config::Instance()->LoadConfig();
    SysWordlibIncreTask task;
    if (args.size() > 2)
        task.SetMergeToolPath(args.at(2));
    task.RunRound();
    return 0;
}
