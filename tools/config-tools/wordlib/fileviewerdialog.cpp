#include "fileviewerdialog.h"

#include "customizeqtextedit.h"
#include "generalstyledefiner.h"
#include "phrasedialogparts.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FileViewerDialog::FileViewerDialog(const QString& title, const QString& filePath, QWidget* parent)
    : CustomizeQWidget(parent)
    , m_title(title)
    , m_filePath(filePath)
{
    Init();
}

FileViewerDialog::~FileViewerDialog() = default;

QString FileViewerDialog::ReadFileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QString text = QString::fromUtf8(bytes);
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
    setObjectName(QStringLiteral("FileViewerDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(371, 500);
    const PhraseDialogParts::TitleBand band = PhraseDialogParts::MakeTitleBand(this, m_title);
    m_titleLabel = band.title;
    m_textEdit = new CustomizeQTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setReadOnly(true);
    QPushButton* ok = PhraseDialogParts::MakeButton(this, "ok_push_button", QStringLiteral("确定"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 15);
    layout->addWidget(band.band);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(15, 5, 15, 0);
    body->addWidget(m_textEdit, 1);
    body->addLayout(PhraseDialogParts::ButtonRow(ok));
    layout->addLayout(body, 1);
    SetStyleSheet();

    connect(band.close, &QPushButton::clicked, this, &FileViewerDialog::OnCloseButtonClicked);
    connect(ok, &QPushButton::clicked, this, &FileViewerDialog::OnOkButtonClicked);
}

void FileViewerDialog::SetStyleSheet()
{
    setStyleSheet(QStringLiteral("#FileViewerDialog  {  %1  } ").arg(GeneralStyleDefiner::BorderStyle()));
}

void FileViewerDialog::FillDataToTextEdit()
{
    // Plain text: the file's content is shown as it is, never as markup.
    m_textEdit->setPlainText(ReadFileText(m_filePath));
}

void FileViewerDialog::OnOkButtonClicked()
{
    close();
}

void FileViewerDialog::OnCloseButtonClicked()
{
    close();
}
