#pragma once

#include "processrunner.h"
#include "wayout.h"
#include "wordlibcatalog.h"
#include "wordlibclear.h"
#include "wordlibinfo.h"

#include <QFutureWatcher>
#include <QMap>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>

class MessageLineArea;
class Ui_WordlibShowWidget;
class WordlibCellWidget;
class WordlibNetworker;

// The list page of the word-library section: the user library's add, export
// and clear buttons above, the grid of all other libraries below (installed,
// downloaded, offered by the server), with a download queue that fetches one
// library at a time.
class WordlibShowWidget : public QWidget {
    Q_OBJECT

public:
    explicit WordlibShowWidget(QWidget* parent = nullptr);
    ~WordlibShowWidget() override;

    // Every cell with a check box goes back to the built-in selection.
    void ResetOptions();
    // Clears the user library without the question the clear button asks
    // first; the outcome is shown once it is known. Nothing happens while a
    // clear runs.
    void StartClear();
    // A clear of the user library runs or its outcome is being shown.
    bool IsClearing() const { return m_clearing; }
    // The program is on its way out. The user leaving never drops a clear
    // the user confirmed: one still waiting for its turn (another program
    // that has the library, up to that wait's bound) is carried out, and
    // one that has begun ends whole, the server's copy deleted within the
    // delete's bound. Only when `sessionEnds` (an end signal, a logout, the
    // display gone) is a clear that has not begun given up (GiveUpClear).
    // Returns once nothing of a clear is under way; an outcome the page has
    // not shown goes to the log, as the window is gone. What the engine is
    // owed is left to the way out.
    void EndStepsUnderWay(bool sessionEnds);
    // The session is ending: a clear still waiting for its turn is not
    // begun, and the library stays as it was; one that has begun ends
    // whole. Also while the way out waits for the clear.
    void GiveUpClear();

    // Reads a library file's header into a record (see UwlFileReader).
    static bool AnalysisUwl(const QString& path, tagWORDLIB_INFO& info);

    // Where an export into `dir` writes: `dir` + "/user_wordlib.txt", else
    // `dir` + "/user_wordlib" + N + ".txt" for the first free N from 0.
    static QString GetUnConflictFileName(const QString& dir);

    // What the page says when the server's list could not be fetched, for
    // a result of WordlibNetworker::GetWordlibInfoFromServer (and the HTTP
    // status of an error answer): what failed and why, then on a line of
    // its own, what happens next.
    static QString ServerListFailureText(int result, int httpStatus);
    // What the page says when the download of the library shown as
    // `viewName` failed, for a WordlibNetworker::DownloadFailure; two lines
    // as above. `writeReason`: why the work directory did not take it
    // (WordlibNetworker::LastDownloadWriteReason).
    static QString DownloadFailureText(const QString& viewName, int failure, int httpStatus,
                                       const QString& writeReason = QString());

    // The folder scans and their parts (the work is WordlibCatalog's).
    static QStringList GetValidUwlFiles(const QString& dir);
    static bool IsRejectedUwl(const QString& baseName);
    static void PutUwlInfoIntoRecord(const QString& path, WordlibList& list);
    bool IsExistInCloud(const QString& fileName) const;
    bool IsExistInInstall(const QString& fileName) const;
    // Whether `fileName` is in the built-in default selection (not the
    // current setting): the libraries a reset selects.
    static bool DefaultCheckedWordLib(const QString& fileName);

signals:
    void WordlibDownloadDone(const QString& file_name);
    void AddUserWordlibButtonClicked();
    void ResetOptionsSignal();

public slots:
    void OnNetworkerGetWordlibInfoDone();
    void ReciveSignalToDownloadWordlib(const QString& wordlib_file_name);
    void OnDownloadWordlibDone(int state);
    void OnAdduserWordlibButtonClicked();
    void OnExportUserWordlibButtonClicked();
    void OnExportDone(int exit_code);
    void OnClearButtonClicked();
    void OnHandleRemoteWordlibInfo();
    void ReLoadWordlib();

protected:
    // Shown again while the server's list has not come: it is asked for
    // again.
    void showEvent(QShowEvent* event) override;

private:
    void Init();
    void SetUpCustomizeUI();
    void RegisterSlots();
    void LoadAllWordlibs();
    void LoadSelectedWordlib();
    void LoadLocalCategoryWordlib();
    void FilterLocalCategoryWordlib();
    void LoadLocalCloudWordlib();
    void FilterLocalCloudWordlib();
    void LoadRemoteWordlib();
    void FillWordlibInfoIntoTableWidget(const WordlibBuckets& buckets);
    void FillWordlibInfoIntoOnCell(int row, int column, const tagWORDLIB_INFO& info);
    WordlibCellWidget* AssembleOneCellWidget(const tagWORDLIB_INFO& info);
    void ClearTableWidget();
    void StartHeadDownload();
    void OnDownloadSucceeded(const QString& fileName);
    void OnDownloadFailed(const QString& fileName);
    void CallWordlibTool(const QStringList& arguments);
    void OnExportProcessFinished();
    void OnClearFinished();
    void ClearServerCopy();
    void TellEngineToLoad();
    void ShowWaitForLibrary(bool shown);
    // A run asked for before the clear still has its turn at the library.
    void ShowWaitForTurn(LibraryTurn::Holder holder);
    void SetUpFailureLine();
    // The red line above the grid: why the server's list or a download
    // failed, the newest failure replacing the one shown.
    // `serverUnreached`: the failure was that the server did not answer, which
    // any later answer of the server undoes.
    void ShowFailure(const QString& text, const QString& failedDownload = QString(), bool serverUnreached = false);
    void ClearFailure();
    void ShowMessageLine();

    std::unique_ptr<Ui_WordlibShowWidget> ui;
    MessageLineArea* m_failureLine = nullptr;
    WordlibCatalog m_catalog;
    QStringList m_wordlib_name_to_download;
    int m_cellCount = 0;
    WordlibNetworker* m_wordlib_networker = nullptr;
    QFutureWatcher<int>* m_listWatcher = nullptr;
    bool m_listRequested = false;     // a list request runs (one at a time)
    bool m_listFetched = false;       // the server's list has come (since the last failed download)
    QString m_failure;                // the red line: the newest failure, of the list or a download
    QString m_failedDownload;         // the file name whose download it is; empty for the list
    bool m_failureServerUnreached = false;  // the red line says the server was not reached
    QFutureWatcher<ProcessResult>* m_exportWatcher = nullptr;
    bool m_exporting = false;
    QString m_exportFileName;
    QString m_exportTarget;
    // The clear of the user library runs off the GUI thread: it may wait
    // for another program that writes the library.
    QFutureWatcher<WordlibClear::Result>* m_clearWatcher = nullptr;
    bool m_clearing = false;
    // The running clear's outcome has reached the page (shown, or being
    // shown).
    bool m_clearShown = false;
    // Set when the page goes, or the session ends, while the clear waits
    // for its turn.
    std::shared_ptr<std::atomic<bool>> m_clearCancelled;
    // The login whose server copy the running clear is still to delete;
    // empty: none (logged out, or the delete was asked for).
    QString m_clearLoginId;
    // The engine was told to clear and has not been told to load since.
    WayOut::Debt m_clearOwed;
    // Downloads are queued: the engine loads what they installed once the
    // queue is done.
    WayOut::Debt m_downloadsOwed;
};
