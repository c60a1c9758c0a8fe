#include "passworddialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("更新操作需要管理员权限，请输入管理员密码：");
const QString kRetryPrompt = QStringLiteral("密码错误，请重新输入:");

} // namespace

PasswordDialog::PasswordDialog(QWidget* parent, UpdateVariant variant)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDialog"));
    resize(391, 142);
    setWindowTitle(QStringLiteral("授权窗口"));

    m_label = new QLabel(kPrompt, this);
    m_label->setObjectName(QStringLiteral("label"));
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setEchoMode(QLineEdit::Password);
    m_cancelButton = new QToolButton(this);
    m_cancelButton->setObjectName(QStringLiteral("toolButton_2"));
    m_cancelButton->setText(QStringLiteral("取消"));
    m_cancelButton->setMinimumSize(80, 28);
    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    m_okButton->setObjectName(QStringLiteral("pushButton"));
    m_okButton->setMinimumSize(80, 28);
    m_okButton->setDefault(true);
    m_okButton->setProperty("type", QStringLiteral("normal"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_lineEdit);
    layout->addStretch();
    layout->addLayout(buttons);

    QMetaObject::connectSlotsByName(this);

    if (variant == UpdateVariant::SettingsTool) {
        setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));
        setWindowTitle(QStringLiteral("密码输入"));
    }
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::SetRetry(bool retry)
{
    m_label->setText(retry ? kRetryPrompt : kPrompt);
}

void PasswordDialog::on_pushButton_clicked()
{
    m_password = m_lineEdit->text();
    m_lineEdit->clear();
    accept();
}

void PasswordDialog::on_toolButton_2_clicked()
{
    m_lineEdit->clear();
    reject();
}
