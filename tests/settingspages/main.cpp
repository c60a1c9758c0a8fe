// The page tests share one application, one session bus and one store.
#include "configbus.h"
#include "tst_basicpage.h"
#include "tst_settingsdialogs.h"
#include "tst_wubipage.h"

#include <QApplication>
#include <QtTest>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ConfigBus::SetVariant(ConfigBus::Variant::SettingsTool);
    if (!ConfigBus::instance()->init()) {
        qCritical("no session bus");
        return 1;
    }
    int failures = 0;
    TestBasicPage basic;
    failures += QTest::qExec(&basic, argc, argv);
    TestWubiPage wubi;
    failures += QTest::qExec(&wubi, argc, argv);
    TestSettingsDialogs dialogs;
    failures += QTest::qExec(&dialogs, argc, argv);
    return failures;
}
