/*
 * Shows the logged-in user's account page: the login id, the logout and change-password buttons,
 * and three figures read from the input engine's statistics file. The constructor builds the form,
 * styles it, shows the id when logged in, wires the buttons and starts a timer that rereads the
 * file every kStatsRefreshMs. Logout saves through LoginSwitch first, and only after that succeeds
 * sends the D-Bus messages and logoutSucceed(). The password button only forwards toResetPasswd().
 */
#include "accountstackedwidget.h"

#include "accountstackedwidgetform.h"
#include "accountwidgets.h"
#include "config.h"
#include "loginswitch.h"
#include "plainservertext.h"
#include "savefailurenotice.h"
#include "settingsreader.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVariant>

namespace {

void setPicture(QLabel* label, const QString& path)
{
    label->setPixmap(QPixmap(path));
}

// The value as the file holds it; a value with commas reads as a list.
QString storedText(const QSettings& stats, const QString& key)
{
    // A missing key reads as "0". QSettings splits an unquoted value with commas, such as 1,234,
    // into a list, and joining with commas gives back 1,234.
    const QVariant value = stats.value(key, QStringLiteral("0"));
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace

AccountStackedWidget::AccountStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_AccountStackedWidget)
{
    // Must run before InitWidget, which loads its pictures and background from the resource paths.
    AccountWidgets::InitResources();
    ui->setupUi(this);
    InitWidget();
    InitConfig();
    ConnectSignalToSlot();
    StartUpdateStatsInfo();
}

AccountStackedWidget::~AccountStackedWidget() = default;

void AccountStackedWidget::InitWidget()
{
    ui->user_logo_btn->setFlat(true);
    ui->user_logo_btn->setFocusPolicy(Qt::NoFocus);
    ui->user_logo_btn->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;background-image:url(:/image/logined_boy.png);"
        "background-position:center;background-repeat:no-repeat;}"));
    ui->user_account_label->setProperty("type", QStringLiteral("h2"));
    AccountWidgets::SetUpPrimaryButton(ui->logout_btn, QStringLiteral("退出登录"), 120);
    AccountWidgets::SetUpLinkButton(ui->reset_passwd_btn, QStringLiteral("修改密码"));

    // Each sheet selects its own frame by object name, so the blue pill fills only that frame,
    // while the QLabel rule whitens the labels inside it.
    for (QFrame* frame : {ui->input_speed_frame, ui->total_days_frame, ui->total_character_frame}) {
        frame->setStyleSheet(QStringLiteral(
                                 "QFrame#%1{border:2px solid rgb(77,156,248);border-radius:13px;"
                                 "background:rgb(77,156,248);}"
                                 "QLabel{color:#ffffff;background:transparent;}")
                                 .arg(frame->objectName()));
    }
    setPicture(ui->inputspeed_logo_label, QStringLiteral(":/image/speed.png"));
    setPicture(ui->total_days_logo_label, QStringLiteral(":/image/calendar.png"));
    setPicture(ui->total_character_logo_label, QStringLiteral(":/image/keyboard.png"));
    ui->input_speed_unit_label->setText(QStringLiteral("输入速度/分"));
    ui->total_days_unit_label->setText(QStringLiteral("累计使用/天"));
    ui->total_character_unit_label->setText(QStringLiteral("累计打字/字"));
}

void AccountStackedWidget::InitConfig()
{
    // While logged out the label keeps the form's placeholder; UpdateShow sets the id later.
    if (Config::IsLogin())
        PlainServerText::Show(ui->user_account_label, Config::GetLoginId());
}

void AccountStackedWidget::ConnectSignalToSlot()
{
    connect(ui->logout_btn, &QPushButton::clicked, this, &AccountStackedWidget::LogoutSlot);
    connect(ui->reset_passwd_btn, &QPushButton::clicked, this, &AccountStackedWidget::ResetPasswdSlot);
}

void AccountStackedWidget::StartUpdateStatsInfo()
{
    // The timer is a child of the page and dies with it. The first refresh comes only after
    // kStatsRefreshMs, so the figures show the form's 0 until then.
    m_statsTimer = new QTimer(this);
    connect(m_statsTimer, &QTimer::timeout, this, &AccountStackedWidget::UpdateStatsInfoSlot);
    m_statsTimer->start(kStatsRefreshMs);
}

QString AccountStackedWidget::GetStatsFileAddr()
{
    QString id;
    // No client id gives no file name, and the empty path makes UpdateStatsInfoSlot skip the
    // refresh.
    if (!Config::GetClientInfo(id))
        return QString();
    // The engine writes it under the home directory, whatever the
    // configuration home is.
    return QDir::homePath() + QStringLiteral("/.config/quillon/quillon-stats-%1").arg(id);
}

void AccountStackedWidget::UpdateShow()
{
    PlainServerText::Show(ui->user_account_label, Config::GetLoginId());
}

void AccountStackedWidget::LogoutSlot()
{
    // Still logged in: the settings held go to the user's own file first.
    // A logout the files did not take is no logout: the page stays, and
    // nobody is told of one.
    QString why;
    if (!LoginSwitch::LogOut(&why)) {
        SaveFailureNotice::Show(why);
        return;
    }
    // These steps run only after LogOut has saved, so other processes hear of a logout the files
    // already hold.
    Config* config = Config::Instance();
    config->SendDbusMsg();
    Config::SendLoginStateChangeDbusMsg(QStringLiteral("logout"), QString());
    Config::CallCandibarToReloadAllConfig();
    emit logoutSucceed();
}

void AccountStackedWidget::ResetPasswdSlot()
{
    emit toResetPasswd();
}

void AccountStackedWidget::UpdateStatsInfoSlot()
{
    const QString path = GetStatsFileAddr();
    if (path.isEmpty())
        return;
    // The file is reopened on each tick, so values the engine writes appear within one period.
    SettingsReader stats(path);
    ui->total_character_label->setText(storedText(stats.settings(), QStringLiteral("BasicInfo/total_num")));
    ui->input_speed_label->setText(storedText(stats.settings(), QStringLiteral("BasicInfo/current_speed")));
    // The day figure is not a stored value but the number of keys in the InputInfo group: three
    // keys show 3.
    stats->beginGroup(QStringLiteral("InputInfo"));
    ui->total_days_label->setText(QString::number(stats->childKeys().size()));
}
