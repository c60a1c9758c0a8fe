#include "checkupdateorvik.h"
#include "desktopsession.h"
#include "updaterarguments.h"
#include "updatermainwindow.h"
#include "wayout.h"
#include "writelimitsignal.h"

#include <QApplication>

#include <cstdio>

namespace {

// Without the resource the default style stays.
void applyStyleSheet(QApplication& app)
{
    const QString style = UpdateTip::StyleSheet();
    if (!style.isEmpty())
        app.setStyleSheet(style);
}

} // namespace

int main(int argc, char* argv[])
{
    // From the first line on, every end goes the one way out (an end signal
    // with 128 + its number, the loss of the display with its own status),
    // and a write past a file-size limit or into a pipe nobody reads (the
    // daemon's standard error, which it shares) is a failure said, never a
    // death.
    WriteLimitSignal::Ignore();
    WayOut::CatchEndSignals();
    WayOut::CatchDisplayLoss();
    const UpdaterArguments args = UpdaterArguments::Parse(argc, argv);
    if (!args.accepted) {
        std::fputs("Parameter error!\n", stderr);
        WayOut::Instance()->Leave(-1);
    }
    // A checkpoint of the desktop's session leaves the tip and the
    // installation window as they are; the loss of its session manager ends
    // nothing.
    DesktopSession::Prepare();
    QApplication app(argc, argv);
    WayOut* out = WayOut::Instance();
    applyStyleSheet(app);

    if (args.windowMode) {
        // The window ends the program itself: while the password dialog
        // runs no window is visible, and that is no reason to stop.
        QApplication::setQuitOnLastWindowClosed(false);
        auto* window = new updater::MainWindow(nullptr, args.position);
        // However the program ends (the window closed, 确定, an end
        // signal), an installation under way is let end first.
        out->SetStepsEnding([window] { window->EndStepsUnderWay(); });
        QObject::connect(window, &updater::MainWindow::windowClosed, &app, [] { QCoreApplication::exit(0); },
                         Qt::QueuedConnection);
        window->show();
        out->Leave(app.exec());
    }

    // Stays in the event loop after its result, until it is stopped from
    // outside; a download started by the check goes on there.
    auto* check = new CheckUpdateOrvik(nullptr);
    check->CheckUpdate(args.imFrame);
    out->Leave(app.exec());
    return 0;
}
