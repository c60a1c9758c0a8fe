/*
 * Declares the basic page test class on PageTestCase. QTest runs its private slots in declaration
 * order, pairing each data-driven case with its _data slot.
 */
#pragma once

#include "pagetestsupport.h"

class TestBasicPage : public PageTestCase {
    Q_OBJECT

private slots:
    void showsTheDefaults();
    void loadShowsTheStoreAndWritesNothing();
    void oddStoredValuesLeaveControlsAlone();
    void values_data();
    void values();
    void wheelOverTheComboChangesNothing();
    void loadingTwiceKeepsOneConnection();
    void resetOnDefaultsWritesNothing();
    void resetTouchesOnlyTheBasicKeys();
    void buttonsOpenTheirDialogs_data();
    void buttonsOpenTheirDialogs();
    void fuzzyButtonOpensNothingWhileFuzzyIsOff();
};
