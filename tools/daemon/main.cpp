#include "configbus.h"
#include "desktopsession.h"
#include "leftoversweep.h"
#include "maincontroller.h"
#include "singleinstance.h"
#include "utils.h"
#include "wayout.h"
#include "writelimitsignal.h"

#include <QApplication>

namespace {
const int kOtherInstanceWaitMs = 5000;
// As at a start without a bus.
const int kNoBusStatus = -1;

// A daemon whose bus went can no longer be reached, and the bus that comes
// back lets a new start take the name: running on would make two daemons
// of one user running every sync round twice.
//
// It ends on the spot, also while it is still being built (the nested
// event loops of its start-up deliver the loss too), through the one way
// out as every end does; what it owes the engine can no longer reach it,
// and there is no bus to wait for.
void EndWithoutBus()
{
    Utils::WriteLogToFile(QStringLiteral(
        "quillon-daemon-fcitx-end: the session bus is gone, this daemon can no longer be reached; "
        "the session's next start brings one back"));
    WayOut::Instance()->Leave(kNoBusStatus);
}

} // namespace

int main(int argc, char* argv[])
{
    // From the first line on, SIGTERM, SIGINT and SIGHUP (the session's end,
    // a package upgrade that restarts the daemon, a kill) end the daemon
    // through the one way out, with the status a shell reports for the
    // signal (128 + its number), and so does the loss of the X display, with
    // a status of its own. A write past a file-size limit is a failure said
    // in the log, and one into a standard error nobody reads any more (a
    // closed terminal, a log reader that ended) fails, never a death.
    WriteLimitSignal::Ignore();
    WayOut::CatchEndSignals();
    // Qt's messages still go to standard error, the display's loss with them.
    WayOut::CatchDisplayLoss();
    // Written before anything else, so every start attempt leaves a trace.
    Utils::WriteLogToFile(QStringLiteral("quillon-daemon-fcitx-start"));
    // Qt's generic network-bearer engine polls every network interface every
    // 10 s for as long as any network access manager lives, which keeps the
    // daemon waking all session long. The daemon never asks for bearer
    // state; the engines fed by the system's network service still load.
    if (!qEnvironmentVariableIsSet("QT_EXCLUDE_GENERIC_BEARER"))
        qputenv("QT_EXCLUDE_GENERIC_BEARER", "1");
    // A client of the desktop's session manager like any program of the
    // session: the loss of the manager ends nothing.
    DesktopSession::Prepare();
    QApplication app(argc, argv);
    WayOut* out = WayOut::Instance();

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
        out->Leave(0);
    QObject::connect(&instance, &SingleInstance::busLost, &EndWithoutBus);
    // The way out does not wait for the steps of the task threads: a step may
    // wait minutes (a download, the merge tool, another program holding a
    // library), longer than a session's end or a service stop grants before it
    // kills, and none leaves anything half done when abandoned: a library is
    // replaced only by an atomic rename of a checked copy, under a lock the
    // kernel releases with the process, and what a round had in its run
    // directory is swept at the next start. The one step it waits for is a
    // replacement together with the engine's notice of it (WayOut::RunStep),
    // which is local work of moments; what the step under way owes the engine
    // ("userWordlibCanSave" 1) is paid by the way out.

    // Only now is this the one daemon: what earlier ones left is theirs.
    LeftoverSweep::AtDaemonStart();

    ConfigBus::SetVariant(ConfigBus::Variant::Daemon);
    if (!ConfigBus::instance()->init())
        out->Leave(-1);

    MainController::Instance()->Start();
    out->Leave(app.exec());
    return 0;
}
