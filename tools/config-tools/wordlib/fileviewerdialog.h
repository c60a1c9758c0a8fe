#pragma once

#include "customize_qwidget.h"

#include <memory>

class Ui_FileViewerDialog;

// Shows a text file read-only under a title (the installed system phrases).
class FileViewerDialog : public CustomizeQWidget {
    Q_OBJECT

public:
    FileViewerDialog(const QString& title, const QString& filePath, QWidget* parent = nullptr);
    ~FileViewerDialog() override;

    // The file's bytes up to the first zero byte, as UTF-8 without a
    // byte-order mark; empty when the file cannot be read.
    static QString ReadFileText(const QString& path);

public slots:
    void OnOkButtonClicked();
    void OnCloseButtonClicked();

private:
    void Init();
    void SetUpCustomizeUI();
    void SetStyleSheet();
    void FillDataToTextEdit();

    QString m_title;
    QString m_filePath;
    std::unique_ptr<Ui_FileViewerDialog> ui;
};
