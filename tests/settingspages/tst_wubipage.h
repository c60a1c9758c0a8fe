/*
 * Declares the wubi page's test slots; values_data supplies the rows of values.
 */
#pragma once

#include "pagetestsupport.h"

class TestWubiPage : public PageTestCase {
    Q_OBJECT

private slots:
    void showsTheDefaults();
    void values_data();
    void values();
    void loadShowsTheStoreAndWritesNothing();
    void resetRestoresAllSevenKeys();
    void clickingAnEditionKeepsTheFocus();
};
