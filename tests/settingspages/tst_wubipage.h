#pragma once

#include <QObject>

class BusObserver;

class TestWubiPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void showsTheDefaults();
    void values_data();
    void values();
    void loadShowsTheStoreAndWritesNothing();
    void resetRestoresAllSevenKeys();
    void clickingAnEditionKeepsTheFocus();

private:
    BusObserver* m_bus = nullptr;
};
