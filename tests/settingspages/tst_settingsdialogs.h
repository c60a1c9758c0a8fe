/*
 * Declares a Qt Test case built on PageTestCase; Qt Test runs each private slot as a test
 * function, and each slot ending in _data supplies the rows of the slot with the same name minus
 * that suffix.
 */
#pragma once

#include "pagetestsupport.h"

class TestSettingsDialogs : public PageTestCase {
    Q_OBJECT

private slots:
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
};
