#pragma once

#include "processrunner.h"
#include "wordlibcatalog.h"
#include "wordlibinfo.h"

#include <QFutureWatcher>
#include <QStringList>
#include <QWidget>

#include <memory>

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

    // Reads a library file's header into a record (see UwlFileReader).
    static bool AnalysisUwl(const QString& path, tagWORDLIB_INFO& info);

    // The bare file name an export into `dir` writes: "user_wordlib.txt",
    // else "user_wordlib" + N + ".txt" for the first free N from 0.
    static QString GetUnConflictFileName(const QString& dir);

    // What the page says when the server's list could not be fetched, for
    // a result of WordlibNetworker::GetWordlibInfoFromServer (and the HTTP
    // status of an error answer).
    static QString ServerListFailureText(int result, int httpStatus);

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
    void OnExportDone();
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
    void LoadRemoteWordlib();
    void FillWordlibInfoIntoTableWidget();
    void FillWordlibInfoIntoOnCell(int row, int column, const tagWORDLIB_INFO& info);
    WordlibCellWidget* AssembleOneCellWidget(const tagWORDLIB_INFO& info);
    void ClearTableWidget();
    void StartHeadDownload();
    void CallWordlibTool(const QStringList& arguments);

    std::unique_ptr<Ui_WordlibShowWidget> ui;
    WordlibCatalog m_catalog;
    QStringList m_wordlib_name_to_download;
    int m_cellCount = 0;
    WordlibNetworker* m_wordlib_networker = nullptr;
    QFutureWatcher<int>* m_listWatcher = nullptr;
    bool m_listRequested = false;     // a list request runs (one at a time)
    bool m_listFetched = false;       // the server's list has come once
    QFutureWatcher<ProcessResult>* m_exportWatcher = nullptr;
    bool m_exporting = false;
    QString m_exportFileName;
    QString m_exportTarget;
};
