// The custom-phrase dialogs: the list with some phrases, the add and edit
// dialogs, the raw file editor with its instructions, the file viewer and
// the delete question.
#include "galleryregistry.h"

#include "addoreditphrasedialog.h"
#include "customizemessageboxdialog.h"
#include "editphrasefiledialog.h"
#include "fileviewerdialog.h"
#include "toviewphrasedialog.h"
#include "utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace {

const char kSamplePhrases[] =
    "\xEF\xBB\xBF"
    "dz[1]=北京市海淀区中关村大街1号\n"
    "yx=someone@example.com\n"
    "qm[3]=此致\n敬礼\n"
    "sj_1=13800138000\n";

// The shots see a working phrase file with a few phrases, as a user has one.
void WriteSamplePhrases()
{
    const QString path = Utils::GetPhraseFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(kSamplePhrases);
}

} // namespace

QUILLON_GALLERY_SHOT(phrase_list_with_phrases, [] {
                         WriteSamplePhrases();
                         return new ToViewPhraseDialog;
                     });
QUILLON_GALLERY_SHOT(phrase_delete_question, [] {
    // As MsgBoxUtils::ConfirmMsgBox shows it: 取消 is the default button.
    auto* dialog = new CustomizeMessageBoxDialog(QStringLiteral("确定要删除吗？"));
    dialog->SetTitle(QStringLiteral("系统提示"));
    dialog->EnableWithReturnValue(true);
    dialog->SetCancelDefault();
    return static_cast<QWidget*>(dialog);
});
QUILLON_GALLERY_SHOT(phrase_add_dialog, [] { return new AddOrEditPhraseDialog(PHRASE_ADD, -1, nullptr); });
QUILLON_GALLERY_SHOT(phrase_edit_dialog, [] {
                         const PHRASE phrase{QStringLiteral("qm"), QStringLiteral("此致\n敬礼"), 3, 0};
                         return new AddOrEditPhraseDialog(PHRASE_EDIT, 2, &phrase);
                     });
QUILLON_GALLERY_SHOT(phrase_file_editor, [] {
                         WriteSamplePhrases();
                         return new EditPhraseFileDialog;
                     });
// The second page: the installed instructions.
QUILLON_GALLERY_SHOT(phrase_file_instructions, [] {
                         auto* editor = new EditPhraseFileDialog;
                         editor->findChild<QPushButton*>(QStringLiteral("instruction_push_button"))->click();
                         return editor;
                     });
QUILLON_GALLERY_SHOT(phrase_file_viewer, [] {
                         WriteSamplePhrases();
                         return new FileViewerDialog(QStringLiteral("系统短语"), Utils::GetPhraseFilePath());
                     });
// 应用 of the phrase list on a full disk: the list stays open.
QUILLON_GALLERY_SHOT(phrase_apply_save_failed_notice, [] {
    return SaveFailedNotice(AtomicFile::Reason::CannotWrite, QStringLiteral("/home/user/.config/fcitx-quillon/config.ini"));
});
