#include "aboutstackedwidget.h"

#include "config.h"
#include "msgboxutils.h"
#include "newversionchecker.h"
#include "plainservertext.h"
#include "passworddialog.h"
#include "quillon_adaptor.h"
#include "quillon_interface.h"
#include "strictbussignal.h"
#include "updatelog.h"
#include "updatewidget.h"
#include "utils.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <QtConcurrent>

// Resources of a static library are registered by hand, at global namespace.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

namespace {

const QString kNoticeTitle = QStringLiteral("系统提示");
const QString kInstallationRunning = QStringLiteral("正在安装更新，请等待本次安装结束");
const QString kLinkStyle = QStringLiteral("<style> a{text-decoration:none}</style>");

// Maker data shown in the contact rows.
const QString kPhone = QStringLiteral("客服电话：010-5555-0100");
const QString kPhone2 = QStringLiteral("技术支持：010-5555-0199");
const QString kMakerSite = QStringLiteral("https://www.corvane.example/");
const QString kProductSite = QStringLiteral("https://ime.corvane.example/");
const QString kRights = QStringLiteral("Copyright © 2026 Corvane. All rights reserved.");

void registerResourcesOnce()
{
    static const bool done = (initAboutResources(), true);
    Q_UNUSED(done);
}

QLabel* iconLabel(QWidget* parent, const char* name, const QString& image, bool scaled)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(16, 16);
    label->setScaledContents(scaled);
    label->setPixmap(QPixmap(image));
    return label;
}

QLabel* contentLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLabel* linkLabel(QWidget* parent, const char* name, const QString& url, const QString& text)
{
    auto* label = contentLabel(parent, name, kLinkStyle + QStringLiteral("<a href=\"%1\">%2</a>").arg(url, text));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    return label;
}

} // namespace

AboutStackedWidget::AboutStackedWidget(QWidget* parent)
    : QWidget(parent)
{
    registerResourcesOnce();
    BuildForm();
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

void AboutStackedWidget::BuildForm()
{
    setObjectName(QStringLiteral("AboutStackedWidget"));

    // The product's name and version sit on the picture, in white.
    m_logoWidget = new QWidget(this);
    m_logoWidget->setObjectName(QStringLiteral("logo_widget"));
    m_logoWidget->setAttribute(Qt::WA_StyledBackground, true);
    m_logoWidget->setFixedHeight(200);
    m_logoWidget->setStyleSheet(QStringLiteral(
        "#logo_widget{background-image:url(:/image/about_main_logo.png);background-repeat: no-repeat;"
        "background-position:center;}"));
    const QString onLogo = QStringLiteral("background:transparent;color:white;font-weight: 400;");
    m_nameLabel = new QLabel(QStringLiteral("Tessel拼音输入法"), m_logoWidget);
    m_nameLabel->setObjectName(QStringLiteral("name_label"));
    m_versionLabel = new QLabel(m_logoWidget);
    m_versionLabel->setObjectName(QStringLiteral("version_label"));
    m_loadingLabel = new QLabel(m_logoWidget);
    m_loadingLabel->setObjectName(QStringLiteral("loading_label"));
    m_loadingLabel->setScaledContents(true);
    m_loadingLabel->setFixedSize(24, 24);
    for (QLabel* label : {m_nameLabel, m_versionLabel, m_loadingLabel}) {
        label->setProperty("type", QStringLiteral("h2"));
        label->setStyleSheet(onLogo);
        label->setAlignment(Qt::AlignCenter);
    }
    m_loadingLabel->setProperty("type", QVariant());
    auto* logo = new QVBoxLayout(m_logoWidget);
    logo->setContentsMargins(0, 84, 0, 8);
    logo->setSpacing(4);
    logo->addWidget(m_nameLabel);
    logo->addWidget(m_versionLabel);
    logo->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    logo->addStretch();

    m_updateNowButton = new QPushButton(QStringLiteral("立即更新"), this);
    m_updateNowButton->setObjectName(QStringLiteral("update_now_btn"));
    m_updateNowButton->setMinimumSize(100, 28);
    m_updateNowButton->setProperty("type", QStringLiteral("radiusBtn"));
    m_updateNowButton->setFlat(true);
    m_updateNowButton->setFocusPolicy(Qt::NoFocus);
    m_autoUpdateCheckbox = new QCheckBox(QStringLiteral("自动更新"), this);
    m_autoUpdateCheckbox->setObjectName(QStringLiteral("auto_update_checkbox"));
    auto* update = new QHBoxLayout;
    update->addStretch();
    update->addWidget(m_updateNowButton);
    update->addSpacing(20);
    update->addWidget(m_autoUpdateCheckbox);
    update->addStretch();

    m_contactRows = new QWidget(this);
    m_contactRows->setObjectName(QStringLiteral("contact_widget"));
    auto* contacts = new QGridLayout(m_contactRows);
    contacts->setContentsMargins(40, 0, 40, 0);
    contacts->setHorizontalSpacing(8);
    contacts->setVerticalSpacing(10);
    contacts->addWidget(iconLabel(m_contactRows, "phone_logo_label", QStringLiteral(":/image/phone1.png"), false), 0, 0);
    contacts->addWidget(contentLabel(m_contactRows, "phone_content_label", kPhone), 0, 1);
    contacts->addWidget(iconLabel(m_contactRows, "web_address_logo", QStringLiteral(":/image/web_addr.png"), false), 0, 3);
    contacts->addWidget(linkLabel(m_contactRows, "web_address_content_label", kMakerSite, QStringLiteral("www.corvane.example")), 0, 4);
    contacts->addWidget(iconLabel(m_contactRows, "phone2_logo_label", QStringLiteral(":/image/phone2.png"), true), 1, 0);
    contacts->addWidget(contentLabel(m_contactRows, "phone2_content_label", kPhone2), 1, 1);
    contacts->addWidget(iconLabel(m_contactRows, "ime_address_logo", QStringLiteral(":/image/imeWeb.png"), true), 1, 3);
    contacts->addWidget(linkLabel(m_contactRows, "ime_address_content_label", kProductSite, QStringLiteral("ime.corvane.example")), 1, 4);
    contacts->setColumnStretch(2, 1);
    contacts->setColumnStretch(5, 1);
    const QString grey = QStringLiteral("color:rgb(90,90,90);");
    for (const char* name : {"phone_content_label", "web_address_content_label", "phone2_content_label"})
        m_contactRows->findChild<QLabel*>(QLatin1String(name))->setStyleSheet(grey);

    auto* rights = new QLabel(kRights, this);
    rights->setObjectName(QStringLiteral("rights_label"));
    rights->setAlignment(Qt::AlignCenter);
    rights->setStyleSheet(QStringLiteral("color:rgb(180,180,180);"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);
    layout->addWidget(m_logoWidget);
    layout->addSpacing(24);
    layout->addLayout(update);
    layout->addSpacing(28);
    layout->addWidget(m_contactRows);
    layout->addStretch();
    layout->addWidget(rights);
}

UpdateWidget* AboutStackedWidget::UpdateWindow()
{
    // Most visits of the page never install anything.
    if (!m_updateWidget)
        m_updateWidget = new UpdateWidget(nullptr, UpdateVariant::SettingsTool);
    return m_updateWidget;
}

QString AboutStackedWidget::VersionText(const QString& versionFilePath)
{
    QFile file(versionFilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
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
    new ComCorvaneQuillonInterface(QString(), QString(), QDBusConnection::sessionBus(), this);
    StrictBusSignal::Listen(QDBusConnection::sessionBus(), QStringLiteral("com.corvane.quillon"),
                            QStringLiteral("msgFromDaemonToSettings"), QStringLiteral("i"), this,
                            [this](const QVariantList& args) { OnReceiveMessage(args.at(0).toInt()); });
}

void AboutStackedWidget::InitWidget()
{
    m_versionLabel->setText(VersionText(Utils::GetQuillONInstallDirPath() + QStringLiteral("version.txt")));
    m_loadingMovie = new QMovie(QStringLiteral(":/image/loading.gif"), QByteArray(), this);
    m_loadingLabel->setMovie(m_loadingMovie);
    m_loadingMovie->start();
    m_loadingLabel->hide();
    m_contactRows->setVisible(!Config::UseForCourt());
}

void AboutStackedWidget::InitConfig()
{
    m_autoUpdateCheckbox->setChecked(Config::Instance()->GetAutoUpdateFlag() != 0);
}

void AboutStackedWidget::ConnectSignalToSlot()
{
    connect(m_autoUpdateCheckbox, &QCheckBox::stateChanged, this, &AboutStackedWidget::AutoUpdateCheckStateChangedSlot);
    connect(m_updateNowButton, &QPushButton::clicked, this, &AboutStackedWidget::UpdateNowSlot);
    connect(m_checker, &NewVersionChecker::checkError, this, &AboutStackedWidget::OnCheckError);
    connect(m_checker, &NewVersionChecker::checkSucceed, this, &AboutStackedWidget::OnCheckSucceed);
    connect(m_checkRun, &QFutureWatcher<int>::finished, this, &AboutStackedWidget::OnCheckRunFinished);
}

void AboutStackedWidget::LoadConfigInfo()
{
    // Showing the stored flag is no change of the user's.
    disconnect(m_autoUpdateCheckbox, &QCheckBox::stateChanged, this, &AboutStackedWidget::AutoUpdateCheckStateChangedSlot);
    m_autoUpdateCheckbox->setChecked(Config::Instance()->GetAutoUpdateFlag() != 0);
    connect(m_autoUpdateCheckbox, &QCheckBox::stateChanged, this, &AboutStackedWidget::AutoUpdateCheckStateChangedSlot);
}

void AboutStackedWidget::ResetConfig()
{
    m_autoUpdateCheckbox->setChecked(Config::Instance()->GetAutoUpdateFlag() != 0);
}

void AboutStackedWidget::AutoUpdateCheckStateChangedSlot(int state)
{
    Q_UNUSED(state);
    Config::Instance()->SetAutoupdateFlag(m_autoUpdateCheckbox->isChecked() ? 1 : 0);
}

void AboutStackedWidget::SetNormalStatus()
{
    // A daemon message that comes during a check does not offer a second
    // check beside the running one.
    if (m_checking)
        return;
    m_updateNowButton->setEnabled(true);
    m_loadingLabel->hide();
}

void AboutStackedWidget::EndChecking()
{
    m_checking = false;
    SetNormalStatus();
}

bool AboutStackedWidget::TellInstallationRunning()
{
    if (!m_updateWidget || !m_updateWidget->IsBusy())
        return false;
    // The running installation's window, with its output, in front.
    m_updateWidget->show();
    m_updateWidget->raise();
    m_updateWidget->activateWindow();
    MsgBoxUtils::NoticeMsgBox(kInstallationRunning, kNoticeTitle, false);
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
    m_updateNowButton->setEnabled(false);
    m_loadingLabel->show();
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
    {
        PasswordDialog dialog(nullptr, UpdateVariant::SettingsTool);
        QPointer<AboutStackedWidget> self(this);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        if (!accepted || !self)
            return;
        password = dialog.GetPassword();
    }
    UpdateWidget* window = UpdateWindow();
    if (window->IsBusy()) {
        password.fill(QChar(0));
        TellInstallationRunning();
        return;
    }
    window->SetDownloadUrl(url);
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
