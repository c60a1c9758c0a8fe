// The updater's window: the update tip, and the same window turned into the
// installation window, both with the updater's own style sheet; and the
// notice its 更新 gives while an installation is under way.
#include "customizemessageboxdialog.h"
#include "galleryregistry.h"
#include "updatermainwindow.h"
#include "updatewidget.h"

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
QUILLON_GALLERY_SHOT(updater_installation_under_way, [] {
    // As MsgBoxUtils::NoticeMsgBox shows it, in the updater's style.
    auto* dialog = new CustomizeMessageBoxDialog(UpdateWidget::InstallationUnderWayNotice());
    dialog->SetTitle(QStringLiteral("系统提示"));
    dialog->EnableWithReturnValue(false);
    dialog->setStyleSheet(UpdateTip::StyleSheet());
    return dialog;
});
