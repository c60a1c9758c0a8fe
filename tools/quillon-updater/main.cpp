#include "checkupdateorvik.h"
#include "updaterarguments.h"
#include "updatermainwindow.h"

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
    const UpdaterArguments args = UpdaterArguments::Parse(argc, argv);
    if (!args.accepted) {
        std::fputs("Parameter error!\n", stderr);
        return -1;
    }
    QApplication app(argc, argv);
    applyStyleSheet(app);

    if (args.windowMode) {
        // The window ends the program itself: while the password dialog
        // runs no window is visible, and that is no reason to stop.
        QApplication::setQuitOnLastWindowClosed(false);
        auto* window = new updater::MainWindow(nullptr, args.position);
        QObject::connect(window, &updater::MainWindow::windowClosed, &app, [] { QCoreApplication::exit(0); },
                         Qt::QueuedConnection);
        window->show();
        const int status = app.exec();
        delete window;
        return status;
    }

    // Stays in the event loop after its result, until it is stopped from
    // outside; a download started by the check goes on there.
    auto* check = new CheckUpdateOrvik(nullptr);
    check->CheckUpdate(args.imFrame);
    return app.exec();
}
