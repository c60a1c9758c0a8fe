#pragma once

#include "importerrorfile.h"
#include "wordlibtool.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>

class Ui_WordlibAddWidget;

// The page on which the user adds words to the user library, typed into the
// text box or from a UTF-8 text file. The word-library tool does the work;
// the engine is asked to save its user library first and to leave it alone
// until the tool has finished.
class WordlibAddWidget : public QWidget {
    Q_OBJECT

public:
    explicit WordlibAddWidget(QWidget* parent = nullptr);
    ~WordlibAddWidget() override;

    void SetOkButtonEnable();
    void SetOkButtonDisable();
    // Writes the typed words (UTF-8) into a fresh run directory of the work
    // directory; false when that cannot be done.
    bool WriteTextEditContentToTmpFile(const QString& text);
    // Starts one run of the tool: option, text file, user library.
    void CallWordlibTool(const QStringList& arguments);
    // A run is going on or its result is still being read.
    bool IsBusy() const { return m_busy || m_readingResult; }

    // Where the tool explains a rejected text.
    static QString ErrorFilePath();

signals:
    void ReturnButtonClicked();

public slots:
    void OnReturnButtonClicked();
    void OnImportButtonClicked();
    void OnImportFromFileClicked();
    void OnTextChanged();
    void OnTemplateBtnClicked();
    void OnWriteToUwlDone();
    void ImportWordlibFromTxtFile();
    // The tool has finished with `exitCode` (-1 when it did not end by
    // itself); the rest of the run's outcome is in the last run's result.
    void OnImportDone(int exitCode);

private:
    void Init();
    void PlaceTemplateButton();
    void AskEngineToHoldUserWordlib();
    void StartWait(void (WordlibAddWidget::*run)());
    // A fresh run directory for the next run; empty, with the reason in
    // `error`, when it cannot be made.
    QString TakeRunDir(QString* error = nullptr);
    void OnToolRunFinished();
    void EndRun();
    void ShowNotice(const QString& text);
    void ReadToolFailure();
    void OnToolFailureRead();
    void ShowToolFailure(const ImportErrorFile::Report& report, int added);

    std::unique_ptr<Ui_WordlibAddWidget> ui;
    QFutureWatcher<WordlibTool::ImportResult>* m_watcher = nullptr;
    // The error file is read off the GUI thread: it can be as long as the
    // list the user chose.
    QFutureWatcher<ImportErrorFile::Report>* m_reportWatcher = nullptr;
    bool m_readingResult = false;
    // Set when the page goes while the error file is read.
    std::shared_ptr<std::atomic<bool>> m_readCancelled;
    QTimer m_timer;
    bool m_busy = false;
    QString m_chosenFile;
    QString m_runDir;  // the run directory of the next or running run
    WordlibTool::ImportResult m_lastRun;
    // The error file as it was when the running run started: a file the run
    // left as it was is an earlier run's and says nothing of this one.
    ImportErrorFile::Stamp m_errorFileBefore;
};
