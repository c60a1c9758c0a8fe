#pragma once

#include "customize_qwidget.h"

#include <QString>

namespace Ui {
class CustomizeMessageBoxWithReturnValueDialog;
}

// A plainer question box with OK and Cancel always shown; it carries its
// own border and relies on the application style sheet for the rest.
class CustomizeMessageBoxWithReturnValueDialog : public CustomizeQWidget {
    Q_OBJECT

public:
    explicit CustomizeMessageBoxWithReturnValueDialog(const QString& text, QWidget* parent = nullptr);
    ~CustomizeMessageBoxWithReturnValueDialog() override;

private slots:
    void OnOkButtonClicked();
    void OnCancelButtonClicked();
    void OnCloseButtonClicked();

private:
    QString m_text;
    Ui::CustomizeMessageBoxWithReturnValueDialog* m_ui;
};
