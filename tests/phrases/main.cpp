// The phrase tests share one application, one session bus and one model.
#include "configbus.h"
#include "tst_phrasedialogs.h"
#include "tst_phrasemodel.h"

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
    TestPhraseModel model;
    failures += QTest::qExec(&model, argc, argv);
    TestPhraseDialogs dialogs;
    failures += QTest::qExec(&dialogs, argc, argv);
    return failures;
}
