// The About page, the check-failed page, the installation window in its
// phases and the password dialogs.
#include "aboutstackedwidget.h"
#include "galleryinstallation.h"
#include "galleryregistry.h"
#include "generalstyledefiner.h"
#include "packageinstaller.h"
#include "passworddialog.h"
#include "updatewidget.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

QWidget* styled(QWidget* widget)
{
    widget->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
    return widget;
}

QWidget* aboutPage(const std::function<void(AboutStackedWidget*)>& prepare = {})
{
    return MainWindowOnPage("about_option_button", [prepare](QWidget* window) {
        styled(window);
        if (prepare)
            prepare(window->findChild<AboutStackedWidget*>());
    });
}

QWidget* updateWindow(UpdateVariant variant, const std::function<void(UpdateWidget*)>& prepare)
{
    auto* window = new UpdateWidget(nullptr, variant);
    styled(window);
    prepare(window);
    return window;
}

// The window at an installation's end, its log area saying `text`.
QWidget* endedWindow(const QString& text, bool ok = false)
{
    return updateWindow(UpdateVariant::SettingsTool, [text, ok](UpdateWidget* w) {
        w->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(text);
        w->InstallDone(ok);
    });
}

// An update whose package is already in the cache, installed by the fake
// sudo and dpkg of the tests, dpkg held while it runs: the window as it
// shows the running installation. Null when the fakes are not in place.
QWidget* installingCachedPackage()
{
    const QString password = QStringLiteral("gallery");
    auto* window = new UpdateWidget(nullptr, UpdateVariant::SettingsTool);
    GalleryInstallation::HoldWhile(window);
    if (!GalleryInstallation::Prepare(password)) {
        delete window;
        return nullptr;
    }
    styled(window);
    window->SetDownloadUrl(QStringLiteral("https://127.0.0.1/download?file=") + GalleryInstallation::PackageName());
    window->SetPassword(password);
    window->SetPackageMd5(GalleryInstallation::PackageMd5());
    window->StartUpdate();
    auto* output = window->findChild<QTextEdit*>(QStringLiteral("textEdit"));
    // dpkg's first lines belong to the picture.
    if (!QTest::qWaitFor([&] { return output->toPlainText().contains(QStringLiteral("正在解压")); }, 30000)) {
        delete window;
        return nullptr;
    }
    return window;
}

// Another start began an installation between the question and this
// window's start: nothing is started, and the window says why, without a
// failure. Null when the other installation did not start.
QWidget* anotherInstallationUnderWay()
{
    auto* window = new UpdateWidget(nullptr, UpdateVariant::SettingsTool);
    if (!GalleryInstallation::StartAnother(window)) {
        delete window;
        return nullptr;
    }
    styled(window);
    window->SetDownloadUrl(QStringLiteral("https://127.0.0.1/download?file=") + GalleryInstallation::PackageName());
    window->SetPassword(QStringLiteral("gallery"));
    window->SetPackageMd5(GalleryInstallation::PackageMd5());
    window->StartUpdate();
    return window;
}

QWidget* passwordDialog(UpdateVariant variant, bool retry)
{
    auto* dialog = new PasswordDialog(nullptr, variant);
    dialog->SetRetry(retry);
    return styled(dialog);
}

} // namespace

QUILLON_GALLERY_SHOT(about_page, [] { return aboutPage(); });
QUILLON_GALLERY_SHOT(about_page_checking, [] {
    return aboutPage([](AboutStackedWidget* page) {
        page->findChild<QPushButton*>(QStringLiteral("update_now_btn"))->setEnabled(false);
        page->findChild<QLabel*>(QStringLiteral("loading_label"))->show();
    });
});
QUILLON_GALLERY_SHOT(about_check_failed_page, [] {
    return aboutPage([](AboutStackedWidget* page) { emit page->checkfailed(); });
});
QUILLON_GALLERY_SHOT(about_update_window_downloading, [] {
    return updateWindow(UpdateVariant::SettingsTool, [](UpdateWidget* w) { w->LoadProgress(4200, 10000); });
});
QUILLON_GALLERY_SHOT(about_update_window_installing, [] { return installingCachedPackage(); });
QUILLON_GALLERY_SHOT(about_update_window_installed, [] {
    return endedWindow(QStringLiteral("正在选中未选择的软件包 fcitx-quillon。\n正在解压 fcitx-quillon (1.1.0) ...\n"),
                       true);
});
QUILLON_GALLERY_SHOT(about_update_window_failed, [] { return endedWindow(QStringLiteral("安装包下载异常")); });
// No folder may hold the installation's files: another user took both
// names of this user's folder in /tmp.
QUILLON_GALLERY_SHOT(about_update_window_no_place, [] {
    return endedWindow(UpdateWidget::NoPlaceNotice(QStringLiteral("“/tmp/quillon-1000”属于其他用户")));
});
// The package is fine, but the system has no sudo to install it with: no
// password was asked for.
QUILLON_GALLERY_SHOT(about_update_window_sudo_missing, [] { return endedWindow(UpdateWidget::SudoMissingNotice()); });
// The disk of /tmp takes no file more: the installation's files cannot be
// made.
QUILLON_GALLERY_SHOT(about_update_window_no_room, [] {
    return endedWindow(UpdateWidget::NoPlaceNotice(
        QStringLiteral("无法在文件夹“/tmp/quillon/quillon-install”中创建安装所需的文件，磁盘已满")));
});
// Anything else that keeps sudo from being started, with its reason: here
// the installations' lock file.
QUILLON_GALLERY_SHOT(about_update_window_not_started, [] {
    return endedWindow(
        UpdateWidget::NotStartedNotice(QStringLiteral("无法打开安装用的锁文件“/tmp/quillon/quillon-install/lock”")));
});
QUILLON_GALLERY_SHOT(about_update_window_install_failed, [] {
    return updateWindow(UpdateVariant::SettingsTool, [](UpdateWidget* w) {
        emit w->Installer()->output(QStringLiteral("正在设置 fcitx-quillon (1.1.0) ...\n"
                                                   "dpkg: 处理软件包 fcitx-quillon (--configure)时出错：\n"
                                                   " 已安装 fcitx-quillon 软件包 post-installation 脚本 子进程返回错误状态 1\n"
                                                   "在处理时有错误发生：\n fcitx-quillon\n"));
        emit w->Installer()->finished(PackageInstaller::Outcome::Failed);
    });
});
QUILLON_GALLERY_SHOT(about_update_window_another_installation, [] { return anotherInstallationUnderWay(); });
// The installation ended, but its supervisor was ended before it could note
// sudo's status: what is known, no failure.
QUILLON_GALLERY_SHOT(about_update_window_outcome_unknown, [] {
    return updateWindow(UpdateVariant::SettingsTool, [](UpdateWidget* w) {
        emit w->Installer()->output(QStringLiteral("正在解压 fcitx-quillon (1.1.0) 并覆盖 (1.0.9) ...\n"
                                                   "正在设置 fcitx-quillon (1.1.0) ...\n"));
        emit w->Installer()->finished(PackageInstaller::Outcome::Unknown);
    });
});
QUILLON_GALLERY_SHOT(about_update_window_updater, [] {
    return updateWindow(UpdateVariant::Updater, [](UpdateWidget* w) { w->LoadProgress(100, 100); });
});
QUILLON_GALLERY_SHOT(about_password_dialog, [] { return passwordDialog(UpdateVariant::SettingsTool, false); });
QUILLON_GALLERY_SHOT(about_password_dialog_retry, [] { return passwordDialog(UpdateVariant::SettingsTool, true); });
QUILLON_GALLERY_SHOT(updater_password_dialog, [] { return passwordDialog(UpdateVariant::Updater, false); });
