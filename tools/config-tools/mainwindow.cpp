#include "mainwindow.h"

#include "aboutstackedwidget.h"
#include "accountstackedwidget.h"
#include "advancedconfigstackedwidget.h"
#include "basicconfigstackedwidget.h"
#include "buildtimepolish.h"
#include "checkfailedstackedwidget.h"
#include "config.h"
#include "configstackedwidget.h"
#include "modestackedwidget.h"
#include "configbus.h"
#include "corereasontext.h"
#include "enrollstackedwidget.h"
#include "feedbackstackedwidget.h"
#include "generalstyledefiner.h"
#include "inisetting.h"
#include "mainwindowform.h"
#include "msgboxutils.h"
#include "networkhandler.h"
#include "quillon_adaptor.h"
#include "quillon_interface.h"
#include "registerstackedwidget.h"
#include "resetpasswdstackedwidget.h"
#include "savefailurenotice.h"
#include "sessionconnection.h"
#include "settingsfile.h"
#include "skinstackedwidget.h"
#include "strictbussignal.h"
#include "stylesheetablewidget.h"
#include "updatewidget.h"
#include "userwordlibsync.h"
#include "utils.h"
#include "wordlibmainwidget.h"
#include "wubistackedwidght.h"

#include <QCloseEvent>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QtConcurrent>

// Resources of a static library are registered by hand, at global namespace.
static void initConfigToolsResources()
{
    Q_INIT_RESOURCE(configtools);
}

namespace {

const char kQuillonInterface[] = "com.corvane.quillon";
const char kNoticeTitle[] = "系统提示";
const char kKeyConflictNotice[] = "“中英文切换键”和“二三候选键”定义冲突，\n请重新设置！";
const char kInvalidDomainNotice[] = "域名非法，请重新设置！";
// The candidate count also stands in fcitx's own configuration.
const char kCandidateCountKey[] = "candidatecount";
const char kCandidateCountChange[] = "candidates_per_line";
const char kFcitxCandidateCount[] = "Output/CandidateWordNumber";
// Values of "key_change_mode" and "key_candidate_2nd_3rd" that use one modifier.
constexpr int kSwitchByShift = 0;
constexpr int kSwitchByCtrl = 1;
constexpr int kCandidatesByCtrl = 1;
constexpr int kCandidatesByShift = 2;
const QSize kIconSize(16, 16);

void registerResourcesOnce()
{
    static const bool done = (GeneralStyleDefiner::InitResources(), initConfigToolsResources(), true);
    Q_UNUSED(done);
}

// What the engine is told after a synchronisation of the user's library.
void SendReload()
{
    ConfigBus* bus = ConfigBus::instance();
    bus->valueChanged(QStringLiteral("userWordlibCanSave"), 0);
    bus->valueChanged(QStringLiteral("loadWordlib"), QString());
    bus->valueChanged(QStringLiteral("userWordlibCanSave"), 1);
}

QPixmap redDot()
{
    QPixmap pixmap(5, 5);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setPen(Qt::transparent);
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter.drawEllipse(pixmap.rect());
    return pixmap;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : CustomizeMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    registerResourcesOnce();
    ui->setupUi(this);
    SetUpTitleBar();
    MoveToScreenCentre();
    SetUpButtons();
    StartVersionCheck();
    ConnectSideButtons();
    ui->config_option_button->setChecked(true);
    OnBasicOptionBtnClicked();
    RegisterSlots();

    ui->miniBtn->hide();
    setContentsMargins(1, 1, 1, 1);
    setStyleSheet(QStringLiteral("MainWindow {border:1px solid #cccccc;}"));
    // An installation whose program was gone before it ended (killed, its
    // display lost) has its end in the update log from this start on.
    UpdateWidget::LogEndOfEarlierInstallation(UpdateVariant::SettingsTool);
}

MainWindow::~MainWindow()
{
    // The pages go first, in a fixed order, while the window still stands.
    delete m_aboutPage;
    delete m_accountPage;
    delete m_wordlibPage;
    delete m_checkFailedPage;
    delete m_registerPage;
    delete m_loginPage;
    delete m_resetPasswdPage;
    delete m_feedbackPage;
    delete m_wubiPage;
    delete m_skinPage;
    delete m_advancedPage;
    delete m_basicPage;
}

// ---------------------------------------------------------------- construction

void MainWindow::SetUpTitleBar()
{
    ui->close_push_button->setFlat(true);
    ui->close_push_button->setStyleSheet(QStringLiteral(
        " QPushButton {  image : url(:/image/close.svg);  border : 0px solid; width: 20px; height:18px; } "
        " QPushButton:hover {  image : url(:/image/close_hover.svg);  } "
        " QPushButton:pressed {  image : url(:/image/close.svg);  border : 0px solid; } "));
    ui->close_push_button->setFocusPolicy(Qt::NoFocus);
    ui->close_push_button->setToolTip(QStringLiteral("关闭"));
    connect(ui->close_push_button, &QPushButton::clicked, this, &MainWindow::OnCloseButtonClicked);

    const QPixmap logo(QStringLiteral(":/image/logo.png"));
    if (!logo.isNull())
        ui->label_logo->setPixmap(logo.scaledToWidth(25, Qt::SmoothTransformation));
    for (const SideButton& side : SideButtons()) {
        side.button->setIcon(QIcon(QString::fromLatin1(side.icon)));
        side.button->setIconSize(kIconSize);
    }
    connect(ui->confirm_button, &QPushButton::clicked, this, &MainWindow::OnConfirmBtnSlot);
    connect(ui->cancel_button, &QPushButton::clicked, this, &MainWindow::OnCancelBtnSlot);
    connect(ui->apply_button, &QPushButton::clicked, this, &MainWindow::OnApplyBtnSlot);
    connect(ui->resetconfigbtn, &QPushButton::clicked, this, &MainWindow::SlotResetTheWindowConfig);
    setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));
}

void MainWindow::MoveToScreenCentre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->geometry();
    move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
}

void MainWindow::SetUpButtons()
{
    ui->stackedWidget->setStyleSheet(QStringLiteral("#stackedWidget{background-color:#ffffff;}"));
    ui->resetconfigbtn->setProperty("type", QStringLiteral("puretextbtn"));
    ui->label_title->setProperty("type", QStringLiteral("h2"));
    for (const SideButton& side : SideButtons()) {
        QPushButton* button = side.button;
        button->setFlat(true);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("type", QStringLiteral("sidebtn"));
    }
    for (QPushButton* button : {ui->confirm_button, ui->cancel_button, ui->apply_button})
        button->setProperty("type", QStringLiteral("normalBtn"));
    ui->miniBtn->setProperty("type", QStringLiteral("minbtn"));
}

void MainWindow::StartVersionCheck()
{
    m_versionWatcher = new QFutureWatcher<int>(this);
    m_wordlibWatcher = new QFutureWatcher<int>(this);
    connect(m_versionWatcher, &QFutureWatcher<int>::finished, this, &MainWindow::OnVesionCheckFinished);
    connect(m_wordlibWatcher, &QFutureWatcher<int>::finished, this, &MainWindow::OnWordlibUpdateFinished);
    m_versionWatcher->setFuture(QtConcurrent::run(&MainWindow::CheckNewVersion));
}

void MainWindow::ConnectSideButtons()
{
    connect(ui->config_option_button, &QPushButton::clicked, this, &MainWindow::OnBasicOptionBtnClicked);
    connect(ui->advanced_option_button, &QPushButton::clicked, this, &MainWindow::OnAdvancedOptionBtnClicked);
    connect(ui->skin_option_button, &QPushButton::clicked, this, &MainWindow::OnSkinOptionBtnClicked);
    connect(ui->wubi_option_button, &QPushButton::clicked, this, &MainWindow::OnWubiButtonClicked);
    connect(ui->wordlib_option_button, &QPushButton::clicked, this, &MainWindow::OnWordlibButtonClicked);
    connect(ui->account_option_button, &QPushButton::clicked, this, &MainWindow::OnAccountButtonClicked);
    connect(ui->about_option_button, &QPushButton::clicked, this, &MainWindow::OnAboutButtonClicked);
    connect(ui->feedback_option_button, &QPushButton::clicked, this, &MainWindow::OnFeedBackButtonClicked);
    connect(ui->miniBtn, &QPushButton::clicked, this, &MainWindow::SlotMinimizeWindow);
}

void MainWindow::RegisterSlots()
{
    // The tool listens only: the adaptor exports nothing, as nothing is
    // registered on the bus.
    new QuillonAdaptor(this);
    // Both on the connection in use, and on the one that comes back after
    // a restart of the bus.
    SessionConnection::Follow(this, [this](const QDBusConnection& bus) {
        return new ComCorvaneQuillonInterface(QString(), QString(), bus, this);
    });
    StrictBusSignal::ListenOnSession(QLatin1String(kQuillonInterface), QStringLiteral("to_show"), QString(), this,
                                     [this](const QVariantList&) { ToShow(); });
}

QList<MainWindow::SideButton> MainWindow::SideButtons() const
{
    return {
        {ui->config_option_button, ":/image/config.svg", ":/image/config_pressed.svg"},
        {ui->advanced_option_button, ":/image/advanced.svg", ":/image/advanced_pressed.svg"},
        {ui->skin_option_button, ":/image/skin_config.svg", ":/image/skin_config_hover.svg"},
        {ui->wubi_option_button, ":/image/wubi.png", ":/image/wubi_pressed.png"},
        {ui->wordlib_option_button, ":/image/wordlib.svg", ":/image/wordlib_pressed.svg"},
        {ui->account_option_button, ":/image/account.svg", ":/image/account_pressed.svg"},
        {ui->about_option_button, ":/image/about.svg", ":/image/about_pressed.svg"},
        {ui->feedback_option_button, ":/feedback/feedback.svg", ":/feedback/feedback_pressed.svg"},
    };
}

// ---------------------------------------------------------------- pages

template <typename Page>
Page* MainWindow::EnsurePage(Page*& page)
{
    if (!page) {
        // Built in its place: a page that changed parent afterwards would
        // have the style of every widget worked out a second time.
        BuildTimePolish polish;
        page = new Page(ui->stackedWidget);
        polish.Repolish();
        ui->stackedWidget->addWidget(page);
    }
    return page;
}

void MainWindow::ShowPage(QWidget* page)
{
    ChangeVisibleWidget(ui->stackedWidget->indexOf(page));
    OnBtnStateChanged();
}

void MainWindow::OnBasicOptionBtnClicked()
{
    ShowPage(EnsurePage(m_basicPage));
}

void MainWindow::OnAdvancedOptionBtnClicked()
{
    ShowPage(EnsurePage(m_advancedPage));
}

void MainWindow::OnSkinOptionBtnClicked()
{
    ShowPage(EnsurePage(m_skinPage));
}

void MainWindow::OnWubiButtonClicked()
{
    ShowPage(EnsurePage(m_wubiPage));
}

void MainWindow::OnWordlibButtonClicked()
{
    ShowPage(EnsurePage(m_wordlibPage));
}

void MainWindow::OnFeedBackButtonClicked()
{
    ShowPage(EnsurePage(m_feedbackPage));
}

void MainWindow::OnConfigButtonClicked()
{
    ShowPage(EnsurePage(m_configPage));
}

void MainWindow::OnModelButtonClicked()
{
    ShowPage(EnsurePage(m_modePage));
}

void MainWindow::OnAboutButtonClicked()
{
    if (!m_aboutPage) {
        EnsurePage(m_aboutPage);
        connect(m_aboutPage, &AboutStackedWidget::checkfailed, this, &MainWindow::SwitchToCheckFailedWidget);
    }
    ShowPage(m_aboutPage);
}

void MainWindow::CreateAccountPages()
{
    EnsurePage(m_loginPage);
    EnsurePage(m_registerPage);
    EnsurePage(m_accountPage);
    EnsurePage(m_resetPasswdPage);

    // A logout of any kind (the change of password ends in one) leaves the
    // login page blank, without an earlier attempt's message.
    connect(m_accountPage, &AccountStackedWidget::logoutSucceed, m_loginPage, &EnrollStackedWidget::ResetWidget);
    connect(m_resetPasswdPage, &ResetPasswdStackedWidget::switchToLogin, m_loginPage,
            &EnrollStackedWidget::ResetWidget);
    // Nor does the next account find the change-password page filled in, or
    // opened for it.
    connect(m_accountPage, &AccountStackedWidget::logoutSucceed, m_resetPasswdPage,
            &ResetPasswdStackedWidget::ResetWidget);
    connect(m_accountPage, &AccountStackedWidget::logoutSucceed, m_resetPasswdPage,
            &ResetPasswdStackedWidget::SetUnShow);
    // After a logout the account button decides again which page fits.
    connect(m_accountPage, &AccountStackedWidget::logoutSucceed, this, &MainWindow::OnAccountButtonClicked);
    connect(m_accountPage, &AccountStackedWidget::logoutSucceed, this, &MainWindow::UpdateAllStackedWidget);
    connect(m_accountPage, &AccountStackedWidget::logoutSucceed, this, &MainWindow::UploadUserWorild);
    connect(m_accountPage, &AccountStackedWidget::toResetPasswd, this, &MainWindow::SwitchToResetPasswdSlot);
    connect(m_loginPage, &EnrollStackedWidget::loginSucceeded, this, &MainWindow::OnUserLoginedSlot);
    connect(m_loginPage, &EnrollStackedWidget::switchToRegister, this, &MainWindow::SwitchToReigisterSlot);
    connect(m_registerPage, &RegisterStackedWidget::switchToLogin, this, &MainWindow::SwitchToLoginSlot);
    connect(m_registerPage, &RegisterStackedWidget::RegisterSucceed, this, &MainWindow::SwitchToLoginSlot);
    connect(m_resetPasswdPage, &ResetPasswdStackedWidget::switchToAccountWidget, this,
            &MainWindow::SwitchToAccountSlot);
    connect(m_resetPasswdPage, &ResetPasswdStackedWidget::switchToLogin, this, &MainWindow::SwitchToLoginSlot);
}

void MainWindow::OnAccountButtonClicked()
{
    if (!m_loginPage)
        CreateAccountPages();
    if (Config::IsLogin() && !m_resetPasswdPage->IsShow())
        ChangeVisibleWidget(ui->stackedWidget->indexOf(m_accountPage));
    else if (m_resetPasswdPage->IsShow())
        SwitchToResetPasswdSlot();
    else
        ChangeVisibleWidget(ui->stackedWidget->indexOf(m_loginPage));
    OnBtnStateChanged();
}

void MainWindow::ChangeVisibleWidget(int index)
{
    ui->stackedWidget->setCurrentIndex(index);
}

void MainWindow::OnBtnStateChanged()
{
    for (const SideButton& side : SideButtons()) {
        const char* icon = side.button->isChecked() ? side.checkedIcon : side.icon;
        side.button->setIcon(QIcon(QString::fromLatin1(icon)));
        side.button->setIconSize(kIconSize);
    }
}

void MainWindow::SwitchToReigisterSlot()
{
    ChangeVisibleWidget(ui->stackedWidget->indexOf(m_registerPage));
}

void MainWindow::SwitchToLoginSlot()
{
    ChangeVisibleWidget(ui->stackedWidget->indexOf(m_loginPage));
}

void MainWindow::SwitchToAccountSlot()
{
    ChangeVisibleWidget(ui->stackedWidget->indexOf(m_accountPage));
}

void MainWindow::SwitchToResetPasswdSlot()
{
    m_resetPasswdPage->SetShow();
    ChangeVisibleWidget(ui->stackedWidget->indexOf(m_resetPasswdPage));
}

void MainWindow::SwitchToCheckFailedWidget()
{
    // Most checks succeed: the page and its picture wait for the first failure.
    if (!m_checkFailedPage) {
        EnsurePage(m_checkFailedPage);
        connect(m_checkFailedPage, &CheckFailedStackedWidget::reupdate, this, &MainWindow::SwitchToAboutStack);
    }
    ChangeVisibleWidget(ui->stackedWidget->indexOf(m_checkFailedPage));
}

void MainWindow::SwitchToAboutStack()
{
    ChangeVisibleWidget(ui->stackedWidget->indexOf(m_aboutPage));
}

void MainWindow::OnSideButtonClick(QString name)
{
    if (name == QLatin1String("login_page"))
        ui->account_option_button->click();
    else if (name == QLatin1String("update_page"))
        ui->about_option_button->click();
}

void MainWindow::OnUserLoginedSlot()
{
    if (Config::IsLogin()) {
        ChangeVisibleWidget(ui->stackedWidget->indexOf(m_accountPage));
        m_accountPage->UpdateShow();
    }
    const QString loginId = Config::GetLoginId();
    // Owed from the start of the run until its end has been handled: a run
    // that has just finished, its end still on the way here, owes it too.
    // A run started while an earlier one is owed shares its debt, and runs
    // after it, so the reload at its end comes after both.
    if (!m_loginRunOwed.owed())
        m_loginRunOwed = WayOut::Debt(QStringLiteral("the engine's reload after the login run"), SendReload);
    if (m_loginRunOwed.owed()) {
        const std::shared_ptr<std::atomic<bool>> userLeft = m_userLeft;
        const std::function<bool()> keepGoing([userLeft] { return !userLeft->load(); });
        const QString libraryPath = UserWordlibSync::LibraryPath(loginId);
        QFuture<int> before = m_wordlibWatcher->future();
        m_wordlibWatcher->setFuture(QtConcurrent::run([before, libraryPath, loginId, keepGoing]() mutable {
            before.waitForFinished();
            return UpdateUserWordlib(libraryPath, loginId, keepGoing);
        }));
    }
    // The engine and the panel learn of the login and take the user's settings.
    Config::Instance()->SendDbusMsg();
    Config::SendLoginStateChangeDbusMsg(QStringLiteral("login"), loginId);
    UpdateAllStackedWidget();
    Config::CallCandibarToReloadAllConfig();
}

void MainWindow::OnWordlibUpdateFinished()
{
    // The debt's payment is NotifyReloadUserWordlib's three messages; the
    // engine has them before any notice waits for the user.
    m_loginRunOwed.pay();
    TellNotSent(m_wordlibWatcher->result());
}

void MainWindow::TellNotSent(int result)
{
    const QString text = UserWordlibSync::NotSentText(result);
    if (!text.isEmpty() && !m_userLeft->load())
        MsgBoxUtils::NoticeMsgBox(text, QString::fromUtf8(kNoticeTitle));
}

void MainWindow::NotifyReloadUserWordlib()
{
    SendReload();
}

void MainWindow::UploadUserWorild()
{
    // The logout is not finished before its library has been sent; every
    // wait inside the run is bounded.
    QString lockError;
    QFuture<int> run = QtConcurrent::run(&MainWindow::quitUploadUserlib, &lockError);
    run.waitForFinished();
    Utils::WriteLogToFile(UserWordlibSync::LogoutLogLine(run.result(), lockError));
    TellNotSent(run.result());
}

void MainWindow::OnUserLogoutSlot()
{
    if (!Config::IsLogin()) {
        if (!m_loginPage)
            CreateAccountPages();
        SwitchToLoginSlot();
    }
    NotifyReloadUserWordlib();
}

int MainWindow::UpdateUserWordlib(QString libraryPath, QString loginId, std::function<bool()> keepGoing)
{
    return UserWordlibSync::UpdateUserWordlib(libraryPath, loginId, keepGoing);
}

int MainWindow::quitUploadUserlib(QString* lockError)
{
    return UserWordlibSync::QuitUploadUserlib(lockError);
}

// ---------------------------------------------------------------- window

void MainWindow::ToShow()
{
    if (isHidden())
        setVisible(true);
    showNormal();
    activateWindow();
    raise();
}

void MainWindow::SlotMinimizeWindow()
{
    showMinimized();
}

// ---------------------------------------------------------------- apply, OK, cancel, reset

bool MainWindow::CheckKeyConflict()
{
    const Config* config = Config::Instance();
    const int switchKey = config->key_change_mode();
    const int candidateKeys = config->key_candidate_2nd_3rd();
    const bool conflict = (switchKey == kSwitchByShift && candidateKeys == kCandidatesByShift)
        || (switchKey == kSwitchByCtrl && candidateKeys == kCandidatesByCtrl);
    if (conflict)
        MsgBoxUtils::NoticeMsgBox(QString::fromUtf8(kKeyConflictNotice), QString::fromUtf8(kNoticeTitle));
    return !conflict;
}

bool MainWindow::CheckDomainValid()
{
    const bool valid = Config::Instance()->domain().isValid();
    if (!valid)
        MsgBoxUtils::NoticeMsgBox(QString::fromUtf8(kInvalidDomainNotice), QString::fromUtf8(kNoticeTitle));
    return valid;
}

bool MainWindow::SaveAndAnnounce()
{
    // At most one message per press: the domain is checked only after the keys passed.
    if (!CheckKeyConflict() || !CheckDomainValid())
        return false;

    Config* config = Config::Instance();
    const bool countChanged = config->PendingChanges().contains(QLatin1String(kCandidateCountChange));
    // A typed server domain that the store refuses is reported by the store
    // itself and does not keep the settings file from being written, so the
    // result of SaveConfig() alone says too little: what keeps a file as it
    // was is SaveFailure(). Each file is replaced whole or not at all.
    // Announcing what is not on disk would leave the engine and the panel
    // ahead of the files (or have them reload a file that was not written):
    // the recorded changes then wait for the next try.
    config->SaveConfig();
    QString failure = config->SaveFailure();
    if (failure.isEmpty() && !config->SaveWordlibConfig())
        failure = config->SaveFailure();
    if (!failure.isEmpty()) {
        ShowSaveFailure(failure);
        return false;
    }
    // fcitx's own file: the user's settings are written by now, and the
    // engine takes them, all but a count fcitx's file does not hold yet:
    // that change stays pending, unannounced, so that the next Apply or OK
    // writes it again. The window stays so that the user reads why fcitx
    // keeps its count.
    const QString fcitxFailure = countChanged
        ? saveConfig(QStringLiteral("skin"),
                     {{QLatin1String(kCandidateCountKey), QString::number(config->GetCandidatesNum())}})
        : QString();
    config->SendDbusMsg(fcitxFailure.isEmpty() ? QStringList() : QStringList{QLatin1String(kCandidateCountChange)});
    ConfigBus::instance()->valueChanged(QStringLiteral("loadWordlib"), QString());
    if (!fcitxFailure.isEmpty()) {
        ShowSaveFailure(fcitxFailure);
        return false;
    }
    return true;
}

void MainWindow::ShowSaveFailure(const QString& why)
{
    SaveFailureNotice::Show(why);
}

void MainWindow::OnApplyBtnSlot()
{
    SaveAndAnnounce();
}

void MainWindow::OnConfirmBtnSlot()
{
    if (SaveAndAnnounce())
        ExitCurrentApp();
}

void MainWindow::OnCancelBtnSlot()
{
    ExitCurrentApp();
}

void MainWindow::OnCloseButtonClicked()
{
    ExitCurrentApp();
}

void MainWindow::ExitCurrentApp()
{
    LeaveWith(0);
}

void MainWindow::OnEndSignal(int signalNumber)
{
    // Already on the way out (确定, 取消, close, or an earlier signal): the
    // signal stops what a signal stops (OnSessionEnding), and the status is
    // the signal's.
    if (WayOut::Instance()->IsLeaving())
        return;
    LeaveWith(128 + signalNumber);
}

void MainWindow::OnSessionEnding()
{
    // Before the way out has begun there is nothing to give up here: the
    // way out itself gives up what the session's end gives up
    // (EndStepsUnderWay).
    if (WayOut::Instance()->IsLeaving() && m_wordlibPage)
        m_wordlibPage->GiveUpAsSessionEnds();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_windowLeft) {
        CustomizeMainWindow::closeEvent(event);
        return;
    }
    // The window manager's close (Alt+F4, the desktop asking, the session
    // manager's "die" at the end of a logout) goes the way of the window's
    // own close button, once this event is handled: the process must not
    // end inside the request that asked for it. No close comes from a save
    // of the session (DesktopSession), so ignoring this one cancels nothing.
    QMetaObject::invokeMethod(this, &MainWindow::OnCloseButtonClicked, Qt::QueuedConnection);
    event->ignore();
}

void MainWindow::LeaveWith(int status)
{
    m_windowLeft = true;
    close();
    EndProcess(status);
}

void MainWindow::EndStepsUnderWay()
{
    // Whatever is still to be finished behind it, the user is done with this
    // window: a start from now on opens its own at once instead of handing
    // its message to a process that no longer shows one.
    emit leaving();
    // The installation window goes with this one; its installation is let
    // end last (EndInstallationUnderWay).
    if (m_aboutPage)
        m_aboutPage->HideOnLeaving();
    // A login-time synchronisation may still run on a pool thread. It
    // starts nothing new now and stops waiting for another program that
    // has the library; only the step under way ends, within its own bound
    // (a request, or a replacement under the library's lock that must not
    // be cut off half-way).
    m_userLeft->store(true);
    // An import or a clear the user asked for is carried out when the user
    // leaves, also one still waiting for its turn; a session that ends (an
    // end signal, a logout, the display gone) gives up what has not begun
    // instead.
    if (m_wordlibPage)
        m_wordlibPage->EndStepsUnderWay(WayOut::Instance()->SessionEnds());
    const QFuture<int> run = m_wordlibWatcher->future();
    WayOut::Instance()->AwaitStep([run] { return run.isFinished(); });
}

void MainWindow::EndInstallationUnderWay()
{
    // A package installation is never cut off: neither the user leaving nor
    // an end signal stops dpkg half-way.
    if (m_aboutPage)
        m_aboutPage->EndStepsUnderWay();
}

void MainWindow::EndProcess(int status)
{
    // What the runs owe the engine is paid there, once their steps ended
    // (EndStepsUnderWay, given to the way out at start-up), and is on the
    // bus before the process ends.
    WayOut::Instance()->Leave(status);
}

void MainWindow::SlotResetTheWindowConfig()
{
    Config* config = Config::Instance();
    QWidget* page = ui->stackedWidget->currentWidget();
    if (!page)
        return;
    if (page == m_basicPage) {
        config->resetDefaultOptionBasic();
        m_basicPage->ResetConfigInfo();
    } else if (page == m_advancedPage) {
        config->resetDefaultOptionAdvanced();
        m_advancedPage->ResetConfigInfo();
    } else if (page == m_skinPage) {
        config->resetDefaultOptionSkin();
        m_skinPage->ResetConfigInfo();
    } else if (page == m_wubiPage) {
        config->resetDefaultOptionWubi();
        m_wubiPage->ResetConfigInfo();
    } else if (page == m_wordlibPage) {
        config->resetDefaultOptionWordLib();
        m_wordlibPage->ResetConfigInfo();
    } else if (page == m_accountPage) {
        config->resetDefaultOptionAccount();
    } else if (page == m_aboutPage) {
        config->resetDefaultOptionAbout();
        m_aboutPage->ResetConfig();
    } else if (page == m_feedbackPage) {
        config->resetDefaultOptionFeedback();
        m_feedbackPage->ResetConfigInfo();
    } else if (page == m_loginPage) {
        m_loginPage->ResetWidget();
    }
}

void MainWindow::UpdateAllStackedWidget()
{
    if (m_basicPage)
        m_basicPage->LoadConfigInfo();
    if (m_advancedPage)
        m_advancedPage->LoadConfigInfo();
    if (m_skinPage)
        m_skinPage->LoadConfigInfo();
    if (m_wubiPage)
        m_wubiPage->LoadConfigInfo();
    if (m_wordlibPage)
        m_wordlibPage->ReloadWordInfo();
    if (m_aboutPage)
        m_aboutPage->LoadConfigInfo();
}

QString MainWindow::saveConfig(const QString& group, const QMap<QString, QString>& values)
{
    SettingsFile settings(Config::configFilePath());
    QString failure;
    settings.beginGroup(group);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() != QLatin1String(kCandidateCountKey)) {
            settings.setValue(it.key(), it.value());
            continue;
        }
        // fcitx's file keeps its comments and line order; a missing file is
        // fcitx's to create.
        IniSetting fcitx(Config::fcitxConfigFilePath());
        if (!fcitx.set(QLatin1String(kFcitxCandidateCount), it.value()) || !fcitx.save()) {
            qWarning("fcitx's configuration %s was not updated", qPrintable(Config::fcitxConfigFilePath()));
            if (failure.isEmpty())
                failure = CoreReasonText::Replace(fcitx.reason(), fcitx.reasonPath());
        }
    }
    settings.endGroup();
    if (!settings.save()) {
        Utils::WriteLogToFile(QStringLiteral("settings file left as it was:%1").arg(settings.errorString()));
        if (failure.isEmpty())
            failure = CoreReasonText::Replace(settings.reason(), settings.reasonPath());
    }
    return failure;
}

// ---------------------------------------------------------------- new-version dot

int MainWindow::CheckNewVersion()
{
    NetworkHandler handler(nullptr);
    bool update = false;
    QString version;
    if (handler.CheckNewVersion(update, version) != NetworkHandler::kVersionAnswerRead)
        return 0;
    return update ? 1 : 0;
}

void MainWindow::OnVesionCheckFinished()
{
    if (!m_versionWatcher->isFinished())
        return;
    DrawNoticeFlagToWidget(ui->about_option_button, m_versionWatcher->result() != 0);
}

void MainWindow::DrawNoticeFlagToWidget(QPushButton* button, bool show)
{
    if (!m_newVersionDot) {
        m_newVersionDot = new QLabel(button);
        m_newVersionDot->setObjectName(QStringLiteral("new_version_dot"));
        m_newVersionDot->setStyleSheet(QStringLiteral(
            "QLabel{padding-left:22px;padding-right:0px;padding-top:0px;padding-bottom:0px;"
            "background-color: rgba(255, 255, 224, 0%);}"));
        m_newVersionDot->resize(button->size());
        m_newVersionDot->setAlignment(Qt::Alignment(Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter));
        m_newVersionDot->setPixmap(redDot());
    }
    m_newVersionDot->setVisible(show);
}
