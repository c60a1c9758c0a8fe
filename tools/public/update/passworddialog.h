#pragma once

#include "updatevariant.h"

#include <QDialog>
#include <QString>

#include <memory>

class Ui_PasswordDialog;

// Asks for the administrator password before a package is installed, and
// again after sudo refused it. The password is handed to the caller and kept
// nowhere else; the dialog is made, run once and destroyed.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget* parent = nullptr, UpdateVariant variant = UpdateVariant::SettingsTool);
    ~PasswordDialog() override;

    // The text accepted with OK; empty when the dialog was not accepted.
    QString GetPassword() const { return m_password; }
    // Switches the prompt to the text shown after a refused password.
    void SetRetry(bool retry);

private slots:
    void on_pushButton_clicked();
    void on_toolButton_2_clicked();

private:
    std::unique_ptr<Ui_PasswordDialog> ui;
    QString m_password;
};
