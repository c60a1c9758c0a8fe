#pragma once

#include <QObject>

class BusObserver;

class TestBasicPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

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

private:
    BusObserver* m_bus = nullptr;
};
