// The About page, the check-failed page, the installation window in its
// phases and the password dialogs.
#include "../about/fakeinstalltools.h"
#include "aboutstackedwidget.h"
#include "galleryregistry.h"
#include "generalstyledefiner.h"
#include "packagecache.h"
#include "packageinstaller.h"
#include "passworddialog.h"
#include "testenv.h"
#include "updatewidget.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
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

// An update whose package is already in the cache, installed by the fake
// sudo and dpkg of the tests, dpkg held while it runs: the window as it
// shows the running installation. Null when the fakes are not in place.
QWidget* installingCachedPackage()
{
    const QString password = QStringLiteral("gallery");
    const QByteArray package = QByteArray("!<arch>\ndebian-binary   2.0\n").repeated(100);
    if (!FakeInstallTools::Install(password)
        || QStandardPaths::findExecutable(QStringLiteral("sudo")) != TestEnv::fakeBinDir() + QStringLiteral("/sudo")
        || !FakeInstallTools::SetToolOutput(QStringLiteral("dpkg"),
                                            "(正在读取数据库 ... 系统当前共安装有 1024 个文件和目录。)\n"
                                            "准备解压 .../fcitx-quillon_1.1.0_arm64.deb  ...\n"
                                            "正在解压 fcitx-quillon (1.1.0) 并覆盖 (1.0.9) ...\n",
                                            "", 0)
        || !FakeInstallTools::Hold(QStringLiteral("dpkg"), "正在设置 fcitx-quillon (1.1.0) ...\n")
        || !PackageCache::EnsureDir()
        || !TestEnv::writeFile(PackageCache::DirPath() + QStringLiteral("fcitx-quillon_1.1.0_arm64.deb"), package))
        return nullptr;
    auto* window = new UpdateWidget(nullptr, UpdateVariant::SettingsTool);
    styled(window);
    QObject::connect(window, &QObject::destroyed, [] { FakeInstallTools::Release(QStringLiteral("dpkg")); });
    window->SetDownloadUrl(QStringLiteral("https://127.0.0.1/download?file=fcitx-quillon_1.1.0_arm64.deb"));
    window->SetPassword(password);
    window->SetPackageMd5(QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex()));
    window->StartUpdate();
    auto* output = window->findChild<QTextEdit*>(QStringLiteral("textEdit"));
    // dpkg's first lines belong to the picture.
    if (!QTest::qWaitFor([&] { return output->toPlainText().contains(QStringLiteral("正在解压")); }, 30000)) {
        delete window;
        return nullptr;
    }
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
    return updateWindow(UpdateVariant::SettingsTool, [](UpdateWidget* w) {
        w->findChild<QTextEdit*>(QStringLiteral("textEdit"))
            ->setPlainText(QStringLiteral("正在选中未选择的软件包 fcitx-quillon。\n正在解压 fcitx-quillon (1.1.0) ...\n"));
        w->InstallDone(true);
    });
});
QUILLON_GALLERY_SHOT(about_update_window_failed, [] {
    return updateWindow(UpdateVariant::SettingsTool, [](UpdateWidget* w) {
        w->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("安装包下载异常"));
        w->InstallDone(false);
    });
});
QUILLON_GALLERY_SHOT(about_update_window_install_failed, [] {
    return updateWindow(UpdateVariant::SettingsTool, [](UpdateWidget* w) {
        emit w->Installer()->output(QStringLiteral("正在设置 fcitx-quillon (1.1.0) ...\n"
                                                   "dpkg: 处理软件包 fcitx-quillon (--configure)时出错：\n"
                                                   " 已安装 fcitx-quillon 软件包 post-installation 脚本 子进程返回错误状态 1\n"
                                                   "在处理时有错误发生：\n fcitx-quillon\n"));
        emit w->Installer()->finished(false);
    });
});
// Another start began an installation between the question and this one's
// start: nothing is started, and the window says why.
QUILLON_GALLERY_SHOT(about_update_window_another_installation, [] {
    return updateWindow(UpdateVariant::SettingsTool, [](UpdateWidget* w) {
        w->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(UpdateWidget::InstallationUnderWayNotice());
        w->InstallDone(false);
    });
});
QUILLON_GALLERY_SHOT(about_update_window_updater, [] {
    return updateWindow(UpdateVariant::Updater, [](UpdateWidget* w) { w->LoadProgress(100, 100); });
});
QUILLON_GALLERY_SHOT(about_password_dialog, [] { return passwordDialog(UpdateVariant::SettingsTool, false); });
QUILLON_GALLERY_SHOT(about_password_dialog_retry, [] { return passwordDialog(UpdateVariant::SettingsTool, true); });
QUILLON_GALLERY_SHOT(updater_password_dialog, [] { return passwordDialog(UpdateVariant::Updater, false); });
