/*
 * Lets the user edit the working phrase file as raw text and read the installed instructions, on
 * two pages of one stacked widget switched by two checkable buttons. The constructor builds the
 * form, adds both text edits, loads both files and only then connects the buttons. Saving goes
 * through OnOkButtonClicked, which leaves the dialog open when the write fails.
 */
#include "editphrasefiledialog.h"

#include "atomicfile.h"
#include "corereasontext.h"
#include "customizeqtextedit.h"
#include "fileviewerdialog.h"
#include "generalstyledefiner.h"
#include "msgboxutils.h"
#include "ui_editphrasefiledialog.h"
#include "utils.h"

#include <QFileInfo>
#include <QTextCursor>

namespace {

// The stacked-widget indices the two edits are inserted at and later shown by; inserting and
// showing use the same constants, so they stay in step.
constexpr int kPhrasePage = 2;
constexpr int kInstructionPage = 3;

} // namespace

EditPhraseFileDialog::EditPhraseFileDialog(QWidget* parent)
    : CustomizeQWidget(parent)
    , ui(new Ui_EditPhraseFileDialog)
{
    Init();
}

EditPhraseFileDialog::~EditPhraseFileDialog() = default;

void EditPhraseFileDialog::Init()
{
    SetCustomizeUI();
    // Checked to match the phrase page, which is shown first.
    ui->edit_push_button->setChecked(true);
    // The form must exist before the edits go into its stacked widget, and the edits before
    // anything is loaded into them.
    InsertWidgetIntoStackedWidget();
    LoadDataIntoPhraseWidget();
    LoadDataIntoInstructionWidget();
    ChangeCurrentStackedIndex(kPhrasePage);
    RegisterSlots();
}

void EditPhraseFileDialog::SetCustomizeUI()
{
    // Texts, the two checkable page buttons in their exclusive group and
    // the buttons' looks come with the form.
    ui->setupUi(this);
    SetStyleSheet();
}

void EditPhraseFileDialog::SetStyleSheet()
{
    setStyleSheet(QStringLiteral("#EditPhraseFileDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
}

void EditPhraseFileDialog::InsertWidgetIntoStackedWidget()
{
    m_phraseEdit = new CustomizeQTextEdit(ui->stackedWidget);
    m_phraseEdit->setObjectName(QStringLiteral("phrase_text_edit"));
    // Pasted formatted text arrives as plain text, since the box's content is written to the file
    // as it stands.
    m_phraseEdit->setAcceptRichText(false);
    m_instructionEdit = new CustomizeQTextEdit(ui->stackedWidget);
    m_instructionEdit->setObjectName(QStringLiteral("instruction_text_edit"));
    m_instructionEdit->setReadOnly(true);
    ui->stackedWidget->insertWidget(kPhrasePage, m_phraseEdit);
    ui->stackedWidget->insertWidget(kInstructionPage, m_instructionEdit);
}

void EditPhraseFileDialog::LoadDataIntoPhraseWidget()
{
    // A missing or unreadable file shows as an empty box; OK then writes whatever the box holds as
    // the new file.
    m_phraseEdit->setPlainText(FileViewerDialog::ReadFileText(Utils::GetPhraseFilePath()));
}

void EditPhraseFileDialog::LoadDataIntoInstructionWidget()
{
    m_instructionEdit->setPlainText(
        FileViewerDialog::ReadFileText(Utils::GetQuillONInstallDirPath() + QStringLiteral("phrase/instruction.txt")));
    // Keeps the view at the first line of the instructions.
    m_instructionEdit->moveCursor(QTextCursor::Start);
}

void EditPhraseFileDialog::ChangeCurrentStackedIndex(int index)
{
    ui->stackedWidget->setCurrentIndex(index);
}

void EditPhraseFileDialog::RegisterSlots()
{
    connect(ui->edit_push_button, &QPushButton::clicked, this, &EditPhraseFileDialog::OnEditButtonClicked);
    connect(ui->instruction_push_button, &QPushButton::clicked, this, &EditPhraseFileDialog::OnInstructionButtonClicked);
    connect(ui->ok_push_button, &QPushButton::clicked, this, &EditPhraseFileDialog::OnOkButtonClicked);
    connect(ui->close_push_button, &QPushButton::clicked, this, &EditPhraseFileDialog::OnCloseButtonClicked);
}

void EditPhraseFileDialog::OnEditButtonClicked()
{
    ChangeCurrentStackedIndex(kPhrasePage);
    ui->edit_push_button->setChecked(true);
    ui->ok_push_button->show();
}

void EditPhraseFileDialog::OnInstructionButtonClicked()
{
    ChangeCurrentStackedIndex(kInstructionPage);
    ui->instruction_push_button->setChecked(true);
    // The instructions page has nothing to save, and OK saves the phrase box whichever page shows,
    // so OK is hidden here and shown again by the edit button.
    ui->ok_push_button->hide();
}

void EditPhraseFileDialog::OnOkButtonClicked()
{
    // UTF-8 whatever the locale: the phrase file's readers expect it. The
    // old file becomes ".bak" only once the new one is complete; on failure
    // the file stays as it was and the typed text stays in the box.
    const QString path = Utils::GetPhraseFilePath();
    // The folder is made first, so that a save also works where it does not exist yet.
    Utils::MakeDir(QFileInfo(path).absolutePath());
    const QByteArray text = m_phraseEdit->toPlainText().toUtf8();
    AtomicFile out(path);
    out.setKeepBackup(true);
    // A write the disk does not take in full makes the commit fail.
    if (!out.open() || (out.device()->write(text), !out.commit())) {
        Utils::WriteLogToFile(out.errorString());
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("短语文件保存失败，原文件未改动：%1")
                                      .arg(CoreReasonText::Replace(out.reason(), out.reasonPath())));
        // Returning before close() keeps the dialog open for another try.
        return;
    }
    close();
}

void EditPhraseFileDialog::OnCloseButtonClicked()
{
    close();
}
