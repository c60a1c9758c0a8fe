#pragma once

#include "customize_qwidget.h"
#include "spschemetextchecker.h"

class CustomizeQTextEdit;
class QLabel;
class QPushButton;

// The controls of the scheme text editor.
struct Ui_EditSPFileDialog {
    QLabel* sp_name_label = nullptr;
    QPushButton* close_pushButton = nullptr;
    CustomizeQTextEdit* sp_content_textEdit = nullptr;
    QPushButton* ok_pushButton = nullptr;
    void setupUi(QWidget* dialog);
};

// Edits a user scheme file as plain text. "确定" checks the text and
// rewrites the file only when it passes; otherwise every problem is listed
// in one message.
class EditSPFileDlg : public CustomizeQWidget {
    Q_OBJECT

public:
    EditSPFileDlg(const QString& name, QWidget* parent = nullptr);
    ~EditSPFileDlg() override;

signals:
    // The scheme file has been written.
    void Saved();

public slots:
    void ToClose();
    void SaveFile();

private:
    // The check's steps; the work is the checker's.
    void InitAllKeys();
    void ParseProjectToKeyContainer(const QString& text);
    bool FillKeyMap(const QString& part, const QString& value, KEY_TYPE section);
    void FillSPContent();
    bool Valid();
    QString ShowErrorInfo() const;
    QString SchemeFilePath() const;

    Ui_EditSPFileDialog* ui = nullptr;
    QString m_name;
    QString m_loadedText;
    SpSchemeTextChecker m_checker;
};
