/*
 * Runs the registration page. The form from Ui_RegisterStackedWidget is styled once, and each
 * field is checked on every change. A click or the submit key leads through OnRegisterBtnClicked
 * to a POST that waits on the GUI thread with the button disabled. OnRegisterAnswer judges that
 * answer, or a reply handed to onRegisterReplyFinished, by its JSON envelope. A string code "200"
 * succeeds, any other string code shows the server's message, and anything unreadable shows a
 * generic failure. Success is told in a box, then the form is cleared and RegisterSucceed is
 * emitted; the login link clears the form and emits switchToLogin.
 */
#include "registerstackedwidget.h"
#include "serverrequest.h"

#include "accountwidgets.h"
#include "msgboxutils.h"
#include "networkhandler.h"
#include "registerstackedwidgetform.h"
#include "utils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// The class "[3|4|5|7|8]" holds "|" as well.
const char kAccountPattern[] =
    "^[a-zA-Z0-9_-]+@[a-zA-Z0-9_-]+(\\.[a-zA-Z0-9_-]+)+$|^1[3|4|5|7|8][0-9]{9}$";
// What can be typed; no hyphen, unlike the check.
const char kAccountInput[] = "[A-Za-z0-9_@\\.]{5,64}";

} // namespace

// InitResources comes before setupUi and InitWidget, which name ":/image" resources. The
// connections come last, once the widgets they join exist.
RegisterStackedWidget::RegisterStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_RegisterStackedWidget)
{
    AccountWidgets::InitResources();
    ui->setupUi(this);
    InitWidget();
    ConnectSignalToSlot();
}

RegisterStackedWidget::~RegisterStackedWidget() = default;

void RegisterStackedWidget::InitWidget()
{
    ui->title_label->setText(QStringLiteral("新用户注册"));
    AccountWidgets::SetUpTitle(ui->title_label);
    // The one password pattern limits typing in both password fields.
    const QString password = QString::fromLatin1(AccountWidgets::kPasswordPattern);
    const QString lock = QStringLiteral(":/image/password.png");
    // While typing, kAccountInput only limits the characters and the length to 5 to 64. The full
    // check against kAccountPattern happens in CheckAccountPattern.
    AccountWidgets::SetUpLineEdit(ui->account_lineedit, QStringLiteral(" 手机号/邮箱"),
                                  QString::fromLatin1(kAccountInput), QStringLiteral(":/image/username.png"), false);
    AccountWidgets::SetUpLineEdit(ui->password_lineedit, QStringLiteral(" 密码"), password, lock, true);
    AccountWidgets::SetUpLineEdit(ui->confirm_password_lineedit, QStringLiteral(" 二次确认密码"), password, lock, true);
    AccountWidgets::SetUpPrimaryButton(ui->register_btn, QStringLiteral("注册"), 200);
    AccountWidgets::SetUpLinkButton(ui->login_btn, QStringLiteral("去登录"));
    AccountWidgets::SetUpRule(ui->line_2);
    AccountWidgets::SetUpRule(ui->line);
}

void RegisterStackedWidget::ConnectSignalToSlot()
{
    connect(ui->login_btn, &QPushButton::clicked, this, &RegisterStackedWidget::OnLoginBtnClicked);
    connect(ui->register_btn, &QPushButton::clicked, this, &RegisterStackedWidget::OnRegisterBtnClicked);
    // Each field is checked on every change, so its mark and the message line follow the text as
    // it is typed.
    connect(ui->account_lineedit, &QLineEdit::textChanged, this, &RegisterStackedWidget::CheckAccountPattern);
    connect(ui->password_lineedit, &QLineEdit::textChanged, this, &RegisterStackedWidget::CheckPasswordPattern);
    connect(ui->confirm_password_lineedit, &QLineEdit::textChanged, this,
            &RegisterStackedWidget::CheckConfirmPasswordPattern);
}

// NoteKeyPress records in m_submitKeyPressed whether a submit key went down here. The release
// reads that flag to decide whether to submit.
void RegisterStackedWidget::keyPressEvent(QKeyEvent* event)
{
    AccountWidgets::NoteKeyPress(event, m_submitKeyPressed);
    QWidget::keyPressEvent(event);
}

// A release that TakeSubmitRelease accepts submits through the same path as the button, enabled
// check included. Any other release goes on to QWidget.
void RegisterStackedWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (AccountWidgets::TakeSubmitRelease(event, m_submitKeyPressed))
        OnRegisterBtnClicked();
    else
        QWidget::keyReleaseEvent(event);
}

bool RegisterStackedWidget::CheckAccountPattern(QString account)
{
    const bool passed = AccountWidgets::Matches(QString::fromLatin1(kAccountPattern), account);
    AccountWidgets::ShowCheckMark(ui->account_tip_lable, passed);
    SetTipInfo(passed ? QString() : QStringLiteral("用戶名应为手机号/邮箱"));
    return passed;
}

bool RegisterStackedWidget::CheckPasswordPattern(QString password)
{
    return AccountWidgets::CheckPasswordField(ui->password_tip_label, ui->tipinfo_label, password);
}

// Compares with the first password as it stands now. Editing only the first field therefore leaves
// this mark as it was until the confirm field changes.
bool RegisterStackedWidget::CheckConfirmPasswordPattern(QString password)
{
    return AccountWidgets::CheckRepeatedPassword(ui->confirm_password_tip_label, password,
                                                 ui->password_lineedit->text());
}

void RegisterStackedWidget::SetTipInfo(const QString& text)
{
    AccountWidgets::ShowMessage(ui->tipinfo_label, text);
}

// Empties all three fields, their marks and the message line, so the page shows nothing of an
// earlier attempt when it comes back.
void RegisterStackedWidget::ResetWidget()
{
    AccountWidgets::ClearForm({ui->account_lineedit, ui->password_lineedit, ui->confirm_password_lineedit},
                              {ui->account_tip_lable, ui->password_tip_label, ui->confirm_password_tip_label},
                              ui->tipinfo_label);
}

// The form is cleared before the login page is asked for, so a later return here starts empty.
void RegisterStackedWidget::OnLoginBtnClicked()
{
    ResetWidget();
    emit switchToLogin();
}

void RegisterStackedWidget::OnRegisterBtnClicked()
{
    // The key path does not pass the disabled button; one request at a time.
    if (!ui->register_btn->isEnabled())
        return;
    const QString account = ui->account_lineedit->text();
    const QString password = ui->password_lineedit->text();
    // If the account fails, the password check is skipped. Whichever check fails, the message it
    // left is replaced by the combined one.
    if (!CheckAccountPattern(account) || !CheckPasswordPattern(password)) {
        SetTipInfo(QStringLiteral("用户名或密码格式不对"));
        return;
    }
    // The texts are compared here directly at submit time, whatever the confirm mark shows.
    if (ui->confirm_password_lineedit->text() != password) {
        SetTipInfo(QStringLiteral("两次输入的密码不一样"));
        return;
    }
    SendRequestToSever();
}

void RegisterStackedWidget::SendRequestToSever()
{
    // username is sent empty, and loginid carries the typed account. The password goes as
    // NetworkHandler's digest of the typed text. clientid and fromos carry the host MAC and the OS
    // type index as a decimal string.
    const QByteArray body = NetworkHandler::FormBody(
        {{QStringLiteral("username"), QString()},
         {QStringLiteral("loginid"), ui->account_lineedit->text()},
         {QStringLiteral("password"), NetworkHandler::PasswordDigest(ui->password_lineedit->text())},
         {QStringLiteral("clientid"), Utils::GethostMac()},
         {QStringLiteral("fromos"), QString::number(Utils::GetOSTypeIndex())}});
    // The request waits up to kRegisterTimeoutMs (10000 ms) with the button disabled. A timeout
    // gets its own message; every other answer is judged by OnRegisterAnswer.
    const AccountRequest::Answer answer = AccountWidgets::PostWhileDisabled(
        ui->register_btn, QStringLiteral("/manuapi/v1/user/register"), body, kRegisterTimeoutMs);
    if (answer.RanOutOfTime())
        SetTipInfo(QStringLiteral("注册失败，请检测服务器及网络配置"));
    else
        OnRegisterAnswer(answer);
}

// A finished QNetworkReply is read into an Answer and gets the same judgement.
void RegisterStackedWidget::onRegisterReplyFinished(QNetworkReply* reply)
{
    OnRegisterAnswer(AccountRequest::ReadAnswer(reply));
}

void RegisterStackedWidget::OnRegisterAnswer(const AccountRequest::Answer& answer)
{
    // The button is enabled again first, so every outcome below, the early returns included,
    // leaves it usable.
    ui->register_btn->setEnabled(true);
    QJsonParseError error;
    // A body that is not JSON sets error. A JSON array gives an empty object, whose code is then
    // not a string, so it also takes the generic failure.
    const QJsonObject envelope = QJsonDocument::fromJson(answer.body, &error).object();
    const QJsonValue code = envelope.value(QLatin1String("code"));
    const QJsonValue message = envelope.value(QLatin1String("message"));
    // A success that the HTTP status denies is the status's failure.
    if (error.error != QJsonParseError::NoError || !code.isString() || !message.isString()
        || (answer.statusIsError && code.toString() == QLatin1String("200"))) {
        SetTipInfo(QStringLiteral("注册失败，请检查服务器及网络配置"));
        return;
    }
    // Any other string code, for example "500", shows the server's message through
    // ServerRequest::ShownText and keeps the form filled.
    if (code.toString() != QLatin1String("200")) {
        SetTipInfo(ServerRequest::ShownText(message.toString()));
        return;
    }
    // The account exists whatever becomes of the page while the box is open.
    QPointer<RegisterStackedWidget> self(this);
    MsgBoxUtils::NoticeMsgBox(QStringLiteral("注册成功"), QStringLiteral("提示"), false, this);
    // The box waits for the user, and the page can be deleted meanwhile. self is then null, and
    // nothing more of the page is touched.
    if (!self)
        return;
    // The form is cleared before RegisterSucceed, so it is empty whatever page the receivers show
    // next.
    ResetWidget();
    emit RegisterSucceed();
}
