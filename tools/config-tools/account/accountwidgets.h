#pragma once

#include "accountrequest.h"

#include <QString>

#include <initializer_list>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The look and the small rules the four account pages share: their line
// edits, link buttons, check marks and red message line.
class AccountWidgets {
public:
    // Makes the pictures of the account pages available (they live in a
    // static library, whose resources must be asked for).
    static void InitResources();

    // A 200x30 field with a leading picture, a placeholder and an input
    // validator for `pattern`; `secret` hides what is typed.
    static void SetUpLineEdit(QLineEdit* edit, const QString& placeholder, const QString& pattern,
                              const QString& icon, bool secret);
    // Flat, takes no focus, drawn as blue text.
    static void SetUpLinkButton(QPushButton* button, const QString& text);
    // Flat, takes no focus, the rounded primary button.
    static void SetUpPrimaryButton(QPushButton* button, const QString& text, int width);
    static void SetUpTitle(QLabel* label);
    // The thin blue rules beside a link button.
    static void SetUpRule(QWidget* rule);

    // The whole of `text` matches `pattern` (QRegExp syntax, case-sensitive).
    static bool Matches(const QString& pattern, const QString& text);
    // The pass or fail picture in a 16x16 label.
    static void ShowCheckMark(QLabel* label, bool passed);
    // The red message line; the text is shown as it is, never as markup.
    static void ShowMessage(QLabel* label, const QString& text);
    // Return on the main keys or Enter on the keypad.
    static bool IsSubmitKey(const QKeyEvent* event);
    // A page submits on the release of a submit key only when it also saw
    // the press: the release of the key that closed a message box lands on
    // whichever page is shown next. `pressed` is the page's own note.
    static void NoteKeyPress(const QKeyEvent* event, bool& pressed);
    static bool TakeSubmitRelease(const QKeyEvent* event, bool& pressed);

    // The length check of a password field: its mark, and the message line
    // blanked or showing what is wrong.
    static bool CheckPasswordField(QLabel* mark, QLabel* message, const QString& text);
    // The repetition passes when it is a password and equals `password`;
    // only its mark changes.
    static bool CheckRepeatedPassword(QLabel* mark, const QString& text, const QString& password);
    // Empties the fields (each runs its check), then the marks and the message line.
    static void ClearForm(std::initializer_list<QLineEdit*> fields, std::initializer_list<QLabel*> marks,
                          QLabel* message);
    // Sends the request with `button` disabled while it runs; a disabled
    // button therefore tells that a request is running.
    static AccountRequest::Answer PostWhileDisabled(QPushButton* button, const QString& path,
                                                    const QByteArray& formBody, int timeoutMs);

    static const char* const kPasswordPattern;
};
