#pragma once

#include "importerrorfile.h"
#include "wayout.h"
#include "wordlibtool.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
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
    // directory; false, after telling the user why, when that cannot be done.
    bool WriteTextEditContentToTmpFile(const QString& text);
    // Starts one run of the tool: option, text file, user library.
    void CallWordlibTool(const QStringList& arguments);
    // A run is going on (from the request on: the wait for the engine and
    // for another writer of the library are part of it) or its result is
    // still being read.
    bool IsBusy() const { return m_busy || m_readingResult; }
    // Whether `text` holds anything but white space (of any script).
    static bool HasWords(const QString& text);
    // The program is on its way out. The user leaving never drops an
    // import the user asked for: the run is carried out first, its waits
    // included (the engine's time to save; another program that has the
    // library, up to that wait's bound), then the tool and the replacement.
    // Only when `sessionEnds` (an end signal, a logout, the display gone:
    // whoever ends the session will not wait that long) is the run given up
    // (GiveUpImport). Returns once the run no longer touches the library;
    // the window is gone by then, so the run's outcome goes to the log.
    // What the engine is owed is left to the way out.
    void EndStepsUnderWay(bool sessionEnds);
    // The session is ending: a run that has not started the tool does not
    // start it, and a running tool is stopped and its result discarded (not
    // at a logout, which lets it end as a close does); as it works on a
    // copy, the library stays as it was. Also while the way out waits for
    // the run.
    void GiveUpImport();

    // Where the tool explains a rejected text.
    static QString ErrorFilePath();
    // What the box shows after a file import that refused lines while it
    // held the user's words `typed`: those words as they are, then a comment
    // line (which an import skips) naming `file`, then `refused`, the lines
    // as the error file lists them.
    static QString WithFileRefusedLines(const QString& typed, const QString& file, const QString& refused);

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init();
    void PlaceTemplateButton();
    // False when the program is on its way out: no run may start.
    bool AskEngineToHoldUserWordlib();
    // A fresh run directory for the next run; empty, after telling the user
    // why, when it cannot be made.
    QString TakeRunDir();
    void ShowWaitForLibrary(bool shown);
    // A run asked for before the import still has its turn at the library.
    void ShowWaitForTurn(LibraryTurn::Holder holder);
    // The box takes no typing exactly while a run of typed words is under way.
    void HoldBox();
    void OnToolRunFinished();
    // "导入" follows the box, and is off while a run is under way.
    void UpdateOkButton();
    // Pays what the engine is owed since it was told to hold its library;
    // nothing when it has been paid.
    void ReleaseEngine();
    // The run is over and its outcome shown: nothing of it is left.
    void EndRun();
    void ShowNotice(const QString& text);
    // The library could not be copied for the tool or replaced by its
    // result: the notice says why, when a file was at fault.
    void ShowInstallFailure(const WordlibTool::ImportResult& result);
    // What became of the run the program went during: nobody is shown it.
    void LogOutcomeOnLeaving(const WordlibTool::ImportResult& result);
    void ReadToolFailure();
    void OnToolFailureRead();
    void ShowToolFailure(const ImportErrorFile::Report& report, int added);
    void AppendFileRefusedLines(const QString& shown);

    std::unique_ptr<Ui_WordlibAddWidget> ui;
    QFutureWatcher<WordlibTool::ImportResult>* m_watcher = nullptr;
    // The error file is read off the GUI thread: it can be as long as the
    // list the user chose.
    QFutureWatcher<ImportErrorFile::Report>* m_reportWatcher = nullptr;
    bool m_readingResult = false;
    // Set when the page goes while the error file is read.
    std::shared_ptr<std::atomic<bool>> m_readCancelled;
    // Set when the page goes, or the session ends, while a run waits to
    // start.
    std::shared_ptr<std::atomic<bool>> m_runCancelled;
    // Set when a running tool is to be stopped.
    std::shared_ptr<std::atomic<bool>> m_runStopped;
    // The engine has had its time to save the user library.
    QDeadlineTimer m_engineSaved;
    // The engine was told to leave its user library alone: "loadWordlib"
    // and "userWordlibCanSave" 1 are owed until the run has ended.
    WayOut::Debt m_engineHeld;
    bool m_busy = false;
    // From the start of a run until its end has been shown.
    bool m_runUnderWay = false;
    bool m_typedRun = false;  // the run adds typed words, else a file's
    QString m_chosenFile;
    QString m_runDir;  // the run directory of the next or running run
    WordlibTool::ImportResult m_lastRun;
    // The error file as it was when the running run started: a file the run
    // left as it was is an earlier run's and says nothing of this one.
    ImportErrorFile::Stamp m_errorFileBefore;
};
