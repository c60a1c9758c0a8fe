#pragma once

#include <QObject>

class BusObserver;

class TestSettingsDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fuzzyPairs_data();
    void fuzzyPairs();
    void fuzzyShowsOnlyTheFirstTwelveBits();
    void fuzzyWritesOnlyOnConfirm_data();
    void fuzzyWritesOnlyOnConfirm();

    void suggestPositionListFollowsTheCandidateCount_data();
    void suggestPositionListFollowsTheCandidateCount();
    void suggestReloadShowsTheStore();
    void suggestWritesOnlyOnConfirm_data();
    void suggestWritesOnlyOnConfirm();
    void suggestKeepsAValueItsListLacks();

    void correctionMasks_data();
    void correctionMasks();
    void correctionWritesOnlyOnConfirm_data();
    void correctionWritesOnlyOnConfirm();

private:
    BusObserver* m_bus = nullptr;
};
