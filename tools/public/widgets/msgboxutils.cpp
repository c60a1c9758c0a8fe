#include "msgboxutils.h"

#include "customizemessageboxdialog.h"
#include "customizemessageboxwithreturnvaluedialog.h"

#include <QPointer>

bool MsgBoxUtils::NoticeMsgBox(const QString& text, QString title, bool withCancel, QWidget*)
{
    CustomizeMessageBoxDialog dialog(text);
    dialog.SetTitle(title);
    dialog.EnableWithReturnValue(withCancel);
    return dialog.exec() == QDialog::Accepted;
}

bool MsgBoxUtils::ConfirmMsgBox(const QString& text, const QString& title)
{
    CustomizeMessageBoxDialog dialog(text);
    dialog.SetTitle(title);
    dialog.EnableWithReturnValue(true);
    dialog.SetCancelDefault();
    return dialog.exec() == QDialog::Accepted;
}

bool MsgBoxUtils::NoticeMsgBoxWithReturnValue(const QString& text, QWidget* parent)
{
    // On the heap: should the parent go away while the dialog runs, it takes
    // the dialog with it, which a dialog on the stack would not survive.
    QPointer<CustomizeMessageBoxWithReturnValueDialog> dialog =
        new CustomizeMessageBoxWithReturnValueDialog(text, parent);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog.data();
    return accepted;
}
