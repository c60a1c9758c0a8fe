/*
 * Collects the gallery's shots in registration order and builds two kinds of shot widgets: the
 * main window opened on a side button's page, and the save-failure notice dialog.
 */
#include "galleryregistry.h"

#include "corereasontext.h"
#include "customizemessageboxdialog.h"
#include "mainwindow.h"
#include "savefailurenotice.h"

#include <QPushButton>

std::vector<GalleryShot>& GalleryRegistry::Shots()
{
    // A function-local static is built on its first call, so static registrations in other files
    // find it ready whatever their initialization order.
    static std::vector<GalleryShot> shots;
    return shots;
}

bool GalleryRegistry::Add(const QString& name, std::function<QWidget*()> make)
{
    Shots().push_back({name, std::move(make)});
    return true;
}

QWidget* MainWindowOnPage(const char* sideButton, const std::function<void(QWidget*)>& prepare)
{
    auto* window = new MainWindow;
    window->show();
    if (auto* button = window->findChild<QPushButton*>(QString::fromLatin1(sideButton)))
        button->click();
    if (prepare)
        prepare(window);
    return window;
}

QWidget* SaveFailedNotice(AtomicFile::Reason reason, const QString& path)
{
    auto* dialog = new CustomizeMessageBoxDialog(SaveFailureNotice::Text(CoreReasonText::Replace(reason, path)));
    dialog->SetTitle(QStringLiteral("系统提示"));
    dialog->EnableWithReturnValue(false);
    return dialog;
}
