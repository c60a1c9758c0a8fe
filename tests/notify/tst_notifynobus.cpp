#include "configbus.h"
#include "messagecapture.h"
#include "settingchangerouter.h"
#include "testenv.h"

#include <QDir>
#include <QtTest>

// Without a session bus the programs must learn it at start-up, and a
// message that cannot go anywhere is dropped without harm.
class NotifyNoBusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnv::requireIsolation();
        // Point the bus address at nothing, so no other lookup is tried.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QByteArray("unix:path=") + QFile::encodeName(TestEnv::tmpDir()) + "/no-bus-here");
        qunsetenv("DISPLAY");
    }

    void initFailsWithItsMessage()
    {
        MessageCapture warnings(QtWarningMsg);
        QVERIFY(!ConfigBus::instance()->init());
        QVERIFY2(warnings.texts().contains(QStringLiteral("Cannot connect to the D-Bus session bus.\n"
                                                          "Please check your system settings and try again.\n")),
                 qPrintable(warnings.texts().join(QLatin1Char('|'))));
    }

    void messagesWithoutABusAreDropped()
    {
        for (ConfigBus::Variant variant : {ConfigBus::Variant::SettingsTool, ConfigBus::Variant::Daemon}) {
            ConfigBus::SetVariant(variant);
            SettingChangeRouter::Send({{"skinfont", 16}, {"hide_tray", 1}, {"chinese_font_name", "x"},
                                       {"sp_file_name", "YQ=="}});
            ConfigBus::instance()->valueChanged("login", QStringLiteral("u1"));
        }
        ConfigBus::SetVariant(ConfigBus::Variant::SettingsTool);
    }
};

QTEST_GUILESS_MAIN(NotifyNoBusTest)
#include "tst_notifynobus.moc"
