/*
 * Builds the scheme-text editor in code and drives it. The constructor lays out the controls,
 * reads the scheme file of the given name into the text box and keeps that text as the loaded
 * version. On "确定" the checker compares the loaded text with the edited one. Only when the check
 * passes is the checker's rebuilt text written to the file, Saved emitted and the dialog closed.
 * Any failure is shown in a notice box and leaves the dialog open.
 */
#include "editspfiledlg.h"

#include "atomicfile.h"
#include "config.h"
#include "corereasontext.h"
#include "customizeqtextedit.h"
#include "msgboxutils.h"
#include "spdialogparts.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("提示");
}

void Ui_EditSPFileDialog::setupUi(QWidget* dialog)
{
    using namespace SpDialogParts;
    dialog->setObjectName(QStringLiteral("EditSPFileDialog"));
    dialog->resize(371, 433);
    dialog->setMinimumWidth(371);
    auto* page = new QVBoxLayout(dialog);
    page->setContentsMargins(16, 4, 4, 16);

    auto* top = new QHBoxLayout();
    sp_name_label = MakeLabel(dialog, QStringLiteral("sp_name_label"), QString(), "h1");
    sp_name_label->setFixedSize(280, 50);
    close_pushButton = MakeButton(dialog, QStringLiteral("close_pushButton"), QString(), "closeBtn");
    close_pushButton->setFixedSize(30, 30);
    top->addWidget(sp_name_label);
    top->addStretch();
    top->addWidget(close_pushButton, 0, Qt::AlignTop);
    page->addLayout(top);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(0, 0, 12, 0);
    sp_content_textEdit = new CustomizeQTextEdit(dialog);
    sp_content_textEdit->setObjectName(QStringLiteral("sp_content_textEdit"));
    // Rich text is refused, so pasted content arrives as plain scheme lines.
    sp_content_textEdit->setAcceptRichText(false);
    body->addWidget(sp_content_textEdit);
    auto* buttons = new QHBoxLayout();
    ok_pushButton = MakeButton(dialog, QStringLiteral("ok_pushButton"), QStringLiteral("确定"), "normalBtn");
    ok_pushButton->setFixedSize(80, 31);
    buttons->addStretch();
    buttons->addWidget(ok_pushButton);
    body->addLayout(buttons);
    page->addLayout(body);
}

EditSPFileDlg::EditSPFileDlg(const QString& name, QWidget* parent)
    : CustomizeQWidget(parent)
    , ui(new Ui_EditSPFileDialog)
    , m_name(name)
{
    ui->setupUi(this);
    // The selector matches the object name setupUi gives the dialog.
    SpDialogParts::ApplyBorder(this, QStringLiteral("#EditSPFileDialog  {  %1  } "));
    connect(ui->close_pushButton, &QPushButton::clicked, this, &EditSPFileDlg::ToClose);
    connect(ui->ok_pushButton, &QPushButton::clicked, this, &EditSPFileDlg::SaveFile);
    InitAllKeys();
    ui->sp_name_label->setText(name);
    FillSPContent();
}

EditSPFileDlg::~EditSPFileDlg()
{
    delete ui;
}

QString EditSPFileDlg::SchemeFilePath() const
{
    // For the name "abc" this is GetSpSchemeDir() followed directly by "abc.ini".
    return Config::GetSpSchemeDir() + m_name + QStringLiteral(".ini");
}

void EditSPFileDlg::FillSPContent()
{
    const RegularFile scheme(SchemeFilePath());
    QFile file;
    // The open fails both when no file is there and when something else occupies the path;
    // occupied() tells the two apart for the message.
    if (!scheme.open(file)) {
        // What stands there is said, never waited on.
        const QString text = scheme.occupied()
            ? CoreReasonText::Open(scheme.found(), SchemeFilePath())
            : QStringLiteral("双拼文件不存在！");
        MsgBoxUtils::NoticeMsgBox(text, kTitle, false);
        // Returning here leaves both the text box and m_loadedText empty, so a later check has no
        // loaded parts to require.
        return;
    }
    QByteArray bytes = file.readAll();
    // Text from the first NUL byte on is dropped; for example, "zh=V\0junk" shows as "zh=V".
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    ui->sp_content_textEdit->setPlainText(QString::fromUtf8(bytes));
    // The loaded text is read back from the box, so it has the same form the edited text will have
    // when it is read.
    m_loadedText = ui->sp_content_textEdit->toPlainText();
}

void EditSPFileDlg::InitAllKeys()
{
    m_checker.InitAllKeys();
}

void EditSPFileDlg::ParseProjectToKeyContainer(const QString& text)
{
    m_checker.ParseProjectToKeyContainer(text);
}

bool EditSPFileDlg::FillKeyMap(const QString& part, const QString& value, KEY_TYPE section)
{
    return m_checker.FillKeyMap(part, value, section);
}

bool EditSPFileDlg::Valid()
{
    // The loaded text fixes which parts must appear, and the edited text supplies their keys.
    return m_checker.Check(m_loadedText, ui->sp_content_textEdit->toPlainText());
}

QString EditSPFileDlg::ShowErrorInfo() const
{
    return m_checker.ErrorMessage();
}

void EditSPFileDlg::ToClose()
{
    close();
}

void EditSPFileDlg::SaveFile()
{
    // A failed check lists every problem the checker found in one notice and writes nothing.
    if (!Valid()) {
        MsgBoxUtils::NoticeMsgBox(ShowErrorInfo(), kTitle, false);
        return;
    }
    // UTF-8 like every scheme file, whatever the locale; replaced whole,
    // so a failed write leaves the old scheme.
    if (!AtomicFile::writeFile(SchemeFilePath(), m_checker.SavedText().toUtf8())) {
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("方案保存失败"), kTitle, false);
        return;
    }
    // Saved is emitted only after the write has succeeded.
    emit Saved();
    close();
}
