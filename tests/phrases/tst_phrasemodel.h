/*
 * Declares the Qt Test case for the phrase model. init runs before each test function, and each
 * _data slot feeds rows to the slot of the same name.
 */
#pragma once

#include <QObject>

class TestPhraseModel : public QObject {
    Q_OBJECT

private slots:
    void init();

    void readAndSave_data();
    void readAndSave();
    void bytesThatAreNotUtf8AreRefusedAndKept();
    void writerBytesAndBackup();
    void abbreviationMessages_data();
    void abbreviationMessages();
    void failedSaveKeepsTheFiles_data();
    void failedSaveKeepsTheFiles();
    void installedInstructionExamplesParse();
    void phraseFileNotAFile_data();
    void phraseFileNotAFile();
};
