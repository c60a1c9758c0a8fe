/*
 * Wraps a designer form. The OK button stores the typed text, clears the field and accepts; the
 * other button clears the field and rejects, leaving m_password unchanged. SetRetry swaps between
 * two fixed prompts, and the settings-tool variant also sets its own icon and title.
 */
#include "passworddialog.h"

#include "passworddialogform.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString kPrompt = QStringLiteral("更新操作需要管理员权限，请输入管理员密码：");
const QString kRetryPrompt = QStringLiteral("密码错误，请重新输入:");

} // namespace

PasswordDialog::PasswordDialog(QWidget* parent, UpdateVariant variant)
    : QDialog(parent)
    , ui(new Ui_PasswordDialog)
{
    ui->setupUi(this);
    if (variant == UpdateVariant::SettingsTool) {
        setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));
        setWindowTitle(QStringLiteral("密码输入"));
    }
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::SetRetry(bool retry)
{
    ui->label->setText(retry ? kRetryPrompt : kPrompt);
}

void PasswordDialog::on_pushButton_clicked()
{
    m_password = ui->lineEdit->text();
    // Cleared so the text no longer sits in the widget once the dialog closes.
    ui->lineEdit->clear();
    accept();
}

void PasswordDialog::on_toolButton_2_clicked()
{
    ui->lineEdit->clear();
    reject();
}
