#include "updatewidget.h"

#include "config.h"
#include "packagecache.h"
#include "packagedownloader.h"
#include "packageinstaller.h"
#include "passworddialog.h"
#include "settingsreader.h"
#include "updatelog.h"
#include "updatewidgetform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QUrl>

namespace {

const QString kDownloading = QStringLiteral("下载中···");
const QString kInstalling = QStringLiteral("正在安装...");
const QString kDownloadFailed = QStringLiteral("安装包下载异常");

QString settingOrZero(const QSettings& settings, const char* key)
{
    const QVariant value = settings.value(QLatin1String(key));
    return value.isValid() ? value.toString() : QStringLiteral("0");
}

} // namespace

UpdateWidget::UpdateWidget(QWidget* parent, UpdateVariant variant)
    : QWidget(parent)
    , m_variant(variant)
    , ui(new Ui_updateWidget)
{
    ui->setupUi(this);
    // The updater's window starts a little taller inside its main window.
    if (m_variant == UpdateVariant::Updater)
        resize(600, 398);
    m_downloader = new PackageDownloader(this);
    m_installer = new PackageInstaller(this);
    m_installer->SetPasswordProvider([this](bool retry, QString& password) {
        return ProvidePassword(retry, password);
    });
    connect(m_downloader, &PackageDownloader::progress, this, &UpdateWidget::LoadProgress);
    connect(m_downloader, &PackageDownloader::finished, this, &UpdateWidget::OnDownLoadFinished);
    connect(m_installer, &PackageInstaller::output, this, &UpdateWidget::AppendOutput);
    connect(m_installer, &PackageInstaller::finished, this, &UpdateWidget::OnInstallFinished);
    connect(m_installer, &PackageInstaller::earlierEnded, this,
            [this](PackageInstaller::Outcome outcome) { Log(EndLine(outcome)); });
    connect(ui->ok_button, &QPushButton::clicked, this, &UpdateWidget::OnConfirmButtonClicked);

    if (m_variant == UpdateVariant::SettingsTool) {
        setWindowTitle(QStringLiteral("安装包下载"));
        setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect desktop = screen->geometry();
            move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
        }
        SettingsReader package(Config::GetUpdaterIniPath());
        m_osType = package->value(QStringLiteral("package_info/os_type")).toString();
        return;
    }

    QString version;
    GetNewVersionAndPathAndOs(version, m_downloadUrl, m_osType, m_addrType);
    m_expectedMd5 = PackageCache::ExpectedMd5FromNewVersionInfo();
    const QString path = GetPackageSavePath();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        SlotInstallWhenPackageIsDownloaded();
    } else if (parent && parent->metaObject()->indexOfSignal("SignalDownloadPacakge()") >= 0) {
        connect(parent, SIGNAL(SignalDownloadPacakge()), this, SLOT(DownloadPacakge()));
    }
}

UpdateWidget::~UpdateWidget() = default;

void UpdateWidget::Log(const QString& text)
{
    LogFor(m_variant, text);
}

void UpdateWidget::LogFor(UpdateVariant variant, const QString& text)
{
    if (variant == UpdateVariant::SettingsTool)
        UpdateLog::Write(text);
    else
        qDebug().noquote() << text;
}

QString UpdateWidget::NoPlaceNotice(const QString& why)
{
    return QStringLiteral("没有可用的临时文件夹, 安装失败！\n") + why;
}

QString UpdateWidget::SudoMissingNotice()
{
    return QStringLiteral("系统中没有sudo命令, 安装失败！\n安装需要通过sudo获得管理员权限，请先安装sudo。");
}

QString UpdateWidget::NotStartedNotice(const QString& why)
{
    return QStringLiteral("无法开始安装, 安装失败！\n") + why;
}

QString UpdateWidget::InstallationUnderWayNotice()
{
    return QStringLiteral("正在安装更新，请等待本次安装结束");
}

QString UpdateWidget::EndLine(PackageInstaller::Outcome outcome)
{
    switch (outcome) {
    case PackageInstaller::Outcome::Succeeded:
        return QStringLiteral("install package succeed");
    case PackageInstaller::Outcome::Failed:
        return QStringLiteral("install package failed");
    case PackageInstaller::Outcome::Unknown:
        break;
    }
    // Neither sudo's status (a signal ended sudo, or its supervisor was ended
    // before it noted the status) nor what dpkg said tells the outcome.
    return QStringLiteral("install package outcome unknown: its end was not seen");
}

void UpdateWidget::LogEndOfEarlierInstallation(UpdateVariant variant)
{
    for (const PackageInstaller::Outcome outcome : PackageInstaller::ClaimEndedInstallations())
        LogFor(variant, EndLine(outcome));
}

void UpdateWidget::SetDownloadUrl(const QString& url)
{
    m_downloadUrl = url;
}

void UpdateWidget::SetPassword(const QString& password)
{
    m_password = password;
    m_passwordSet = true;
}

void UpdateWidget::SetPackageMd5(const QString& md5)
{
    m_expectedMd5 = md5;
}

void UpdateWidget::GetNewVersionAndPathAndOs(QString& version, QString& path, QString& os, QString& addrType)
{
    version = path = os = addrType = QString();
    const QString file = Config::GetSaveNewVersionInfoPath();
    if (!QFileInfo(file).isFile())
        return;
    SettingsReader info(file);
    info->beginGroup(QStringLiteral("new_version_info"));
    version = settingOrZero(info.settings(), "version");
    path = QUrl::fromPercentEncoding(settingOrZero(info.settings(), "path").toUtf8());
    os = settingOrZero(info.settings(), "os_type");
    addrType = settingOrZero(info.settings(), "addr_type");
}

QString UpdateWidget::GetPackageSavePath()
{
    if (m_variant == UpdateVariant::Updater)
        return PackageCache::PathFor(PackageCache::NameFromAddress(m_downloadUrl, m_addrType));
    PackageCache::EnsureDir();
    return PackageCache::PathFor(PackageCache::NameFromAddress(m_downloadUrl));
}

void UpdateWidget::RemovePackagePathContent()
{
    for (const QString& name : PackageCache::RemoveFiles())
        Log(QStringLiteral("remove file:%1").arg(name));
}

void UpdateWidget::ResetDisplay()
{
    ui->textEdit->clear();
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    ui->progressBar->setFormat(QStringLiteral("%p%"));
    ui->label->setText(QStringLiteral("TextLabel"));
    ui->ok_button->setText(QStringLiteral("确定"));
}

bool UpdateWidget::IsBusy() const
{
    return m_downloader->IsRunning() || m_installer->IsRunning();
}

void UpdateWidget::HideOnLeaving()
{
    m_installer->SetUnattended();
    if (m_question)
        m_question->hide();
    hide();
}

void UpdateWidget::EndInstallationOnLeaving()
{
    HideOnLeaving();
    if (!m_installer->IsRunning())
        return;
    Log(QStringLiteral("install package still running at exit, waiting for its end"));
    if (!m_installer->AwaitEnd())
        Log(QStringLiteral("install package still running after %1 minutes at exit, left running: "
                           "the next start logs its end")
                .arg(PackageInstaller::kEndBoundMs / 60000));
}

bool UpdateWidget::StartUpdate()
{
    // The running installation keeps its output and its package; the next
    // one can start once it has ended.
    if (IsBusy()) {
        Log(QStringLiteral("update not started: an installation is still running"));
        return false;
    }
    // Every installation begins afresh, also in a window that is reused.
    ResetDisplay();
    const QString path = GetPackageSavePath();
    if (path.isEmpty()) {
        Log(QStringLiteral("create package file failed: the download address names no file"));
        ShowDownloadFailed();
        return true;
    }
    if (QFileInfo::exists(path)) {
        Log(QStringLiteral("local exist the package"));
        QString local;
        if (PackageCache::Matches(path, m_expectedMd5, &local)) {
            Log(QStringLiteral("local md5 is same with server call install process"));
            // The package is there already: the window shows the
            // installation as it does after a download.
            ShowInstalling();
            DoInstall();
            return true;
        }
        Log(QStringLiteral("local md5 is different from server,local:%1,server:%2").arg(local, m_expectedMd5));
        RemovePackagePathContent();
    }
    DownloadPacakge();
    return true;
}

void UpdateWidget::DownloadPacakge()
{
    QString address = m_downloadUrl;
    if (m_variant == UpdateVariant::SettingsTool) {
        // An address without a query gets one, rather than a changed path.
        address += address.contains(QLatin1Char('?')) ? QStringLiteral("&optype=2") : QStringLiteral("?optype=2");
        Log(QStringLiteral("Download package from server"));
    }
    const QString path = GetPackageSavePath();
    if (!path.isEmpty())
        PackageCache::EnsureDir();
    if (!m_downloader->Start(QUrl(address, QUrl::TolerantMode), path)) {
        Log(QStringLiteral("download not started: %1").arg(m_downloader->ErrorString()));
        ShowDownloadFailed();
    }
}

void UpdateWidget::LoadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    ui->progressBar->setMaximum(int(qBound<qint64>(0, bytesTotal, INT_MAX)));
    ui->progressBar->setValue(int(qBound<qint64>(0, bytesReceived, INT_MAX)));
    if (bytesReceived < bytesTotal) {
        ui->label->setText(kDownloading);
        return;
    }
    ShowInstalling();
}

void UpdateWidget::ShowInstalling()
{
    ui->progressBar->setRange(0, 0);
    ui->label->setText(kInstalling);
    ui->ok_button->setEnabled(true);
}

void UpdateWidget::OnDownLoadFinished(QNetworkReply* reply)
{
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = code.isValid() ? code.toInt() : 0;
    // The updater notes every HTTP answer; the settings tool only the ones
    // that stored nothing (below).
    if (m_variant == UpdateVariant::Updater && status != 0)
        qDebug() << "status code: " << status;
    switch (m_downloader->LastResult()) {
    case PackageDownloader::Stored:
        break;
    case PackageDownloader::WriteFailed:
        LogWriteFailed();
        ShowDownloadFailed();
        return;
    case PackageDownloader::HttpError: {
        // An error answer is judged by its body like any other, but never
        // kept as the package: not even a body with the expected MD5 is
        // installed from an answer the server itself marked as failed.
        const QString local = m_downloader->BodyMd5();
        if (m_expectedMd5.isEmpty() || local != m_expectedMd5)
            Log(QStringLiteral("download package md5 check failed local:%1 server:%2").arg(local, m_expectedMd5));
        else
            Log(QStringLiteral("download finished statusCode is not valid:%1").arg(status));
        ShowDownloadFailed();
        return;
    }
    default:
        Log(QStringLiteral("download finished statusCode is not valid:%1").arg(status));
        ShowDownloadFailed();
        return;
    }
    // The download took the place of what was there only once it was whole.
    if (m_variant == UpdateVariant::SettingsTool && m_downloader->ReplacedFile())
        Log(QStringLiteral("local exist package file remove"));
    QString local;
    if (!PackageCache::Matches(GetPackageSavePath(), m_expectedMd5, &local)) {
        ui->textEdit->setPlainText(kDownloadFailed);
        Log(QStringLiteral("download package md5 check failed local:%1 server:%2").arg(local, m_expectedMd5));
        InstallDone(false);
        return;
    }
    Log(QStringLiteral("download package md5 check succeed"));
    DoInstall();
}

void UpdateWidget::LogWriteFailed()
{
    if (m_variant == UpdateVariant::SettingsTool) {
        Log(QStringLiteral("create package file failed"));
        return;
    }
    // The updater names the package as its address does.
    const QString name = m_downloadUrl.mid(m_downloadUrl.lastIndexOf(QLatin1Char('=')) + 1);
    Log(QStringLiteral("fileName: %1 errorInfo: %2").arg(name, m_downloader->ErrorString()));
}

void UpdateWidget::ShowDownloadFailed()
{
    ui->textEdit->setPlainText(kDownloadFailed);
    InstallDone(false);
}

void UpdateWidget::SlotInstallWhenPackageIsDownloaded()
{
    ui->progressBar->setValue(ui->progressBar->maximum());
    ui->label->setText(kInstalling);
    DoInstall();
}

void UpdateWidget::DoInstall()
{
    const QString path = GetPackageSavePath();
    // An installation that ended while nobody followed it is told from
    // within, before this one begins (earlierEnded).
    if (!m_installer->Start(path, m_expectedMd5, m_osType)) {
        Log(QStringLiteral("install not started: %1").arg(m_installer->ErrorString()));
        if (m_installer->StartFoundOneUnderWay()) {
            ShowAnotherInstallation();
            return;
        }
        ui->textEdit->setPlainText(NotStartedText());
        InstallDone(false);
        return;
    }
    Log(QStringLiteral("install package start:%1").arg(path));
    emit installStarted();
}

QString UpdateWidget::NotStartedText() const
{
    // A package that is fine but cannot be installed is no download that
    // failed: the user reads what stands in the way.
    switch (m_installer->StartFailed()) {
    case PackageInstaller::StartFailure::SudoMissing:
        return SudoMissingNotice();
    case PackageInstaller::StartFailure::NoPlace:
        return NoPlaceNotice(m_installer->FailureReason());
    case PackageInstaller::StartFailure::Other:
        return NotStartedNotice(m_installer->FailureReason());
    case PackageInstaller::StartFailure::None:
    case PackageInstaller::StartFailure::PackageRefused:
        break;
    }
    return kDownloadFailed;
}

bool UpdateWidget::ProvidePassword(bool retry, QString& password)
{
    if (!retry && m_passwordSet) {
        password = m_password;
        m_password.fill(QChar(0));
        m_password.clear();
        m_passwordSet = false;
        return true;
    }
    // Nobody is there to answer while the program leaves.
    if (m_installer->IsUnattended())
        return false;
    PasswordDialog dialog(nullptr, m_variant);
    dialog.SetRetry(retry);
    m_question = &dialog;
    // The window may go while the question is open (the settings tool
    // ending); its installer and sudo go with it.
    QPointer<UpdateWidget> self(this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!self)
        return false;
    if (!accepted) {
        // The window that holds this one: in the updater its main window,
        // which ends the program.
        if (QWidget* holder = window())
            holder->close();
        return false;
    }
    password = dialog.GetPassword();
    return true;
}

void UpdateWidget::OnReadOutPut()
{
    m_installer->ReadStandardOutput();
}

void UpdateWidget::AppendOutput(const QString& text)
{
    QTextCursor cursor = ui->textEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    ui->textEdit->setTextCursor(cursor);
}

void UpdateWidget::OnReadError()
{
    m_installer->ReadStandardError();
}

void UpdateWidget::OnInstallFinished(PackageInstaller::Outcome outcome)
{
    // Logged once, by whoever saw the end first.
    if (m_installer->EndClaimed())
        Log(EndLine(outcome));
    // The installer's output may end in anything, even in the lines dpkg
    // prints before a failing script; the log's last words tell the outcome.
    switch (outcome) {
    case PackageInstaller::Outcome::Succeeded:
        InstallDone(true);
        return;
    case PackageInstaller::Outcome::Failed:
        ui->textEdit->append(QStringLiteral("<font size=\"12\">Tessel输入法安装失败!</font>"));
        InstallDone(false);
        return;
    case PackageInstaller::Outcome::Unknown:
        ShowOutcomeUnknown();
        return;
    }
}

void UpdateWidget::ShowOutcomeUnknown()
{
    // It may well have succeeded: no failure is claimed, only what is known.
    ui->textEdit->append(QStringLiteral("<font size=\"12\">%1</font>").arg(OutcomeUnknownNotice()));
    ui->label->setText(QStringLiteral("安装结果未知"));
    ShowEnded();
}

void UpdateWidget::ShowAnotherInstallation()
{
    // Nothing of this window's ran: no outcome, no failure; the bar stays
    // empty and the window can be closed.
    ForgetPassword();
    ui->textEdit->setPlainText(InstallationUnderWayNotice());
    ui->label->setText(InstallationUnderWayNotice());
    ui->progressBar->setFormat(QString());
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    ui->ok_button->setText(QStringLiteral("确定"));
    ui->ok_button->setEnabled(true);
}

QString UpdateWidget::OutcomeUnknownNotice()
{
    return QStringLiteral("安装已结束，但未能得知结果：请重启电脑后查看输入法版本");
}

void UpdateWidget::InstallDone(bool ok)
{
    if (ok) {
        ui->textEdit->append(QStringLiteral("<font size=\"12\">Tessel输入法升级完成!</font>"));
        ui->textEdit->append(QStringLiteral("<font size=\"12\">重启电脑使输入法生效!</font>"));
        ui->ok_button->setText(QStringLiteral("关闭"));
        ui->label->setText(QStringLiteral("安装成功"));
    } else {
        ui->label->setText(QStringLiteral("安装错误"));
    }
    ShowEnded();
}

void UpdateWidget::ForgetPassword()
{
    m_password.fill(QChar(0));
    m_password.clear();
    m_passwordSet = false;
}

void UpdateWidget::ShowEnded()
{
    ForgetPassword();
    ui->progressBar->setFormat(QString());
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(100);
    ui->ok_button->setEnabled(true);
}

void UpdateWidget::OnConfirmButtonClicked()
{
    if (m_variant == UpdateVariant::Updater) {
        QCoreApplication::exit(0);
        return;
    }
    close();
}
