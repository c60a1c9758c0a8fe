#pragma once

#include "wordlibinfo.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <QCheckBox>
#include <QPushButton>
class QTableWidget;
class Ui_WordlibCellWidget;

// One cell of the word-library grid: the library's name with a check box
// that selects it for the input engine, or a download button for a library
// that is only on the server; a downloaded professional library also has a
// delete button.
class WordlibCellWidget : public QWidget {
    Q_OBJECT

public:
    WordlibCellWidget(const tagWORDLIB_INFO& info, QWidget* parent);
    ~WordlibCellWidget() override;

    // Chooses and connects the controls for the record; called once, right
    // after construction.
    void SetUpElements();
    bool HasCheckBox() const { return m_checkBox != nullptr; }
    const tagWORDLIB_INFO& Info() const { return m_info; }

signals:
    void DownloadWordlib(const QString& wordlib_name);

public slots:
    // The page reports a finished and verified download.
    void OnDownloadDone(const QString& file_name);
    void check();
    void uncheck();
    void OnCheckBoxStateChaged(int state);
    void OnDownloadButtonClicked();
    void OnDeleteButtonClicked();

private:
    void AddDownloadButtonToWidget();
    void AddCheckBoxToWidget(bool checked);
    void SelectWordlib(const QString& fileName);
    void UnSelectWordlib(const QString& fileName);
    bool DeleteFile();
    // False with the reason in `why` when the library could not be put there.
    bool MoveFileToCloudDir(QString* why);
    void ShowDeleteButton();
    // The part of a delete after the user's 确定.
    void RemoveDownloadedLibrary();
    // A downloaded professional library: check box and delete button.
    bool IsDownloadedLibrary() const;
    // The page's grid this cell is listed in; none for a cell on its own.
    QTableWidget* Grid() const;
    // The cell the grid lists now for `fileName`, if any.
    static WordlibCellWidget* ListedCell(QTableWidget* grid, const QString& fileName);

    tagWORDLIB_INFO m_info;
    QPointer<QCheckBox> m_checkBox;
    QPointer<QPushButton> m_downloadButton;
    std::unique_ptr<Ui_WordlibCellWidget> ui;
};
