// The settings window as the program builds it, then a first visit of every
// side button's page, each timed from the click until the page is painted
// (the basic page is built with the window).
// Prints one line per page: "<button> <milliseconds>".
#include "configbus.h"
#include "mainwindow.h"
#include "toolapplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[])
{
    ToolApplication::PrepareAttributes();
    QApplication app(argc, argv);
    ConfigBus::SetVariant(ConfigBus::Variant::SettingsTool);
    if (!ConfigBus::instance()->init())
        return 1;
    ToolApplication::ApplyLook(app);

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(500);

    const char* const buttons[] = {
        "advanced_option_button", "skin_option_button",    "wubi_option_button",     "wordlib_option_button",
        "account_option_button",  "about_option_button",   "feedback_option_button",
    };
    for (const char* name : buttons) {
        auto* button = window.findChild<QPushButton*>(QLatin1String(name));
        if (!button)
            return 1;
        QElapsedTimer timer;
        timer.start();
        button->click();
        QApplication::processEvents();
        window.repaint();
        std::printf("%s %.1f\n", name, timer.nsecsElapsed() / 1e6);
        std::fflush(stdout);
        QTest::qWait(100);
    }
    ConfigBus::instance()->uninit();
    return 0;
}
