#include "configbus.h"
#include "leftoversweep.h"
#include "maincontroller.h"
#include "singleinstance.h"
#include "utils.h"

#include <QApplication>

#include <unistd.h>

namespace {
const int kOtherInstanceWaitMs = 5000;
// As at a start without a bus.
const int kNoBusStatus = -1;

// A daemon whose bus went can no longer be reached, and the bus that comes
// back lets a new start take the name: running on would make two daemons
// of one user running every sync round twice.
//
// It ends on the spot, also while it is still being built (the nested
// event loops of its start-up deliver the loss too). The task threads have
// no way to stop mid-round and would run on through any clean-up at exit;
// they replace files atomically under locks the kernel releases, so ending
// here is as safe for them as the process being killed.
void EndWithoutBus()
{
    Utils::WriteLogToFile(QStringLiteral(
        "quillon-daemon-fcitx-end: the session bus is gone, this daemon can no longer be reached; "
        "the session's next start brings one back"));
    ::_exit(kNoBusStatus);
}
} // namespace

int main(int argc, char* argv[])
{
    // Written before anything else, so every start attempt leaves a trace.
    Utils::WriteLogToFile(QStringLiteral("quillon-daemon-fcitx-start"));
    // Qt's generic network-bearer engine polls every network interface every
    // 10 s for as long as any network access manager lives, which keeps the
    // daemon waking all session long. The daemon never asks for bearer
    // state; the engines fed by the system's network service still load.
    if (!qEnvironmentVariableIsSet("QT_EXCLUDE_GENERIC_BEARER"))
        qputenv("QT_EXCLUDE_GENERIC_BEARER", "1");
    QApplication app(argc, argv);

    // Every copy of the same installed program run in the user's session
    // competes for one identity, and its owner decides (its name on the
    // session bus, whatever the environment of the newcomer): a running
    // instance that is slow to acknowledge the message (busy, a loaded
    // machine) is still running, and a second daemon would run every sync
    // round twice. A start whose message reached no daemon of this user (a
    // full queue, a refused connection, a listener of another user) is the
    // daemon itself.
    SingleInstance instance(QCoreApplication::applicationFilePath());
    if (instance.handOver(QStringLiteral("has other process exist"), kOtherInstanceWaitMs)
        != SingleInstance::Handover::NoneRunning)
        return 0;
    QObject::connect(&instance, &SingleInstance::busLost, &EndWithoutBus);
    // Only now is this the one daemon: what earlier ones left is theirs.
    LeftoverSweep::AtDaemonStart();

    ConfigBus::SetVariant(ConfigBus::Variant::Daemon);
    if (!ConfigBus::instance()->init())
        return -1;

    MainController::Instance()->Start();
    return app.exec();
}
