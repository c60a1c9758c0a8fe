#include "configbus.h"
#include "config.h"
#include "desktopsession.h"
#include "launcharguments.h"
#include "leftoversweep.h"
#include "mainwindow.h"
#include "messagelog.h"
#include "msgboxutils.h"
#include "singleinstance.h"
#include "toolapplication.h"
#include "wayout.h"
#include "writelimitsignal.h"

#include <QApplication>

#include <cstdio>

namespace {

const int kOtherInstanceWaitMs = 5000;

} // namespace

int main(int argc, char* argv[])
{
    // From the first line on, every end goes the one way out, and a write
    // past a file-size limit or into a pipe nobody reads is a failure said,
    // never a death.
    WriteLimitSignal::Ignore();
    WayOut::CatchEndSignals();
    if (!LaunchArguments::TokenAccepted(argc, argv)) {
        std::fputs("Parameter error!\n", stderr);
        WayOut::Instance()->Leave(-1);
    }
    qInstallMessageHandler(LogToFile);
    // The display going away (the end of a session without a session
    // manager) goes the way out too, logged as any warning first.
    WayOut::CatchDisplayLoss();
    ToolApplication::PrepareAttributes();
    // A checkpoint of the desktop's session leaves the window as it is; the
    // loss of its session manager ends nothing.
    DesktopSession::Prepare();
    QApplication app(argc, argv);
    // Signals are read on the event loop from now on; until the window is
    // up they end the start with 128 + the signal.
    WayOut* out = WayOut::Instance();

    // One settings tool per user session, whatever path it was started from
    // and whatever its environment. The running one acknowledges the message
    // and does nothing else; a settings tool of this user that holds it
    // unanswered (stopped, busy) runs all the same. A start whose message
    // reached no settings tool of this user opens the window itself.
    SingleInstance instance(QStringLiteral("quillon-config-tools"));
    // The window and what the user typed in it outlive a restart of the
    // bus: it stays the one settings tool on this display, reached on the
    // bus that comes back wherever that is.
    instance.setRejoinsLostBus(true);
    if (instance.handOver(QStringLiteral("has other process exist"), kOtherInstanceWaitMs)
        != SingleInstance::Handover::NoneRunning)
        out->Leave(0);
    // Only now is this the one settings tool: what earlier ones left is theirs.
    LeftoverSweep::AtSettingsToolStart();

    ConfigBus::SetVariant(ConfigBus::Variant::SettingsTool);
    if (!ConfigBus::instance()->init())
        out->Leave(-1);

    ToolApplication::ApplyLook(app);
    ToolApplication::InstallQtTranslation(app);
    Config::SetNoticeHook([](const QString& text) {
        MsgBoxUtils::NoticeMsgBox(text, QStringLiteral("提示"), true);
    });

    auto* window = new MainWindow(nullptr);
    QObject::connect(window, &MainWindow::leaving, &instance, &SingleInstance::leave);
    // Every end goes one way out: the steps under way end first, then what
    // the engine is owed goes out, then an installation under way ends, then
    // the process. The end signals take the way of the close button.
    out->SetStepsEnding([window] { window->EndStepsUnderWay(); });
    out->SetFinalSteps([window] { window->EndInstallationUnderWay(); });
    QObject::connect(out, &WayOut::endRequested, window, &MainWindow::OnEndSignal);
    // A session that ends while the way out already waits for an import or
    // a clear (after 确定, 取消 or a close) gives up there what it gives up
    // at any other time.
    QObject::connect(out, &WayOut::sessionEnding, window, &MainWindow::OnSessionEnding);
    window->show();
    window->activateWindow();
    window->raise();
    const QString page = LaunchArguments::PageSelector(argc, argv);
    if (!page.isEmpty())
        window->OnSideButtonClick(page);

    // The loop ends by itself only when the window went another way (the
    // window manager closed it): that end, too, goes the way out.
    out->Leave(app.exec());
    return 0;
}
