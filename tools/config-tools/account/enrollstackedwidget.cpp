/*
 * Runs the login page. It checks the account and password patterns, sends the login POST on the
 * global thread pool, and stores a successful login through Config and LoginSwitch.
 * OnLoginBtnClickedSlot disables the button and starts SendRequestToServer under m_loginWatcher.
 * The worker writes the member strings and returns a LoginResult, which SlotLoginprocessFinished
 * reads on the GUI thread once the future is done. A VerifyCodeCheckThread started with the page
 * reveals the forgotten-password link through its hasthemodules signal.
 */
#include "enrollstackedwidget.h"
#include "serverrequest.h"

#include "accountrequest.h"
#include "accountwidgets.h"
#include "config.h"
#include "enrollstackedwidgetform.h"
#include "loginswitch.h"
#include "networkhandler.h"
#include "savefailurenotice.h"
#include "utils.h"
#include "verifycodecheckthread.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>
#include <QtConcurrent>

#include <exception>

namespace {

// Five to sixty-four letters, digits, underscores, at signs, hyphens or dots, matched against the
// whole text.
const char kAccountPattern[] = "[A-Za-z0-9_@\\-\\.]{5,64}";
const QString kWrongInput = QStringLiteral("用户名或密码错误");
const QString kLoginFailed = QStringLiteral("登录失败，请检查服务器及网络配置");
const QString kTimedOut = QStringLiteral("请求超时");
const QString kLoggingIn = QStringLiteral("正在登录…");

} // namespace

EnrollStackedWidget::EnrollStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_EnrollStackedWidget)
{
    AccountWidgets::InitResources();
    ui->setupUi(this);
    InitWidget();
    ConnectSignalToSlot();
}

EnrollStackedWidget::~EnrollStackedWidget()
{
    m_probe->Stop();
    // The request uses the page's texts; it is bounded by its time limit.
    m_loginWatcher->waitForFinished();
}

void EnrollStackedWidget::InitWidget()
{
    const QPixmap user(QStringLiteral(":/image/default_user.png"));
    ui->title_label->setPixmap(user.scaledToWidth(100, Qt::SmoothTransformation));
    AccountWidgets::SetUpTitle(ui->title_label);
    AccountWidgets::SetUpLineEdit(ui->account_lineedit, QStringLiteral(" 手机号/邮箱"),
                                  QString::fromLatin1(kAccountPattern), QStringLiteral(":/image/username.png"), false);
    AccountWidgets::SetUpLineEdit(ui->password_lineedit, QStringLiteral(" 密码"),
                                  QString::fromLatin1(AccountWidgets::kPasswordPattern),
                                  QStringLiteral(":/image/password.png"), true);
    AccountWidgets::SetUpPrimaryButton(ui->login_btn, QStringLiteral("登录"), 200);
    AccountWidgets::SetUpLinkButton(ui->forget_password_btn, QStringLiteral("忘记密码"));
    // The link stays hidden until the probe emits hasthemodules.
    ui->forget_password_btn->hide();
    AccountWidgets::SetUpLinkButton(ui->register_btn, QStringLiteral("立即注册"));

    m_probe = new VerifyCodeCheckThread(this);
    m_loginWatcher = new QFutureWatcher<int>(this);
    // The probe starts with the page, so the link can appear before the user does anything.
    m_probe->start();
}

void EnrollStackedWidget::ConnectSignalToSlot()
{
    connect(ui->login_btn, &QPushButton::clicked, this, &EnrollStackedWidget::OnLoginBtnClickedSlot);
    connect(ui->register_btn, &QPushButton::clicked, this, &EnrollStackedWidget::OnToRegisterBtnClickedSlot);
    connect(ui->forget_password_btn, &QPushButton::clicked, this, &EnrollStackedWidget::OpenWebSiteLink);
    connect(m_probe, &VerifyCodeCheckThread::hasthemodules, this, &EnrollStackedWidget::ShowTheForgetPasswordBtn);
    connect(m_loginWatcher, &QFutureWatcher<int>::finished, this, &EnrollStackedWidget::SlotLoginprocessFinished);
}

void EnrollStackedWidget::keyPressEvent(QKeyEvent* event)
{
    AccountWidgets::NoteKeyPress(event, m_submitKeyPressed);
    QWidget::keyPressEvent(event);
}

void EnrollStackedWidget::keyReleaseEvent(QKeyEvent* event)
{
    // A release whose press this page did not see goes on to QWidget, so a key left over from a
    // dialog does not log in.
    if (AccountWidgets::TakeSubmitRelease(event, m_submitKeyPressed))
        OnLoginBtnClickedSlot();
    else
        QWidget::keyReleaseEvent(event);
}

void EnrollStackedWidget::ResetWidget()
{
    ui->password_lineedit->clear();
    // The account stays filled in; only the password and the message line are emptied.
    ShowtoolTip(QString());
}

void EnrollStackedWidget::OnLoginBtnClickedSlot()
{
    // The key path does not pass the disabled button; one request at a time.
    if (m_loginWatcher->isRunning())
        return;
    const QString account = ui->account_lineedit->text();
    const QString password = ui->password_lineedit->text();
    // Both patterns are checked locally, and either failure gets the same text as a wrong login,
    // naming neither field.
    if (!CheckAccountPattern(account) || !CheckPasswordPattern(password)) {
        ShowtoolTip(kWrongInput);
        return;
    }
    ui->login_btn->setEnabled(false);
    // Every outcome replaces the text.
    ShowtoolTip(kLoggingIn);
    // QtConcurrent copies account and password into the task. The watcher is a child of this page,
    // so its finished signal arrives on the GUI thread.
    m_loginWatcher->setFuture(QtConcurrent::run(this, &EnrollStackedWidget::SendRequestToServer, account, password));
}

void EnrollStackedWidget::OnToRegisterBtnClickedSlot()
{
    ResetWidget();
    emit switchToRegister();
}

bool EnrollStackedWidget::CheckAccountPattern(QString account)
{
    return AccountWidgets::Matches(QString::fromLatin1(kAccountPattern), account);
}

bool EnrollStackedWidget::CheckPasswordPattern(QString password)
{
    return AccountWidgets::Matches(QString::fromLatin1(AccountWidgets::kPasswordPattern), password);
}

void EnrollStackedWidget::OpenWebSiteLink()
{
    QDesktopServices::openUrl(QUrl(Config::Instance()->domain().toString() + QStringLiteral("/index.html#/sy?ck=wjmm")));
}

void EnrollStackedWidget::ShowTheForgetPasswordBtn()
{
    ui->forget_password_btn->setVisible(true);
}

void EnrollStackedWidget::ShowtoolTip(const QString& text)
{
    AccountWidgets::ShowMessage(ui->tip_info_label, text);
}

// ---------------------------------------------------------------- the request

int EnrollStackedWidget::SendRequestToServer(QString account, QString password)
{
    // The login id goes as Base64 of its UTF-8 bytes, so "abcde" is sent as "YWJjZGU=". The
    // password goes as PasswordDigest, next to the OS type index.
    const QByteArray body = NetworkHandler::FormBody(
        {{QStringLiteral("loginid"), QString::fromLatin1(account.toUtf8().toBase64())},
         {QStringLiteral("password"), NetworkHandler::PasswordDigest(password)},
         {QStringLiteral("fromos"), QString::number(Utils::GetOSTypeIndex())}});
    const AccountRequest::Answer answer =
        AccountRequest::Post(QStringLiteral("/manuapi/v1/user/login"), body, kLoginTimeoutMs);
    // The page's own time limit is the only transport failure with its own text. A network-level
    // TimeoutError gets a separate code, which the page shows as the general failure.
    if (answer.timedOut) {
        m_message = kTimedOut;
        return kLoginTimedOut;
    }
    if (answer.networkError == QNetworkReply::TimeoutError)
        return kLoginNetworkTimeout;
    // Any other network error, or no HTTP status at all, leaves nothing to parse.
    if (answer.networkError != QNetworkReply::NoError || !answer.hasStatus)
        return kLoginNoAnswer;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError)
        return kLoginNotJson;
    const QJsonObject envelope = document.object();
    if (!envelope.contains(QLatin1String("code")) || !envelope.contains(QLatin1String("message")))
        return kLoginBadEnvelope;
    // The message is kept before the code is checked, so a refusal can show the server's own
    // reason.
    m_message = ServerRequest::ShownText(envelope.value(QLatin1String("message")).toString());
    // The code is compared as text; QJsonValue::toString gives an empty string for a JSON number,
    // which therefore counts as a refusal.
    if (envelope.value(QLatin1String("code")).toString() != QLatin1String("200"))
        return kLoginRefused;
    // A success that the HTTP status denies is no login.
    if (answer.statusIsError)
        return kLoginNoAnswer;
    const QJsonObject result = envelope.value(QLatin1String("result")).toObject();
    // A missing or non-object result reads as an empty object.
    if (result.isEmpty())
        return kLoginNoResult;
    // The id names the user's directories: an id that could leave them is
    // no login at all.
    const QString loginId = result.value(QLatin1String("loginid")).toString();
    if (!Config::IsValidLoginId(loginId))
        return kLoginNoResult;
    // The members change only on success; after a failure they keep the values of the last
    // successful login.
    m_userName = result.value(QLatin1String("username")).toString();
    m_loginId = loginId;
    m_clientId = result.value(QLatin1String("clientid")).toString();
    return kLoginOk;
}

// ---------------------------------------------------------------- completion

bool EnrollStackedWidget::StoreLogin(QString* why)
{
    Config* config = Config::Instance();
    // The id is saved first; if that fails, neither the client id nor the user name is written.
    if (!Config::SetLoginId(m_loginId)) {
        *why = config->SaveFailure();
        return false;
    }
    config->SetClientID(m_clientId);
    Config::SetUsername(m_userName);
    // Still logged out: the settings go to the shared file, then the
    // user's own are read.
    return LoginSwitch::LogIn(why);
}

void EnrollStackedWidget::SlotLoginprocessFinished()
{
    // The button comes back before any branch, including the early return after a failed save.
    ui->login_btn->setEnabled(true);
    // No login runs any more, whatever its outcome: the line no longer
    // says so. A failure below says itself there, or in its notice.
    ShowtoolTip(QString());
    try {
        const int result = m_loginWatcher->result();
        if (result == kLoginOk) {
            // The server knows the user, but the files did not take the
            // login: the user hears why, and stays logged out.
            QString why;
            if (!StoreLogin(&why)) {
                SaveFailureNotice::Show(why);
                return;
            }
            ResetWidget();
            emit loginSucceeded();
        } else if (result == kLoginTimedOut || result == kLoginRefused) {
            ShowtoolTip(m_message);
        } else {
            ShowtoolTip(kLoginFailed);
        }
    } catch (const std::exception&) {
        // An exception is only logged, leaving the button enabled and the message line empty.
        Utils::WriteLogToFile(QStringLiteral("slot after logined throw exception"));
    }
}
