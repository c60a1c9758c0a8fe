/*
 * Runs the change-password page of the logged-in user. Old, new and repeated passwords are checked
 * as they are typed. Confirming posts the stored login id with both passwords while the confirm
 * button is disabled. OnChangeAnswer reads the JSON envelope of that answer, or of a reply passed
 * to onRegisterReplyFinished. Success is told in a box and then logs out through LoginSwitch,
 * refusals show their own messages, and unreadable answers show a generic failure. m_show, read
 * through IsShow, is set by SetShow and cleared on 返回 and after a successful change.
 */
#include "resetpasswdstackedwidget.h"

#include "accountwidgets.h"
#include "config.h"
#include "loginswitch.h"
#include "msgboxutils.h"
#include "networkhandler.h"
#include "resetpasswdstackedwidgetform.h"
#include "savefailurenotice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

// The show flag is cleared first. The page then loads resources, builds and styles the form, and
// only then connects the checks.
ResetPasswdStackedWidget::ResetPasswdStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_ResetPasswdStackedWidget)
{
    SetUnShow();
    AccountWidgets::InitResources();
    ui->setupUi(this);
    InitWidget();
    ConnectSignalToSlot();
}

ResetPasswdStackedWidget::~ResetPasswdStackedWidget() = default;

void ResetPasswdStackedWidget::InitWidget()
{
    ui->title_label->setText(QStringLiteral("密码修改"));
    AccountWidgets::SetUpTitle(ui->title_label);
    // One password pattern limits typing in all three fields.
    const QString password = QString::fromLatin1(AccountWidgets::kPasswordPattern);
    const QString lock = QStringLiteral(":/image/password.png");
    AccountWidgets::SetUpLineEdit(ui->old_passwd_lineedit, QStringLiteral("旧密码"), password, lock, true);
    AccountWidgets::SetUpLineEdit(ui->new_password_lineedit, QStringLiteral(" 密码"), password, lock, true);
    AccountWidgets::SetUpLineEdit(ui->confirm_password_lineedit, QStringLiteral(" 二次确认密码"), password, lock, true);
    AccountWidgets::SetUpPrimaryButton(ui->confirm_btn, QStringLiteral("确认"), 200);
    AccountWidgets::SetUpLinkButton(ui->return_btn, QStringLiteral("返回"));
    AccountWidgets::SetUpRule(ui->line_2);
    AccountWidgets::SetUpRule(ui->line);
}

void ResetPasswdStackedWidget::ConnectSignalToSlot()
{
    connect(ui->return_btn, &QPushButton::clicked, this, &ResetPasswdStackedWidget::OnReturnButtonClicked);
    connect(ui->confirm_btn, &QPushButton::clicked, this, &ResetPasswdStackedWidget::OnConfirmButtonClicked);
    // Each field is checked as it changes. The repeat check reads the new password field at that
    // moment.
    connect(ui->old_passwd_lineedit, &QLineEdit::textChanged, this, &ResetPasswdStackedWidget::CheckOldPasswdPattern);
    connect(ui->new_password_lineedit, &QLineEdit::textChanged, this, &ResetPasswdStackedWidget::CheckPasswordPattern);
    connect(ui->confirm_password_lineedit, &QLineEdit::textChanged, this,
            &ResetPasswdStackedWidget::CheckConfirmPasswordPattern);
}

// Sets the flag that IsShow reports. SetUnShow clears it, and this page calls it on 返回 and after a
// successful change.
void ResetPasswdStackedWidget::SetShow()
{
    m_show = true;
}

void ResetPasswdStackedWidget::SetUnShow()
{
    m_show = false;
}

bool ResetPasswdStackedWidget::IsShow() const
{
    return m_show;
}

// NoteKeyPress records in m_submitKeyPressed whether a submit key went down here. The release
// reads that flag.
void ResetPasswdStackedWidget::keyPressEvent(QKeyEvent* event)
{
    AccountWidgets::NoteKeyPress(event, m_submitKeyPressed);
    QWidget::keyPressEvent(event);
}

void ResetPasswdStackedWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Not when the window itself comes back (restored, on another desktop):
    // the cursor stays where the user left it.
    if (!event->spontaneous())
        ui->old_passwd_lineedit->setFocus(Qt::OtherFocusReason);
}

// An accepted submit release goes through the same path as the confirm button, its enabled check
// included.
void ResetPasswdStackedWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (AccountWidgets::TakeSubmitRelease(event, m_submitKeyPressed))
        OnConfirmButtonClicked();
    else
        QWidget::keyReleaseEvent(event);
}

// The old password must meet the same rule as a new one. An old password that does not meet it
// cannot be submitted from this page.
bool ResetPasswdStackedWidget::CheckOldPasswdPattern(const QString& password)
{
    return AccountWidgets::CheckPasswordField(ui->old_passwd_tip_label, ui->tipinfo_label, password);
}

bool ResetPasswdStackedWidget::CheckPasswordPattern(QString password)
{
    return AccountWidgets::CheckPasswordField(ui->password_tip_label, ui->tipinfo_label, password);
}

// Compares with the new password field as it stands, so only a change in the repeat field
// refreshes this mark.
bool ResetPasswdStackedWidget::CheckConfirmPasswordPattern(QString password)
{
    return AccountWidgets::CheckRepeatedPassword(ui->confirm_password_tip_label, password,
                                                 ui->new_password_lineedit->text());
}

void ResetPasswdStackedWidget::SetTipInfo(const QString& text)
{
    AccountWidgets::ShowMessage(ui->tipinfo_label, text);
}

void ResetPasswdStackedWidget::ResetWidget()
{
    AccountWidgets::ClearForm({ui->old_passwd_lineedit, ui->new_password_lineedit, ui->confirm_password_lineedit},
                              {ui->old_passwd_tip_label, ui->password_tip_label, ui->confirm_password_tip_label},
                              ui->tipinfo_label);
}

// The form and the flag are cleared before the account page is asked for, so the account button
// stops leading here.
void ResetPasswdStackedWidget::OnReturnButtonClicked()
{
    ResetWidget();
    SetUnShow();
    emit switchToAccountWidget();
}

void ResetPasswdStackedWidget::OnConfirmButtonClicked()
{
    // The key path does not pass the disabled button; one request at a time.
    if (!ui->confirm_btn->isEnabled())
        return;
    // No message is set here; the field checks already write to the message line. If the old
    // password fails, the new one is not checked.
    if (!CheckOldPasswdPattern(ui->old_passwd_lineedit->text())
        || !CheckPasswordPattern(ui->new_password_lineedit->text()))
        return;
    // The texts are compared directly at submit time, whatever the repeat mark shows.
    if (ui->confirm_password_lineedit->text() != ui->new_password_lineedit->text()) {
        SetTipInfo(QStringLiteral("两次输入的密码不一样"));
        return;
    }
    SendRequestToSever();
}

void ResetPasswdStackedWidget::SendRequestToSever()
{
    // The change form is built from the stored login id and both passwords as typed;
    // NetworkHandler decides their encoding.
    const QByteArray body = NetworkHandler::FormBody(NetworkHandler::ChangePasswordForm(
        Config::GetLoginId(), ui->old_passwd_lineedit->text(), ui->new_password_lineedit->text()));
    // The request waits up to kChangeTimeoutMs (10000 ms) with the confirm button disabled. A
    // timeout gets its own message.
    const AccountRequest::Answer answer = AccountWidgets::PostWhileDisabled(
        ui->confirm_btn, QStringLiteral("/manuapi/v1/user/changePassword"), body, kChangeTimeoutMs);
    if (answer.RanOutOfTime())
        SetTipInfo(QStringLiteral("修改失败，请检测服务器及网络配置"));
    else
        OnChangeAnswer(answer);
}

void ResetPasswdStackedWidget::onRegisterReplyFinished(QNetworkReply* reply)
{
    OnChangeAnswer(AccountRequest::ReadAnswer(reply));
}

void ResetPasswdStackedWidget::OnChangeAnswer(const AccountRequest::Answer& answer)
{
    QJsonParseError error;
    const QJsonObject envelope = QJsonDocument::fromJson(answer.body, &error).object();
    // A missing or non-string code reads as empty, including a numeric 200. That is why contains()
    // is checked separately where absence matters.
    const QString code = envelope.value(QLatin1String("code")).toString();
    // Under an HTTP error status only a refusal in the server's own words
    // counts; anything else is the status's failure.
    const bool statusDecides = answer.statusIsError
        && (!envelope.contains(QLatin1String("code")) || code == QLatin1String("200"));
    // For example, an error status with code "605" is not decided by the status, so the page says
    // the passwords are the same. An error status with no code, or with code "200", takes the
    // generic failure.
    if (error.error != QJsonParseError::NoError || statusDecides) {
        SetTipInfo(QStringLiteral("修改失败，请检查服务器及网络配置"));
        return;
    }
    // Success needs the code to be exactly the string "200". With no error status, a missing code
    // falls to the last branch as a wrong old password.
    if (envelope.contains(QLatin1String("code")) && code == QLatin1String("200")) {
        // The password has changed on the server: the logout follows the
        // box even when the page went while it was open.
        QPointer<ResetPasswdStackedWidget> self(this);
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("修改成功!"), QStringLiteral("系统提示"), false, this);
        if (self) {
            AfterResetPasswd();
        } else {
            // The window went with the page: nobody is left to be told, and
            // the state file says whatever the switch reached.
            QString why;
            LoginSwitch::LogOut(&why);
        }
    } else if (code == QLatin1String("605")) {
        SetTipInfo(QStringLiteral("修改失败，原密码和新密码相同"));
    } else {
        SetTipInfo(QStringLiteral("修改失败，原密码错误"));
    }
}

void ResetPasswdStackedWidget::AfterResetPasswd()
{
    // The form and the flag are cleared before the switch, so whichever page comes next, this one
    // is empty and is no longer the account button's target.
    ResetWidget();
    SetUnShow();
    // Still logged in: the settings held go to the user's own file first.
    QString why;
    // When LogOut returns true, Config holds the shared settings and the state file says logged
    // out, so the login page is asked for.
    if (LoginSwitch::LogOut(&why)) {
        emit switchToLogin();
        return;
    }
    // The password has changed on the server, but the files still say
    // logged in: the account page shows that, with its logout to try again.
    emit switchToAccountWidget();
    SaveFailureNotice::Show(why);
}
