#pragma once

#include "customize_mainwindow.h"
#include "wayout.h"

#include <QFutureWatcher>
#include <QMap>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class AboutStackedWidget;
class AccountStackedWidget;
class AdvancedConfigStackedWidget;
class BasicConfigStackedWidget;
class CheckFailedStackedWidget;
class ConfigStackedWidget;
class ModeStackedWidget;
class EnrollStackedWidget;
class FeedbackStackedWidget;
class QLabel;
class QPushButton;
class RegisterStackedWidget;
class ResetPasswdStackedWidget;
class SkinStackedWidget;
class Ui_MainWindow;
class WordlibMainWidget;
class wubistackedwidght;

// The settings tool's only top-level window: a title bar, eight side buttons
// that pick the page, the page area, and the bottom buttons. A page is built
// on the first click of its side button and kept from then on. The About
// button carries a red dot when the start-up version check found a newer
// package; the bus signal "to_show" brings the window to the front.
class MainWindow : public CustomizeMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs on a pool thread: 1 when the server knows a newer package, else 0.
    static int CheckNewVersion();

signals:
    void CandidateCountChanged(int count);
    // The window is gone for its user (OK, Cancel, the close button), while
    // the process may still finish a synchronisation behind it: a later
    // start of the tool must open a window of its own.
    void leaving();

public slots:
    void OnBasicOptionBtnClicked();
    void OnAdvancedOptionBtnClicked();
    void OnSkinOptionBtnClicked();
    void OnWubiButtonClicked();
    void OnWordlibButtonClicked();
    void OnAccountButtonClicked();
    void OnAboutButtonClicked();
    void OnFeedBackButtonClicked();
    // The older display page: no side button leads there.
    void OnConfigButtonClicked();
    // The older input-mode page: no side button leads there either.
    void OnModelButtonClicked();

    void ChangeVisibleWidget(int index);
    void OnBtnStateChanged();

    void SwitchToReigisterSlot();
    void SwitchToLoginSlot();
    void SwitchToAccountSlot();
    void SwitchToResetPasswdSlot();
    void SwitchToCheckFailedWidget();
    void SwitchToAboutStack();

    // "login_page" clicks the account button, "update_page" the about
    // button; any other name does nothing.
    void OnSideButtonClick(QString name);
    void ToShow();
    void SlotMinimizeWindow();
    void OnVesionCheckFinished();
    void OnUserLoginedSlot();
    // The user's word library after a login or logout: the engine reloads
    // it; the logout run sends the library while the window waits.
    void OnWordlibUpdateFinished();
    void NotifyReloadUserWordlib();
    void UploadUserWorild();
    // Back on the login page when nobody is logged in; the engine reloads
    // the user's library either way.
    void OnUserLogoutSlot();

public:
    // The login and logout runs (on a pool thread); see UserWordlibSync.
    // The login run gives up as `keepGoing` says.
    static int UpdateUserWordlib(QString libraryPath, QString loginId,
                                 std::function<bool()> keepGoing = std::function<bool()>());
    static int quitUploadUserlib(QString* lockError = nullptr);

public slots:

    // The bottom buttons and the page reset. Every page edits the store at
    // once; Apply saves the files and announces the recorded changes, OK does
    // the same and ends the tool, Cancel and the close button end it without
    // saving. A failed save keeps the recorded changes for the next try.
    void OnApplyBtnSlot();
    void OnConfirmBtnSlot();
    void OnCancelBtnSlot();
    void OnCloseButtonClicked();
    void ExitCurrentApp();
    // SIGTERM, SIGINT or SIGHUP (WayOut::endRequested): the tool ends as by
    // its close button, with 128 + the signal's number.
    void OnEndSignal(int signalNumber);
    // The session ends (WayOut::sessionEnding: an end signal, a logout, the
    // display gone). On the way out already, the import or the clear it
    // still waits for is given up as the end of the session gives it up.
    void OnSessionEnding();
    // Restores the defaults of the page that is shown, in the store and on
    // the page; nothing is saved until Apply or OK.
    void SlotResetTheWindowConfig();
    // Every page built so far shows the store's values again (after the
    // store was reloaded at login or logout).
    void UpdateAllStackedWidget();

public:
    // What the way out does first, however the tool ends (its buttons, an
    // end signal, the display gone): a later start opens a window of its
    // own from now on, and the steps still under way end within their own
    // bounds (a request, a replacement under a library's lock, an import or
    // a clear the user asked for, their waits included) or are given up
    // where that is safe (a synchronisation's wait for another program; an
    // import or a clear, which only the end of the session gives up).
    // Returns once none of them changes anything any more.
    void EndStepsUnderWay();
    // What the way out lets end last, after the engine has what it is
    // owed: a package installation under way, which is never cut off.
    void EndInstallationUnderWay();

    bool CheckKeyConflict();
    bool CheckDomainValid();
    // The notice of a save that left a file as it was: "设置保存失败！" and
    // why (`why` empty: the general notice).
    void ShowSaveFailure(const QString& why);
    // Writes `values` into `group` of the user's settings file, except
    // "candidatecount", which goes to fcitx's own configuration. Why a file
    // was left as it was, in the user's words; empty when all were written.
    QString saveConfig(const QString& group, const QMap<QString, QString>& values);

protected:
    // Ends the process through the way out (WayOut::Leave); only tests
    // replace it.
    virtual void EndProcess(int status);
    // The window manager's close, and the session manager's at a logout,
    // go the way of the close button.
    void closeEvent(QCloseEvent* event) override;

private:
    // The checks, the saves and the announcements of Apply and OK; false when
    // a check failed or a file could not be written.
    bool SaveAndAnnounce();
    // Every end of the tool: the window goes, then the process.
    void LeaveWith(int status);
    // Tells the user that a login or logout run did not send the library
    // (it fails the validity test); nothing for any other result.
    void TellNotSent(int result);

    struct SideButton {
        QPushButton* button;
        const char* icon;
        const char* checkedIcon;
    };

    void SetUpTitleBar();
    void SetUpButtons();
    void MoveToScreenCentre();
    void StartVersionCheck();
    void ConnectSideButtons();
    void RegisterSlots();
    void CreateAccountPages();
    void ShowPage(QWidget* page);
    void DrawNoticeFlagToWidget(QPushButton* button, bool show);
    QList<SideButton> SideButtons() const;

    template <typename Page>
    Page* EnsurePage(Page*& page);

    std::unique_ptr<Ui_MainWindow> ui;
    AboutStackedWidget* m_aboutPage = nullptr;
    AccountStackedWidget* m_accountPage = nullptr;
    WordlibMainWidget* m_wordlibPage = nullptr;
    CheckFailedStackedWidget* m_checkFailedPage = nullptr;
    RegisterStackedWidget* m_registerPage = nullptr;
    EnrollStackedWidget* m_loginPage = nullptr;
    ResetPasswdStackedWidget* m_resetPasswdPage = nullptr;
    FeedbackStackedWidget* m_feedbackPage = nullptr;
    wubistackedwidght* m_wubiPage = nullptr;
    SkinStackedWidget* m_skinPage = nullptr;
    AdvancedConfigStackedWidget* m_advancedPage = nullptr;
    BasicConfigStackedWidget* m_basicPage = nullptr;
    ConfigStackedWidget* m_configPage = nullptr;
    ModeStackedWidget* m_modePage = nullptr;
    QLabel* m_newVersionDot = nullptr;
    QFutureWatcher<int>* m_versionWatcher = nullptr;
    QFutureWatcher<int>* m_wordlibWatcher = nullptr;
    // Set once the user has left the window; the login runs see it.
    std::shared_ptr<std::atomic<bool>> m_userLeft = std::make_shared<std::atomic<bool>>(false);
    // The window is on its way out (LeaveWith): a close now is its own.
    bool m_windowLeft = false;
    // A login run was started and its end has not been handled yet: the
    // engine is owed its reload, also when the run has just finished.
    WayOut::Debt m_loginRunOwed;
};
