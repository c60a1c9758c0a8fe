// The shuangpin scheme manager, the keyboard view of two built-in schemes,
// the new-scheme dialog and the scheme text editor.
#include "galleryregistry.h"

#include "config.h"
#include "editspfiledlg.h"
#include "newschemedlg.h"
#include "spkeyboard.h"
#include "spschemeviewdlg.h"
#include "spschememodel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace {

// Builds the scheme manager and selects `scheme` by its shown text; the list is refreshed and the
// settings loaded before the combo is looked up, so the name can be found among the entries.
QWidget* Manager(const QString& scheme)
{
    auto* dialog = new SPSchemeViewDlg;
    dialog->RefreshTheSchemeList();
    dialog->LoadTheConfig();
    if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("scheme_combo")))
        combo->setCurrentIndex(combo->findText(scheme));
    return dialog;
}

QWidget* Keyboard(const QString& scheme)
{
    auto* keyboard = new SPKeyBoard;
    // The keyboard is drawn from the built-in scheme file, the name with ".ini" appended, under
    // the built-in scheme folder.
    keyboard->SetSpSchemeModel(SpSchemeModel(Config::GetSPFileDir() + scheme + QStringLiteral(".ini")));
    return keyboard;
}

QWidget* NewScheme()
{
    // The widget is reset before either combo is set, so the picks made after it are the ones the
    // shot shows.
    auto* dialog = new NewSchemeDlg;
    dialog->ResetTheWidget();
    auto* base = dialog->findChild<QComboBox*>(QStringLiteral("basic_scheme_combo"));
    base->setCurrentIndex(base->findText(QStringLiteral("小鹤双拼")));
    auto* part = dialog->findChild<QComboBox*>(QStringLiteral("syllable_combo"));
    part->setCurrentIndex(part->findText(QStringLiteral("uo")));
    return dialog;
}

QWidget* Editor()
{
    const QString name = QStringLiteral("我的方案");
    // The editor opens a user scheme by name, so its file is made first in the user scheme folder,
    // copied from the built-in Tessel scheme.
    const QString path = Config::GetSpSchemeDir() + name + QStringLiteral(".ini");
    QDir().mkpath(Config::GetSpSchemeDir());
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is removed
    // and each shot starts from the built-in text.
    QFile::remove(path);
    QFile::copy(Config::GetSPFileDir() + QStringLiteral("Tessel双拼.ini"), path);
    return new EditSPFileDlg(name);
}

} // namespace

QUILLON_GALLERY_SHOT(shuangpin_manager, [] { return Manager(QStringLiteral("Tessel双拼")); });
QUILLON_GALLERY_SHOT(shuangpin_manager_ziranma, [] { return Manager(QStringLiteral("自然码")); });
QUILLON_GALLERY_SHOT(shuangpin_keyboard_tessel, [] { return Keyboard(QStringLiteral("Tessel双拼")); });
QUILLON_GALLERY_SHOT(shuangpin_keyboard_xiaohe, [] { return Keyboard(QStringLiteral("小鹤双拼")); });
QUILLON_GALLERY_SHOT(shuangpin_keyboard_microsoft, [] { return Keyboard(QStringLiteral("微软双拼")); });
QUILLON_GALLERY_SHOT(shuangpin_new_scheme, [] { return NewScheme(); });
QUILLON_GALLERY_SHOT(shuangpin_editor, [] { return Editor(); });
// The active scheme deleted, the default scheme not saved (a user's own
// settings under the file-size limit): it waits for the next 应用.
QUILLON_GALLERY_SHOT(shuangpin_delete_save_failed_notice, [] {
    return SaveFailedNotice(AtomicFile::Reason::TooLarge,
                            QStringLiteral("/home/user/.config/fcitx-quillon/13800138000/config.ini"));
});
