#include "updatewidget.h"

#include "config.h"
#include "packagecache.h"
#include "packagedownloader.h"
#include "packageinstaller.h"
#include "passworddialog.h"
#include "updatelog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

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
{
    BuildForm();
    m_downloader = new PackageDownloader(this);
    m_installer = new PackageInstaller(this);
    m_installer->SetPasswordProvider([this](bool retry, QString& password) {
        return ProvidePassword(retry, password);
    });
    connect(m_downloader, &PackageDownloader::progress, this, &UpdateWidget::LoadProgress);
    connect(m_downloader, &PackageDownloader::finished, this, &UpdateWidget::OnDownLoadFinished);
    connect(m_installer, &PackageInstaller::output, this, &UpdateWidget::OnReadOutPut);
    connect(m_installer, &PackageInstaller::finished, this, &UpdateWidget::InstallDone);
    connect(m_okButton, &QPushButton::clicked, this, &UpdateWidget::OnConfirmButtonClicked);

    if (m_variant == UpdateVariant::SettingsTool) {
        setWindowTitle(QStringLiteral("安装包下载"));
        setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect desktop = screen->geometry();
            move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
        }
        QSettings package(Config::GetUpdaterIniPath(), QSettings::IniFormat);
        m_osType = package.value(QStringLiteral("package_info/os_type")).toString();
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

void UpdateWidget::BuildForm()
{
    setObjectName(QStringLiteral("updateWidget"));
    resize(600, m_variant == UpdateVariant::SettingsTool ? 383 : 398);
    setMaximumSize(600, 429);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setValue(0);
    m_label = new QLabel(QStringLiteral("TextLabel"), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setMinimumWidth(110);
    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setReadOnly(true);
    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    m_okButton->setObjectName(QStringLiteral("ok_button"));
    m_okButton->setMinimumSize(100, 31);
    m_okButton->setProperty("type", QStringLiteral("normal"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_progressBar, 1);
    top->addWidget(m_label);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_textEdit, 1);
    layout->addLayout(bottom);
}

void UpdateWidget::Log(const QString& text)
{
    if (m_variant == UpdateVariant::SettingsTool)
        UpdateLog::Write(text);
    else
        qDebug().noquote() << text;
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
    QSettings info(file, QSettings::IniFormat);
    info.beginGroup(QStringLiteral("new_version_info"));
    version = settingOrZero(info, "version");
    path = QUrl::fromPercentEncoding(settingOrZero(info, "path").toUtf8());
    os = settingOrZero(info, "os_type");
    addrType = settingOrZero(info, "addr_type");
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
    m_textEdit->clear();
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setFormat(QStringLiteral("%p%"));
    m_label->setText(QStringLiteral("TextLabel"));
    m_okButton->setText(QStringLiteral("确定"));
}

bool UpdateWidget::IsBusy() const
{
    return m_downloader->IsRunning() || m_installer->IsRunning();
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
        ShowDownloadFailed();
        return true;
    }
    if (QFileInfo::exists(path)) {
        Log(QStringLiteral("local exist the package"));
        QString local;
        if (PackageCache::Matches(path, m_expectedMd5, &local)) {
            Log(QStringLiteral("local md5 is same with server call install process"));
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
    m_progressBar->setMaximum(int(qBound<qint64>(0, bytesTotal, INT_MAX)));
    m_progressBar->setValue(int(qBound<qint64>(0, bytesReceived, INT_MAX)));
    if (bytesReceived < bytesTotal) {
        m_label->setText(kDownloading);
        return;
    }
    m_progressBar->setRange(0, 0);
    m_label->setText(kInstalling);
    m_okButton->setEnabled(true);
}

void UpdateWidget::OnDownLoadFinished(int result)
{
    const int status = m_downloader->HttpStatus();
    // The updater notes every HTTP answer; the settings tool only the ones
    // that stored nothing (below).
    if (m_variant == UpdateVariant::Updater && status != 0)
        qDebug() << "status code: " << status;
    switch (result) {
    case PackageDownloader::Stored:
        break;
    case PackageDownloader::WriteFailed:
        LogWriteFailed();
        ShowDownloadFailed();
        return;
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
        m_textEdit->setPlainText(kDownloadFailed);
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
    m_textEdit->setPlainText(kDownloadFailed);
    InstallDone(false);
}

void UpdateWidget::SlotInstallWhenPackageIsDownloaded()
{
    m_progressBar->setValue(m_progressBar->maximum());
    m_label->setText(kInstalling);
    DoInstall();
}

void UpdateWidget::DoInstall()
{
    if (!m_installer->Start(GetPackageSavePath(), m_expectedMd5, m_osType)) {
        Log(QStringLiteral("install not started: %1").arg(m_installer->ErrorString()));
        m_textEdit->setPlainText(kDownloadFailed);
        InstallDone(false);
        return;
    }
    emit installStarted();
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
    PasswordDialog dialog(nullptr, m_variant);
    dialog.SetRetry(retry);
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

void UpdateWidget::OnReadOutPut(const QString& text)
{
    QTextCursor cursor = m_textEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    m_textEdit->setTextCursor(cursor);
}

void UpdateWidget::OnReadError()
{
    m_installer->ReadStandardError();
}

void UpdateWidget::InstallDone(bool ok)
{
    m_password.fill(QChar(0));
    m_password.clear();
    m_passwordSet = false;
    if (ok) {
        m_textEdit->append(QStringLiteral("<font size=\"12\">Tessel输入法升级完成!</font>"));
        m_textEdit->append(QStringLiteral("<font size=\"12\">重启电脑使输入法生效!</font>"));
        m_okButton->setText(QStringLiteral("关闭"));
        m_label->setText(QStringLiteral("安装成功"));
    } else {
        m_label->setText(QStringLiteral("安装错误"));
    }
    m_progressBar->setFormat(QString());
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(100);
    m_okButton->setEnabled(true);
}

void UpdateWidget::OnConfirmButtonClicked()
{
    if (m_variant == UpdateVariant::Updater) {
        QCoreApplication::exit(0);
        return;
    }
    close();
}
