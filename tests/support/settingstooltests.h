#pragma once

// A main() for test programs whose test objects share one application and
// one session-bus connection, joined the way the settings tool joins it.
// Header only: only programs that link the configuration store include it.
#include "configbus.h"

#include <QApplication>
#include <QtTest>

// Runs the test classes in the given order; the result is the number of
// failed cases, or 1 when there is no session bus.
template <typename... Tests>
int RunSettingsToolTests(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ConfigBus::SetVariant(ConfigBus::Variant::SettingsTool);
    if (!ConfigBus::instance()->init()) {
        qCritical("no session bus");
        return 1;
    }
    int failures = 0;
    auto run = [&](QObject&& test) { failures += QTest::qExec(&test, argc, argv); };
    (run(Tests()), ...);
    return failures;
}
