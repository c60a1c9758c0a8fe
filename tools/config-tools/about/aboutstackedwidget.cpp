#include "aboutstackedwidget.h"

#include "aboutstackedwidgetform.h"
#include "config.h"
#include "msgboxutils.h"
#include "newversionchecker.h"
#include "packageinstaller.h"
#include "plainservertext.h"
#include "passworddialog.h"
#include "quillon_adaptor.h"
#include "quillon_interface.h"
#include "regularfile.h"
#include "sessionconnection.h"
#include "strictbussignal.h"
#include "updatelog.h"
#include "updatewidget.h"
#include "utils.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QtConcurrent>

// Resources of a static library are registered by hand, at global namespace.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

namespace {

const QString kNoticeTitle = QStringLiteral("系统提示");

void registerResourcesOnce()
{
    static const bool done = (initAboutResources(), true);
    Q_UNUSED(done);
}

} // namespace

AboutStackedWidget::AboutStackedWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_AboutStackedWidget)
{
    registerResourcesOnce();
    ui->setupUi(this);
    m_checker = new NewVersionChecker(this);
    m_checkRun = new QFutureWatcher<int>(this);
    // A download needs the system's CAs; their read starts now, elsewhere.
    Utils::PreloadSystemCaCertificates();
    InitDbus();
    InitWidget();
    InitConfig();
    ConnectSignalToSlot();
}

AboutStackedWidget::~AboutStackedWidget()
{
    // The check uses the checker; it is bounded by its time limit.
    m_checkRun->waitForFinished();
    m_checker->deleteLater();
    if (m_updateWidget)
        m_updateWidget->deleteLater();
}

UpdateWidget* AboutStackedWidget::UpdateWindow()
{
    // Most visits of the page never install anything.
    if (!m_updateWidget)
        m_updateWidget = new UpdateWidget(nullptr, UpdateVariant::SettingsTool);
    return m_updateWidget;
}

void AboutStackedWidget::HideOnLeaving()
{
    if (m_updateWidget)
        m_updateWidget->HideOnLeaving();
}

void AboutStackedWidget::EndStepsUnderWay()
{
    if (m_updateWidget)
        m_updateWidget->EndInstallationOnLeaving();
}

QString AboutStackedWidget::VersionText(const QString& versionFilePath)
{
    QFile file;
    if (!RegularFile(versionFilePath).open(file))
        return QStringLiteral("版本未知");
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const QString line = stream.readLine();
    return line.isEmpty() ? QStringLiteral("版本未知") : QStringLiteral("V") + line;
}

void AboutStackedWidget::InitDbus()
{
    // The page only listens: the adaptor exports nothing (no object is
    // registered) and the proxy is never called.
    new QuillonAdaptor(this);
    // Both on the connection in use, and on the one that comes back after
    // a restart of the bus.
    SessionConnection::Follow(this, [this](const QDBusConnection& bus) {
        return new ComCorvaneQuillonInterface(QString(), QString(), bus, this);
    });
    StrictBusSignal::ListenOnSession(QStringLiteral("com.corvane.quillon"), QStringLiteral("msgFromDaemonToSettings"),
                                     QStringLiteral("i"), this,
                                     [this](const QVariantList& args) { OnReceiveMessage(args.at(0).toInt()); });
}

void AboutStackedWidget::InitWidget()
{
    ui->version_label->setText(VersionText(Utils::GetQuillONInstallDirPath() + QStringLiteral("version.txt")));
    m_loadingMovie = new QMovie(QStringLiteral(":/image/loading.gif"), QByteArray(), this);
    ui->loading_label->setMovie(m_loadingMovie);
    m_loadingMovie->start();
    ui->loading_label->hide();
    ui->contact_widget->setVisible(!Config::UseForCourt());
}

void AboutStackedWidget::InitConfig()
{
    ui->auto_update_checkbox->setChecked(Config::Instance()->GetAutoUpdateFlag() != 0);
}

void AboutStackedWidget::ConnectSignalToSlot()
{
    connect(ui->auto_update_checkbox, &QCheckBox::stateChanged, this, &AboutStackedWidget::AutoUpdateCheckStateChangedSlot);
    connect(ui->update_now_btn, &QPushButton::clicked, this, &AboutStackedWidget::UpdateNowSlot);
    connect(m_checker, &NewVersionChecker::checkError, this, &AboutStackedWidget::OnCheckError);
    connect(m_checker, &NewVersionChecker::checkSucceed, this, &AboutStackedWidget::OnCheckSucceed);
    connect(m_checkRun, &QFutureWatcher<int>::finished, this, &AboutStackedWidget::OnCheckRunFinished);
}

void AboutStackedWidget::LoadConfigInfo()
{
    // Showing the stored flag is no change of the user's.
    disconnect(ui->auto_update_checkbox, &QCheckBox::stateChanged, this, &AboutStackedWidget::AutoUpdateCheckStateChangedSlot);
    ui->auto_update_checkbox->setChecked(Config::Instance()->GetAutoUpdateFlag() != 0);
    connect(ui->auto_update_checkbox, &QCheckBox::stateChanged, this, &AboutStackedWidget::AutoUpdateCheckStateChangedSlot);
}

void AboutStackedWidget::ResetConfig()
{
    ui->auto_update_checkbox->setChecked(Config::Instance()->GetAutoUpdateFlag() != 0);
}

void AboutStackedWidget::AutoUpdateCheckStateChangedSlot(int state)
{
    Q_UNUSED(state);
    Config::Instance()->SetAutoupdateFlag(ui->auto_update_checkbox->isChecked() ? 1 : 0);
}

void AboutStackedWidget::SetNormalStatus()
{
    // A daemon message that comes during a check does not offer a second
    // check beside the running one.
    if (m_checking)
        return;
    ui->update_now_btn->setEnabled(true);
    ui->loading_label->hide();
}

void AboutStackedWidget::EndChecking()
{
    m_checking = false;
    SetNormalStatus();
}

bool AboutStackedWidget::TellInstallationRunning()
{
    const bool ours = m_updateWidget && m_updateWidget->IsBusy();
    // An installation another start began (this program's earlier run, or
    // the updater) is known by its lock.
    if (!ours && !PackageInstaller::UnderWay())
        return false;
    if (ours) {
        // The running installation's window, with its output, in front.
        m_updateWidget->show();
        m_updateWidget->raise();
        m_updateWidget->activateWindow();
    }
    MsgBoxUtils::NoticeMsgBox(UpdateWidget::InstallationUnderWayNotice(), kNoticeTitle, false);
    return true;
}

void AboutStackedWidget::UpdateNowSlot()
{
    if (m_checking)
        return;
    // A second installation would only be refused: say so before checking.
    if (TellInstallationRunning())
        return;
    m_checking = true;
    ui->update_now_btn->setEnabled(false);
    ui->loading_label->show();
    WriteLog(QStringLiteral("start version check"));
    // The outcome has been handed over; only the return is left to wait for.
    m_checkRun->waitForFinished();
    // The outcome signals cross to this thread queued, so the page's slots
    // run here as before.
    NewVersionChecker* checker = m_checker;
    m_checkRun->setFuture(QtConcurrent::run([checker] { return checker->CheckTheVersion(); }));
}

void AboutStackedWidget::OnCheckRunFinished()
{
    // A check that ended without an outcome leaves the page usable too.
    if (m_checking)
        EndChecking();
}

void AboutStackedWidget::OnCheckError(int errorCode)
{
    EndChecking();
    QString text;
    switch (errorCode) {
    case -1:
        text = QStringLiteral("请求超时");
        break;
    case -3:
        text = QStringLiteral("请求返回参数异常");
        break;
    case -4:
        text = QStringLiteral("异常错误");
        break;
    default:
        text = QStringLiteral("未知异常");
        break;
    }
    MsgBoxUtils::NoticeMsgBox(text, kNoticeTitle, false);
}

void AboutStackedWidget::OnCheckSucceed(int succeedCode)
{
    EndChecking();
    if (succeedCode == 2) {
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("已经是最新版本"), kNoticeTitle, false);
        return;
    }
    if (succeedCode != 1)
        return;
    // What is installed is the version the user was asked about, and only
    // while the page is still there to hand it on.
    const QString url = m_checker->GetDownloadUrl();
    const QString md5 = m_checker->GetPackageMd5();
    const QString text =
        QStringLiteral("检测到新版本%1\n是否更新?").arg(PlainServerText::Inline(m_checker->GetNewVersionStr()));
    QPointer<AboutStackedWidget> self(this);
    const bool confirmed = MsgBoxUtils::NoticeMsgBox(text, kNoticeTitle, true);
    if (confirmed && self)
        DownloadAndInstallNewPackage(url, md5);
}

void AboutStackedWidget::DownloadAndInstallNewPackage(QString url, QString md5)
{
    if (TellInstallationRunning())
        return;
    QString password;
    // Without sudo nothing can be installed: the window says so when its
    // installation cannot start, and no password is asked for in vain.
    const bool sudo = !PackageInstaller::SudoPath().isEmpty();
    if (sudo) {
        PasswordDialog dialog(nullptr, UpdateVariant::SettingsTool);
        QPointer<AboutStackedWidget> self(this);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        if (!accepted || !self)
            return;
        password = dialog.GetPassword();
    }
    UpdateWidget* window = UpdateWindow();
    if (window->IsBusy() || PackageInstaller::UnderWay()) {
        password.fill(QChar(0));
        TellInstallationRunning();
        return;
    }
    window->SetDownloadUrl(url);
    if (sudo)
        window->SetPassword(password);
    password.fill(QChar(0));
    window->SetPackageMd5(md5);
    window->StartUpdate();
    window->show();
}

void AboutStackedWidget::OnReceiveMessage(int receivedValue)
{
    switch (receivedValue) {
    case 5:
        return;
    case 0:
        SetNormalStatus();
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("输入法正在升级"), kNoticeTitle, false);
        return;
    case 2:
        SetNormalStatus();
        return;
    case 3:
        SetNormalStatus();
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("已是最新版本，无需更新"), kNoticeTitle, false);
        return;
    default:
        SetNormalStatus();
        emit checkfailed();
        return;
    }
}

void AboutStackedWidget::WriteLog(QString text)
{
    UpdateLog::Write(text);
}
