// The phrase tests share one application, one session bus and one model.
#include "settingstooltests.h"
#include "tst_phrasedialogs.h"
#include "tst_phrasemodel.h"

int main(int argc, char* argv[])
{
    return RunSettingsToolTests<TestPhraseModel, TestPhraseDialogs>(argc, argv);
}
