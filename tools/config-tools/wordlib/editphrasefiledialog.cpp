#include "editphrasefiledialog.h"

#include "atomicfile.h"
#include "customizeqtextedit.h"
#include "fileviewerdialog.h"
#include "generalstyledefiner.h"
#include "msgboxutils.h"
#include "phrasedialogparts.h"
#include "utils.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr int kPhrasePage = 2;
constexpr int kInstructionPage = 3;

} // namespace

EditPhraseFileDialog::EditPhraseFileDialog(QWidget* parent)
    : CustomizeQWidget(parent)
{
    Init();
}

EditPhraseFileDialog::~EditPhraseFileDialog() = default;

void EditPhraseFileDialog::Init()
{
    SetCustomizeUI();
    m_editButton->setChecked(true);
    InsertWidgetIntoStackedWidget();
    LoadDataIntoPhraseWidget();
    LoadDataIntoInstructionWidget();
    ChangeCurrentStackedIndex(kPhrasePage);
    RegisterSlots();
}

void EditPhraseFileDialog::SetCustomizeUI()
{
    setObjectName(QStringLiteral("EditPhraseFileDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(371, 500);
    using PhraseDialogParts::MakeButton;
    m_closeButton = MakeButton(this, "close_push_button", QString(), "closeBtn");
    m_closeButton->setFixedSize(30, 30);
    m_editButton = MakeButton(this, "edit_push_button", QStringLiteral("编辑"));
    m_instructionButton = MakeButton(this, "instruction_push_button", QStringLiteral("说明"));
    m_okButton = MakeButton(this, "ok_push_button", QStringLiteral("确定"));
    m_editButton->setCheckable(true);
    m_instructionButton->setCheckable(true);
    m_pageButtons = new QButtonGroup(this);
    m_pageButtons->setExclusive(true);
    m_pageButtons->addButton(m_editButton);
    m_pageButtons->addButton(m_instructionButton);

    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    for (const char* name : {"page", "page_2"}) {
        auto* page = new QWidget(m_stackedWidget);
        page->setObjectName(QString::fromLatin1(name));
        m_stackedWidget->addWidget(page);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 1, 1, 15);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 10, 0, 0);
    top->addWidget(m_editButton, 0, Qt::AlignBottom);
    top->addWidget(m_instructionButton, 0, Qt::AlignBottom);
    top->addStretch(1);
    top->addWidget(m_closeButton, 0, Qt::AlignTop);
    layout->addLayout(top);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 5, 14, 0);
    body->addWidget(m_stackedWidget, 1);
    body->addLayout(PhraseDialogParts::ButtonRow(m_okButton));
    layout->addLayout(body, 1);
    SetStyleSheet();
}

void EditPhraseFileDialog::SetStyleSheet()
{
    setStyleSheet(QStringLiteral("#EditPhraseFileDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
}

void EditPhraseFileDialog::InsertWidgetIntoStackedWidget()
{
    m_phraseEdit = new CustomizeQTextEdit(m_stackedWidget);
    m_phraseEdit->setObjectName(QStringLiteral("phrase_text_edit"));
    m_phraseEdit->setAcceptRichText(false);
    m_instructionEdit = new CustomizeQTextEdit(m_stackedWidget);
    m_instructionEdit->setObjectName(QStringLiteral("instruction_text_edit"));
    m_instructionEdit->setReadOnly(true);
    m_stackedWidget->insertWidget(kPhrasePage, m_phraseEdit);
    m_stackedWidget->insertWidget(kInstructionPage, m_instructionEdit);
}

void EditPhraseFileDialog::LoadDataIntoPhraseWidget()
{
    m_phraseEdit->setPlainText(FileViewerDialog::ReadFileText(Utils::GetPhraseFilePath()));
}

void EditPhraseFileDialog::LoadDataIntoInstructionWidget()
{
    m_instructionEdit->setPlainText(
        FileViewerDialog::ReadFileText(Utils::GetQuillONInstallDirPath() + QStringLiteral("phrase/instruction.txt")));
    m_instructionEdit->moveCursor(QTextCursor::Start);
}

void EditPhraseFileDialog::ChangeCurrentStackedIndex(int index)
{
    m_stackedWidget->setCurrentIndex(index);
}

void EditPhraseFileDialog::RegisterSlots()
{
    connect(m_editButton, &QPushButton::clicked, this, &EditPhraseFileDialog::OnEditButtonClicked);
    connect(m_instructionButton, &QPushButton::clicked, this, &EditPhraseFileDialog::OnInstructionButtonClicked);
    connect(m_okButton, &QPushButton::clicked, this, &EditPhraseFileDialog::OnOkButtonClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &EditPhraseFileDialog::OnCloseButtonClicked);
}

void EditPhraseFileDialog::OnEditButtonClicked()
{
    ChangeCurrentStackedIndex(kPhrasePage);
    m_editButton->setChecked(true);
    m_okButton->show();
}

void EditPhraseFileDialog::OnInstructionButtonClicked()
{
    ChangeCurrentStackedIndex(kInstructionPage);
    m_instructionButton->setChecked(true);
    m_okButton->hide();
}

void EditPhraseFileDialog::OnOkButtonClicked()
{
    // UTF-8 whatever the locale: the phrase file's readers expect it. The
    // old file becomes ".bak" only once the new one is complete; on failure
    // the file stays as it was and the typed text stays in the box.
    const QString path = Utils::GetPhraseFilePath();
    Utils::MakeDir(QFileInfo(path).absolutePath());
    QString why;
    if (!AtomicFile::writeFile(path, m_phraseEdit->toPlainText().toUtf8(), true, AtomicFile::Check(), &why)) {
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("短语文件保存失败，原文件未改动：%1").arg(why));
        return;
    }
    close();
}

void EditPhraseFileDialog::OnCloseButtonClicked()
{
    close();
}
