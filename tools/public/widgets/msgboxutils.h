#pragma once

#include <QString>

class QWidget;

// The settings tool's notices and yes/no questions, in its own frameless
// modal dialog.
class MsgBoxUtils {
public:
    // Shows `text` under `title` and waits. Cancel is offered only when
    // `withCancel` is true. Returns true only when the user pressed OK;
    // Cancel, the close button and Escape give false. The dialog has no
    // parent (it blocks every window of the tool); `parent` is not used.
    static bool NoticeMsgBox(const QString& text, QString title = QStringLiteral("系统提示"),
                             bool withCancel = false, QWidget* parent = nullptr);

    // Asks before something that cannot be undone: OK and Cancel, with
    // Cancel as the default button, so Enter declines. True only for OK.
    static bool ConfirmMsgBox(const QString& text, const QString& title = QStringLiteral("系统提示"));

    // The simpler question with OK and Cancel always shown, as a child of
    // `parent`. Returns true only for OK.
    static bool NoticeMsgBoxWithReturnValue(const QString& text, QWidget* parent = nullptr);
};
