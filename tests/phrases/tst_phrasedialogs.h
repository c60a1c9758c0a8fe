/*
 * Declares the Qt Test case for the phrase dialogs. Qt Test runs initTestCase once before all
 * tests, init before each test function and cleanupTestCase after all of them. Each slot ending in
 * _data supplies the rows for the slot of the same name without that suffix.
 */
#pragma once

#include <QObject>

class BusObserver;

class TestPhraseDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void tableShowsTheModel();
    void addMessages_data();
    void addMessages();
    void addEditDeleteThenCancelSavesAndReloads();
    void deleteQuestionKeepsThePhrase_data();
    void deleteQuestionKeepsThePhrase();
    void deleteQuestionOutlivesItsRow_data();
    void deleteQuestionOutlivesItsRow();
    void closingUnchangedWritesNothing();
    void applySendsThePosition();
    void applyTheFileDoesNotTakeIsSaidAndKept_data();
    void applyTheFileDoesNotTakeIsSaidAndKept();
    void rawEditorWritesAsTypedWithBackup();
    void unwritableRealFileKeepsTheEdits_data();
    void unwritableRealFileKeepsTheEdits();

private:
    BusObserver* m_bus = nullptr;
};
