/*
 * One grid cell for a library record. SetUpElements gives a record on disk a check box whose every
 * state change, programmatic ones included, writes the selection through WordlibSelection. A
 * server-only record gets a download button that emits DownloadWordlib instead. When the page
 * reports the download, OnDownloadDone copies the file into the cloud folder, selects it and swaps
 * the button for a checked box plus the delete button. A confirmed delete reverses this on
 * whichever cell the grid lists at that moment. Controls are held in QPointers, which read null
 * once cleared.
 */
#include "wordlibcellwidget.h"

#include "atomicfile.h"
#include "configbus.h"
#include "corereasontext.h"
#include "msgboxutils.h"
#include "plainservertext.h"
#include "ui_wordlibcellwidget.h"
#include "utils.h"
#include "uwlfilereader.h"
#include "wordlibcatalog.h"
#include "wordlibnetworker.h"
#include "wordlibselection.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>

namespace {

const int kSelectionMargin = 7;

} // namespace

WordlibCellWidget::WordlibCellWidget(const tagWORDLIB_INFO& info, QWidget* parent)
    : QWidget(parent)
    , m_info(info)
    , ui(new Ui_WordlibCellWidget)
{
    ui->setupUi(this);
    // AddCheckBoxToWidget and AddDownloadButtonToWidget add to ui->widget->layout(), which is this
    // layout.
    auto* selection = new QHBoxLayout(ui->widget);
    selection->setContentsMargins(kSelectionMargin, kSelectionMargin, kSelectionMargin, kSelectionMargin);
    // A dynamic property that style sheet property selectors can match.
    ui->label->setProperty("type", QStringLiteral("h2"));
    // The name comes from the server: shown as it is, never as markup. It
    // is cut in the font the style sheet gives the label, which is known
    // only once the label is polished.
    ui->label->SetFullText(PlainServerText::Inline(m_info.viewName));
    ui->label->setToolTip(PlainServerText::ToolTip(m_info.viewName));
    ui->delete_push_button->setCursor(Qt::PointingHandCursor);
}

WordlibCellWidget::~WordlibCellWidget() = default;

void WordlibCellWidget::SetUpElements()
{
    // Only a professional library on disk can be deleted. This connection is why ShowDeleteButton
    // disconnects before connecting again.
    if (m_info.isCloud && m_info.isLocal)
        connect(ui->delete_push_button, &QPushButton::clicked, this, &WordlibCellWidget::OnDeleteButtonClicked);
    else
        ui->delete_push_button->hide();

    // isLocal chooses the control; isSelected only gives the box its first state.
    if (m_info.isLocal)
        AddCheckBoxToWidget(m_info.isSelected);
    else
        AddDownloadButtonToWidget();
}

void WordlibCellWidget::AddCheckBoxToWidget(bool checked)
{
    m_checkBox = new QCheckBox(ui->widget);
    m_checkBox->setObjectName(QStringLiteral("wordlib_check_box"));
    ui->widget->layout()->addWidget(m_checkBox);
    // Connected only after the first state is set: showing a selection
    // changes no setting.
    m_checkBox->setChecked(checked);
    // stateChanged also fires for check() and uncheck(), so those write the selection too. A
    // setChecked that leaves the state as it is emits nothing.
    connect(m_checkBox, &QCheckBox::stateChanged, this, &WordlibCellWidget::OnCheckBoxStateChaged);
}

void WordlibCellWidget::AddDownloadButtonToWidget()
{
    m_downloadButton = new QPushButton(ui->widget);
    m_downloadButton->setObjectName(QStringLiteral("download_push_button"));
    m_downloadButton->setCursor(Qt::PointingHandCursor);
    m_downloadButton->setToolTip(QStringLiteral("下载专业词库"));
    m_downloadButton->setFocusPolicy(Qt::NoFocus);
    m_downloadButton->setStyleSheet(
        QStringLiteral(" QPushButton { border : 0px solid; image : url(:/image/cloud.png); } "));
    ui->widget->layout()->addWidget(m_downloadButton);
    connect(m_downloadButton, &QPushButton::clicked, this, &WordlibCellWidget::OnDownloadButtonClicked);
}

void WordlibCellWidget::check()
{
    if (m_checkBox)
        m_checkBox->setChecked(true);
}

void WordlibCellWidget::uncheck()
{
    if (m_checkBox)
        m_checkBox->setChecked(false);
}

void WordlibCellWidget::OnCheckBoxStateChaged(int state)
{
    // Any state other than Checked unselects.
    if (state == Qt::Checked)
        SelectWordlib(m_info.fileName);
    else
        UnSelectWordlib(m_info.fileName);
}

void WordlibCellWidget::SelectWordlib(const QString& fileName)
{
    WordlibSelection::SelectInConfig(fileName);
}

void WordlibCellWidget::UnSelectWordlib(const QString& fileName)
{
    WordlibSelection::UnselectInConfig(fileName);
}

void WordlibCellWidget::OnDownloadButtonClicked()
{
    emit DownloadWordlib(m_info.fileName);
}

// ---------------------------------------------------------------- download

void WordlibCellWidget::OnDownloadDone(const QString& file_name)
{
    // A report for another file is only logged.
    if (file_name != m_info.fileName) {
        Utils::WriteLogToFile(QStringLiteral("%1 not equal %2").arg(file_name, m_info.fileName));
        return;
    }
    // Without the file in the cloud folder the library is not downloaded:
    // the cell keeps its download button and says why.
    QString why;
    if (!MoveFileToCloudDir(&why)) {
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("词库“%1”下载后未能放入云词库文件夹：%2")
                                      .arg(PlainServerText::Inline(m_info.viewName), why),
                                  QStringLiteral("系统提示"), false, this);
        return;
    }
    // The box added below is connected only after being set checked, so this is the one select of
    // the download.
    SelectWordlib(m_info.fileName);
    ShowDeleteButton();
    // deleteLater defers the deletion to the event loop. Clearing the QPointer lets a later delete
    // add a fresh button.
    if (m_downloadButton) {
        m_downloadButton->hide();
        ui->widget->layout()->removeWidget(m_downloadButton);
        m_downloadButton->deleteLater();
        m_downloadButton.clear();
    }
    if (!m_checkBox)
        AddCheckBoxToWidget(true);
}

bool WordlibCellWidget::MoveFileToCloudDir(QString* why)
{
    const QString cloudDir = WordlibCatalog::DefaultCloudDir();
    const QString source = WordlibNetworker::DownloadedFilePath(m_info.fileName);
    const QString target = cloudDir + m_info.fileName;
    const QFileInfo taken(target);
    // A real directory cannot be replaced. A link to a directory also reports isDir, but it falls
    // through to the link removal below.
    if (taken.isDir() && !taken.isSymLink()) {
        *why = QStringLiteral("文件夹中有一个同名的目录");
        Utils::WriteLogToFile(QStringLiteral("copy wordlib to cloud dir failed: %1 is a directory").arg(target));
        return false;
    }
    // A name taken by something that is no library of this cell (a cell
    // with a download button has none) is replaced. A link there is
    // replaced itself: the library never lands where a stale link points.
    if (taken.isSymLink())
        QFile::remove(target);
    // Starts true so that a failure before the check (folder, open, copy) is not blamed on the
    // file. The check lambda stores its verdict here, which tells a rejected file apart from an
    // I/O failure.
    bool usable = true;
    AtomicFile out(target);
    out.setCheck([&usable](const QString& temp) { return usable = UwlFileReader::IsUsableLibrary(temp); });
    const bool madeDir = Utils::MakeDir(cloudDir);
    // Short-circuit: nothing is opened when the folder cannot be made, and commit runs only after
    // a full copy.
    const bool copied = madeDir && out.open() && out.copyContentFrom(source) && out.commit();
    const QString error = madeDir ? out.errorString() : QStringLiteral("cannot create %1").arg(cloudDir);
    Utils::WriteLogToFile(copied ? QStringLiteral("copy wordlib to cloud dir")
                                 : QStringLiteral("copy wordlib to cloud dir failed: %1 %2").arg(m_info.fileName, error));
    if (!copied && !usable)
        *why = QStringLiteral("下载的文件不是可用的词库");
    else if (!copied)
        *why = madeDir ? CoreReasonText::Replace(out.reason(), out.reasonPath())
                       : QStringLiteral("无法创建文件夹“%1”").arg(cloudDir);
    return copied;
}

void WordlibCellWidget::ShowDeleteButton()
{
    ui->delete_push_button->show();
    // Drops every earlier clicked connection, so a cell connected in SetUpElements and then
    // re-downloaded calls OnDeleteButtonClicked once per click, not twice.
    disconnect(ui->delete_push_button, &QPushButton::clicked, nullptr, nullptr);
    connect(ui->delete_push_button, &QPushButton::clicked, this, &WordlibCellWidget::OnDeleteButtonClicked);
}

// ---------------------------------------------------------------- delete

void WordlibCellWidget::OnDeleteButtonClicked()
{
    // While the question is open the page may fill its grid again (the
    // server's list arrives, a login or logout reloads it), which deletes
    // this cell. The answer is about the library, not about this cell.
    const tagWORDLIB_INFO asked = m_info;
    // The modal question runs an event loop, and self reads null if the cell is deleted meanwhile.
    const QPointer<WordlibCellWidget> self(this);
    const QPointer<QTableWidget> grid = Grid();
    // The question names the library, and Enter keeps it.
    const QString name = asked.viewName.isEmpty() ? asked.fileName : asked.viewName;
    if (!MsgBoxUtils::ConfirmMsgBox(QStringLiteral("确定要删除词库“%1”吗？").arg(PlainServerText::Inline(name))))
        return;
    // With a grid, the lookup by file name may find a cell built after the question opened.
    // Without one, only this cell, if it still exists.
    WordlibCellWidget* listed = grid ? ListedCell(grid, asked.fileName) : self.data();
    // A cell that shows a download button now no longer has a downloaded file to delete.
    if (!listed || !listed->IsDownloadedLibrary()) {
        Utils::WriteLogToFile(QStringLiteral("delete of %1 dropped: no longer listed").arg(asked.fileName));
        MsgBoxUtils::NoticeMsgBox(
            QStringLiteral("词库“%1”已不在列表中，未删除。").arg(PlainServerText::Inline(name)),
            QStringLiteral("系统提示"), false, nullptr);
        return;
    }
    listed->RemoveDownloadedLibrary();
}

void WordlibCellWidget::RemoveDownloadedLibrary()
{
    ui->delete_push_button->hide();
    DeleteFile();
    UnSelectWordlib(m_info.fileName);
    ConfigBus::instance()->valueChanged(QStringLiteral("loadWordlib"), QString());
    if (m_checkBox) {
        m_checkBox->hide();
        ui->widget->layout()->removeWidget(m_checkBox);
        m_checkBox->deleteLater();
        m_checkBox.clear();
    }
    if (!m_downloadButton)
        AddDownloadButtonToWidget();
}

bool WordlibCellWidget::IsDownloadedLibrary() const
{
    // isHidden reflects only an explicit hide, so a cell in a grid that is not shown still counts.
    return m_checkBox && !ui->delete_push_button->isHidden();
}

QTableWidget* WordlibCellWidget::Grid() const
{
    // Cell widgets sit inside the table's viewport rather than directly in the table, so the walk
    // goes past the first parent.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* grid = qobject_cast<QTableWidget*>(above))
            return grid;
    }
    return nullptr;
}

WordlibCellWidget* WordlibCellWidget::ListedCell(QTableWidget* grid, const QString& fileName)
{
    // Row by row; the first cell with the name is returned.
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            auto* cell = qobject_cast<WordlibCellWidget*>(grid->cellWidget(row, column));
            if (cell && cell->m_info.fileName == fileName)
                return cell;
        }
    }
    return nullptr;
}

bool WordlibCellWidget::DeleteFile()
{
    // Always the default cloud folder, which is where MoveFileToCloudDir puts the library.
    return QFile::remove(WordlibCatalog::DefaultCloudDir() + m_info.fileName);
}
