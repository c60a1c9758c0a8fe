// The account pages: logged out (login, registration) and logged in (the
// account page with its figures, the change of password); the notice of a
// login or logout that did not send a damaged user library.
#include "galleryregistry.h"

#include "accountstackedwidget.h"
#include "config.h"
#include "customizemessageboxdialog.h"
#include "enrollstackedwidget.h"
#include "generalstyledefiner.h"
#include "registerstackedwidget.h"
#include "networkhandler.h"
#include "resetpasswdstackedwidget.h"
#include "userwordlibsync.h"

#include <QDir>
#include <QLineEdit>
#include <QMetaObject>
#include <QSettings>

namespace {

const QString kGalleryUser = QStringLiteral("13800138000");

void setLoggedIn(bool loggedIn)
{
    if (loggedIn)
        Config::SetLoginId(kGalleryUser);
    Config::SetIsLogin(loggedIn ? 1 : 0);
}

void writeStats()
{
    QSettings stats(QDir::homePath() + QStringLiteral("/.config/quillon/quillon-stats-") + kGalleryUser,
                    QSettings::IniFormat);
    stats.setValue(QStringLiteral("BasicInfo/total_num"), 1234567);
    stats.setValue(QStringLiteral("BasicInfo/current_speed"), 56);
    for (const char* day : {"2024-1-1", "2024-1-2", "2024-1-5"})
        stats.setValue(QStringLiteral("InputInfo/") + QLatin1String(day), 10);
}

// The main window on the account button, in the given login state; the state
// goes back to logged out afterwards, so other shots are not affected.
QWidget* AccountWindow(bool loggedIn, const std::function<void(QWidget*)>& prepare = {})
{
    setLoggedIn(loggedIn);
    QWidget* window = MainWindowOnPage("account_option_button", [prepare](QWidget* window) {
        // The tool applies its style sheet to the whole application; here it
        // goes on the window only, so other shots stay as they are.
        window->setStyleSheet(window->styleSheet() + GeneralStyleDefiner::ApplicationStyleSheet());
        if (prepare)
            prepare(window);
    });
    setLoggedIn(false);
    return window;
}

void fill(QWidget* window, const char* name, const QString& text)
{
    window->findChild<QLineEdit*>(QLatin1String(name))->setText(text);
}

} // namespace

QUILLON_GALLERY_SHOT(account_login, [] { return AccountWindow(false); });

QUILLON_GALLERY_SHOT(account_login_message, [] {
    return AccountWindow(false, [](QWidget* window) {
        auto* login = window->findChild<EnrollStackedWidget*>();
        login->ShowTheForgetPasswordBtn();
        fill(login, "account_lineedit", QStringLiteral("abc"));
        login->OnLoginBtnClickedSlot();   // too short: the red message, nothing sent
    });
});

QUILLON_GALLERY_SHOT(account_register, [] {
    return AccountWindow(false, [](QWidget* window) {
        emit window->findChild<EnrollStackedWidget*>()->switchToRegister();
        auto* page = window->findChild<RegisterStackedWidget*>();
        fill(page, "account_lineedit", QStringLiteral("user@example.com"));
        fill(page, "password_lineedit", QStringLiteral("secret1"));
        fill(page, "confirm_password_lineedit", QStringLiteral("secret"));
    });
});

QUILLON_GALLERY_SHOT(account_logged_in, [] {
    writeStats();
    return AccountWindow(true, [](QWidget* window) {
        window->findChild<AccountStackedWidget*>()->UpdateStatsInfoSlot();
    });
});

QUILLON_GALLERY_SHOT(account_change_password, [] {
    return AccountWindow(true, [](QWidget* window) {
        emit window->findChild<AccountStackedWidget*>()->toResetPasswd();
        auto* page = window->findChild<ResetPasswdStackedWidget*>();
        fill(page, "old_passwd_lineedit", QStringLiteral("old-secret"));
        fill(page, "new_password_lineedit", QStringLiteral("abc"));
    });
});

// A login or logout that found the user library damaged and sent nothing,
// as MsgBoxUtils::NoticeMsgBox shows it.
QUILLON_GALLERY_SHOT(account_library_not_sent_notice, [] {
    auto* dialog = new CustomizeMessageBoxDialog(UserWordlibSync::NotSentText(NetworkHandler::kLibraryDamaged));
    dialog->SetTitle(QStringLiteral("系统提示"));
    dialog->EnableWithReturnValue(false);
    return static_cast<QWidget*>(dialog);
});

// A logout whose state file another program kept busy past the wait: the
// page stays logged in.
QUILLON_GALLERY_SHOT(account_logout_save_failed_notice, [] {
    return SaveFailedNotice(AtomicFile::Reason::Busy, QStringLiteral("/home/user/.config/fcitx-quillon/config.ini"));
});
// A login the server accepted whose state file may not be written.
QUILLON_GALLERY_SHOT(account_login_save_failed_notice, [] {
    return SaveFailedNotice(AtomicFile::Reason::CannotReplace,
                            QStringLiteral("/home/user/.config/fcitx-quillon/config.ini"));
});
