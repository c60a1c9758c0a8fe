/*
 * Shows one text file read-only under a given title. The file is read once, while the dialog is
 * built, and both buttons only close the dialog. ReadFileText is static and is also used by the
 * phrase editing dialog to load its files.
 */
#include "fileviewerdialog.h"

#include "customizeqtextedit.h"
#include "generalstyledefiner.h"
#include "regularfile.h"
#include "ui_fileviewerdialog.h"

#include <QFile>

FileViewerDialog::FileViewerDialog(const QString& title, const QString& filePath, QWidget* parent)
    : CustomizeQWidget(parent)
    , m_title(title)
    , m_filePath(filePath)
    , ui(new Ui_FileViewerDialog)
{
    Init();
}

FileViewerDialog::~FileViewerDialog() = default;

QString FileViewerDialog::ReadFileText(const QString& path)
{
    // Anything that Read does not report as a regular file gives an empty text.
    RegularFile::Found found = RegularFile::Found::Missing;
    QByteArray bytes = RegularFile::Read(path, &found);
    if (found != RegularFile::Found::File)
        return QString();
    // The text ends at the first zero byte: "ab\0cd" gives "ab".
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QString text = QString::fromUtf8(bytes);
    // A leading byte-order mark decodes to U+FEFF and is dropped, so that it does not show in the
    // box.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

void FileViewerDialog::Init()
{
    SetUpCustomizeUI();
    FillDataToTextEdit();
}

void FileViewerDialog::SetUpCustomizeUI()
{
    ui->setupUi(this);
    // Lets the style sheet paint this inner widget's background.
    ui->widget->setAttribute(Qt::WA_StyledBackground);
    ui->title_label->setText(m_title);
    SetStyleSheet();
    connect(ui->close_push_button, &QPushButton::clicked, this, &FileViewerDialog::OnCloseButtonClicked);
    connect(ui->ok_push_button, &QPushButton::clicked, this, &FileViewerDialog::OnOkButtonClicked);
}

void FileViewerDialog::SetStyleSheet()
{
    setStyleSheet(QStringLiteral("#FileViewerDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
}

void FileViewerDialog::FillDataToTextEdit()
{
    // Plain text: the file's content is shown as it is, never as markup.
    ui->textEdit->setPlainText(ReadFileText(m_filePath));
}

void FileViewerDialog::OnOkButtonClicked()
{
    close();
}

void FileViewerDialog::OnCloseButtonClicked()
{
    close();
}
