/*
 * Builds the password dialog's widgets in code and lays them out: the prompt and the masked entry
 * sit above a stretch, then a right-aligned row holds the cancel and confirm buttons.
 * QMetaObject::connectSlotsByName matches the object names set here against the dialog's
 * on_<name>_clicked slots, so renaming toolButton_2 or pushButton cuts those connections.
 */
#include "passworddialogform.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

void Ui_PasswordDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("PasswordDialog"));
    dialog->resize(391, 142);
    dialog->setWindowTitle(QStringLiteral("授权窗口"));

    label = new QLabel(QStringLiteral("更新操作需要管理员权限，请输入管理员密码："), dialog);
    label->setObjectName(QStringLiteral("label"));
    lineEdit = new QLineEdit(dialog);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setEchoMode(QLineEdit::Password);
    toolButton_2 = new QToolButton(dialog);
    toolButton_2->setObjectName(QStringLiteral("toolButton_2"));
    toolButton_2->setText(QStringLiteral("取消"));
    toolButton_2->setMinimumSize(80, 28);
    pushButton = new QPushButton(QStringLiteral("确定"), dialog);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setMinimumSize(80, 28);
    // As the default button it is the one clicked when Enter is pressed in the entry.
    pushButton->setDefault(true);
    pushButton->setProperty("type", QStringLiteral("normal"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(toolButton_2);
    buttons->addWidget(pushButton);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(label);
    layout->addWidget(lineEdit);
    layout->addStretch();
    layout->addLayout(buttons);

    // This runs last, once every child exists and carries its name.
    QMetaObject::connectSlotsByName(dialog);
}
