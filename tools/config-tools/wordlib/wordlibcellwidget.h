#pragma once

#include "wordlibinfo.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <QCheckBox>
#include <QPushButton>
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

    tagWORDLIB_INFO m_info;
    QPointer<QCheckBox> m_checkBox;
    QPointer<QPushButton> m_downloadButton;
    std::unique_ptr<Ui_WordlibCellWidget> ui;
};
