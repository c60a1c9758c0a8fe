/*
 * Static helpers that give the account pages a common look and common checks, keeping no state of
 * their own. The setup helpers style line edits, buttons, titles and rules. The check helpers
 * match text against QRegExp patterns and show a pass or fail picture and a red message. The key
 * helpers let a page submit only on a press and release pair, with the flag owned by each caller.
 * PostWhileDisabled wraps AccountRequest::Post.
 */
#include "accountwidgets.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QVariant>

// Q_INIT_RESOURCE must be called from the global namespace.
static void initAccountResources()
{
    Q_INIT_RESOURCE(account);
}

// Any five to sixty-four characters, as Matches tests it against the whole text.
const char* const AccountWidgets::kPasswordPattern = ".{5,64}";

void AccountWidgets::InitResources()
{
    // The function-local static runs the registration once, however many pages call this, and
    // C++11 makes its initialization thread-safe.
    static const bool done = (initAccountResources(), true);
    Q_UNUSED(done);
}

void AccountWidgets::SetUpLineEdit(QLineEdit* edit, const QString& placeholder, const QString& pattern,
                                   const QString& icon, bool secret)
{
    edit->setFixedSize(200, 30);
    edit->setPlaceholderText(placeholder);
    // The edit owns the validator. It refuses input that can no longer match, so a 65th character
    // cannot be typed, while a too-short text is still allowed during editing.
    edit->setValidator(new QRegExpValidator(QRegExp(pattern), edit));
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    edit->addAction(QIcon(icon), QLineEdit::LeadingPosition);
}

void AccountWidgets::SetUpLinkButton(QPushButton* button, const QString& text)
{
    button->setText(text);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;padding:0px;background:transparent;font-size:15px;color:rgb(77,156,248);}"
        "QPushButton:hover{color:rgb(85,118,189);}"));
}

void AccountWidgets::SetUpPrimaryButton(QPushButton* button, const QString& text, int width)
{
    button->setText(text);
    button->setFixedWidth(width);
    button->setProperty("type", QStringLiteral("radiusBtn"));
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
}

void AccountWidgets::SetUpTitle(QLabel* label)
{
    label->setStyleSheet(QStringLiteral("color:rgb(128,128,128);font-size:24px;"));
    label->setAlignment(Qt::AlignCenter);
}

void AccountWidgets::SetUpRule(QWidget* rule)
{
    rule->setFixedSize(60, 1);
    rule->setStyleSheet(QStringLiteral("background:rgb(77,156,248);max-height:1px;border:none;"));
}

bool AccountWidgets::Matches(const QString& pattern, const QString& text)
{
    // exactMatch needs the whole text to match: with .{5,64}, "abcd" fails and "abcde" passes.
    return QRegExp(pattern).exactMatch(text);
}

void AccountWidgets::ShowCheckMark(QLabel* label, bool passed)
{
    const QPixmap mark(passed ? QStringLiteral(":/image/right.png") : QStringLiteral(":/image/wrong.png"));
    // The picture is scaled to 16 pixels wide with smooth filtering, whatever its source size.
    label->setPixmap(mark.scaledToWidth(16, Qt::SmoothTransformation));
}

void AccountWidgets::ShowMessage(QLabel* label, const QString& text)
{
    if (text.isEmpty()) {
        label->clear();
        return;
    }
    // Escaping comes before the text enters the styled anchor, so server or user text cannot add
    // markup.
    label->setText(QStringLiteral("<style>a{color:red; font-size:14px;}</style> <a>%1</a>").arg(text.toHtmlEscaped()));
}

bool AccountWidgets::IsSubmitKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void AccountWidgets::NoteKeyPress(const QKeyEvent* event, bool& pressed)
{
    // Pressing any other key clears the note as well.
    pressed = IsSubmitKey(event);
}

bool AccountWidgets::TakeSubmitRelease(const QKeyEvent* event, bool& pressed)
{
    // A submit-key release counts only after a noted press, and any such release clears the note.
    // Press then release Return returns true once; a second release without a press returns false.
    const bool submit = IsSubmitKey(event) && pressed;
    if (IsSubmitKey(event))
        pressed = false;
    return submit;
}

bool AccountWidgets::CheckPasswordField(QLabel* mark, QLabel* message, const QString& text)
{
    const bool passed = Matches(QString::fromLatin1(kPasswordPattern), text);
    ShowCheckMark(mark, passed);
    ShowMessage(message, passed ? QString() : QStringLiteral("密码长度应大于5位小于64位"));
    return passed;
}

bool AccountWidgets::CheckRepeatedPassword(QLabel* mark, const QString& text, const QString& password)
{
    // The repetition must itself be a valid password, so two equal four-character texts still
    // fail.
    const bool passed = Matches(QString::fromLatin1(kPasswordPattern), text) && text == password;
    ShowCheckMark(mark, passed);
    return passed;
}

void AccountWidgets::ClearForm(std::initializer_list<QLineEdit*> fields, std::initializer_list<QLabel*> marks,
                               QLabel* message)
{
    for (QLineEdit* field : fields)
        field->clear();
    for (QLabel* mark : marks)
        mark->clear();
    // The message line is cleared last, after the fields' own checks may have written to it.
    ShowMessage(message, QString());
}

AccountRequest::Answer AccountWidgets::PostWhileDisabled(QPushButton* button, const QString& path,
                                                         const QByteArray& formBody, int timeoutMs)
{
    // Post blocks in its local event loop, so the button stays disabled for the whole request and
    // is enabled again whatever the answer.
    button->setEnabled(false);
    const AccountRequest::Answer answer = AccountRequest::Post(path, formBody, timeoutMs);
    button->setEnabled(true);
    return answer;
}
