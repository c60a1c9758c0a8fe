#pragma once

#include <QString>

// How the settings tool says that a save the user's action caused left a
// file as it was: "设置保存失败！" and, on the next line, why (a reason of
// CoreReasonText, which names the file). Every window that saves settings
// says it this one way, so the user meets one notice for one fault.
class SaveFailureNotice {
public:
    // The notice's text; without a reason, the general one.
    static QString Text(const QString& why);
    // Shows it in the tool's modal notice and waits for OK.
    static void Show(const QString& why);
};
