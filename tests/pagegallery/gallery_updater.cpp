// The updater's window: the update tip, and the same window turned into the
// installation window, both with the updater's own style sheet; and the
// notice its 更新 gives while an installation is under way.
#include "customizemessageboxdialog.h"
#include "galleryinstallation.h"
#include "galleryregistry.h"
#include "testenv.h"
#include "updatermainwindow.h"
#include "updatewidget.h"

#include <QFile>
#include <QTextEdit>
#include <QUrl>

namespace {

updater::MainWindow* updaterWindow()
{
    auto* window = new updater::MainWindow(nullptr, 0);
    window->setStyleSheet(UpdateTip::StyleSheet());
    return window;
}

} // namespace

QUILLON_GALLERY_SHOT(updater_tip, [] { return updaterWindow(); });
QUILLON_GALLERY_SHOT(updater_install_window, [] {
    updater::MainWindow* window = updaterWindow();
    window->ShowInstallWindow(QString());
    window->InstallWindow()->LoadProgress(4200, 10000);
    return window;
});
// 更新 while no installation ran, the password given; meanwhile another
// start began one: the installation window, which would install the
// package the daemon left in the cache at once, says why it does not.
QUILLON_GALLERY_SHOT(updater_install_window_another_installation, []() -> QWidget* {
    updater::MainWindow* window = updaterWindow();
    const QString address = QStringLiteral("https://127.0.0.1/download?file=") + GalleryInstallation::PackageName();
    const QString info = QStringLiteral("[new_version_info]\nversion=1.1.0\npath=%1\nos_type=uos\naddr_type=server\n"
                                        "md5=%2\n")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(address)), GalleryInstallation::PackageMd5());
    if (!GalleryInstallation::StartAnother(window)
        || !TestEnv::writeConfigFile(QStringLiteral("new_version_info.ini"), info.toUtf8())) {
        delete window;
        return nullptr;
    }
    // Later pictures of the updater's window find no package to install.
    QObject::connect(window, &QObject::destroyed,
                     [] { QFile::remove(TestEnv::configDir() + QStringLiteral("new_version_info.ini")); });
    window->ShowInstallWindow(QStringLiteral("gallery"));
    return window;
});
// 更新 on a system without sudo: no password is asked for, the package the
// daemon left cannot be installed, and the window says why.
QUILLON_GALLERY_SHOT(updater_install_window_sudo_missing, [] {
    updater::MainWindow* window = updaterWindow();
    window->ShowInstallWindow(QString());
    UpdateWidget* w = window->InstallWindow();
    w->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(UpdateWidget::SudoMissingNotice());
    w->InstallDone(false);
    return window;
});
QUILLON_GALLERY_SHOT(updater_installation_under_way, [] {
    // As MsgBoxUtils::NoticeMsgBox shows it, in the updater's style.
    auto* dialog = new CustomizeMessageBoxDialog(UpdateWidget::InstallationUnderWayNotice());
    dialog->SetTitle(QStringLiteral("系统提示"));
    dialog->EnableWithReturnValue(false);
    dialog->setStyleSheet(UpdateTip::StyleSheet());
    return dialog;
});
