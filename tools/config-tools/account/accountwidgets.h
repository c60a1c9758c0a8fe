#pragma once

#include <QString>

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

    static const char* const kPasswordPattern;
};
