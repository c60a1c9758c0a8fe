#pragma once

#include "customize_qwidget.h"

#include <QString>

namespace Ui {
class CustomizeMessageBoxDialog;
}

// The notice and question box behind MsgBoxUtils::NoticeMsgBox: a title row
// with a close button, the message, and OK with an optional Cancel.
class CustomizeMessageBoxDialog : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit CustomizeMessageBoxDialog(const QString& text, QWidget* parent = nullptr);
    ~CustomizeMessageBoxDialog() override;

    void SetTitle(QString title);
    // Shows Cancel when true, hides it when false.
    void EnableWithReturnValue(bool withCancel);
    // Makes Cancel the button that Enter presses.
    void SetCancelDefault();

private slots:
    void OnOkButtonClicked();
    void OnCancelBtnClicked();
    void OnCloseButtonClicked();

private:
    QString m_text;
    Ui::CustomizeMessageBoxDialog* m_ui;
};
