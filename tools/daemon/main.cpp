#include "configbus.h"
#include "leftoversweep.h"
#include "maincontroller.h"
#include "singleinstance.h"
#include "utils.h"

#include <QApplication>

namespace {
const int kOtherInstanceWaitMs = 5000;
}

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
    // round twice.
    SingleInstance instance(QCoreApplication::applicationFilePath());
    if (instance.isRunning()) {
        instance.sendMessage(QStringLiteral("has other process exist"), kOtherInstanceWaitMs);
        return 0;
    }
    // Only now is this the one daemon: what earlier ones left is theirs.
    LeftoverSweep::AtDaemonStart();

    ConfigBus::SetVariant(ConfigBus::Variant::Daemon);
    if (!ConfigBus::instance()->init())
        return -1;

    MainController::Instance()->Start();
    return app.exec();
}
