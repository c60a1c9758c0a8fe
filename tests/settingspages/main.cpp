// The page tests share one application, one session bus and one store.
#include "settingstooltests.h"
#include "tst_basicpage.h"
#include "tst_settingsdialogs.h"
#include "tst_wubipage.h"

int main(int argc, char* argv[])
{
    return RunSettingsToolTests<TestBasicPage, TestWubiPage, TestSettingsDialogs>(argc, argv);
}
