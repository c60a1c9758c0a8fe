#include "wordlibaddwidget.h"

#include "config.h"
#include "configbus.h"
#include "corereasontext.h"
#include "importwordlibtemplatedlg.h"
#include "msgboxutils.h"
#include "ui_wordlibaddwidget.h"
#include "utils.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

namespace {

const char kTypedWordsFile[] = "user_wordlib.tmp";
const char kErrorFile[] = "wordlib_file_error_info.txt";
const int kEngineSaveWaitMs = 1000;

const char kOkButtonOff[] =
    "QPushButton { background-color: rgb(230, 230, 230); border: 1px solid rgb(212, 212, 212); }";
const char kOkButtonOn[] =
    "QPushButton { background-color: white; border: 1px solid rgb(77, 156, 248); border-radius: 1px;"
    " color: rgb(77, 156, 248); }"
    "QPushButton:hover, QPushButton:pressed { background-color: rgb(77, 156, 248); border: none;"
    " border-radius: 1px; color: white; }";

const QStringList& TipLines()
{
    static const QStringList lines{
        QStringLiteral("1.每行不能超过8个字，多余的会"),
        QStringLiteral("被抛弃。"),
        QStringLiteral("2.系统会自动为汉字注音，不需要"),
        QStringLiteral("手动注音，多音字除外。"),
        QStringLiteral("3.多音字请直接在读音的后边添加"),
        QStringLiteral("拼音，例：快乐le每一天。"),
        QStringLiteral("4.文本中除拼音外，不要包含数字、"),
        QStringLiteral("标点、特殊字符号及图案，含以"),
        QStringLiteral("上内容将会被过滤。"),
        QStringLiteral("例： 没mei精打采 ；神出鬼没mo") + QString(24, QLatin1Char(' ')),
    };
    return lines;
}

void Announce(const char* name, const QString& value)
{
    ConfigBus::instance()->valueChanged(QString::fromLatin1(name), value);
}

void Announce(const char* name, int value)
{
    ConfigBus::instance()->valueChanged(QString::fromLatin1(name), value);
}

} // namespace

WordlibAddWidget::WordlibAddWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_WordlibAddWidget)
{
    ui->setupUi(this);
    Init();
}

WordlibAddWidget::~WordlibAddWidget()
{
    // The engine was told to leave its user library alone: whatever ends
    // the page (the tool closing during an import) must allow it again, and
    // only once the tool no longer touches the library.
    const bool held = m_busy || m_timer.isActive() || m_readingResult;
    m_timer.stop();
    // A read of the error file holds nothing of the page's: it only has to
    // stop soon, since the application waits for it at its end.
    if (m_readCancelled)
        m_readCancelled->store(true);
    if (m_busy) {
        m_watcher->waitForFinished();
        m_busy = false;
        m_runDir.clear();  // removed by the run
    }
    if (held)
        EndRun();
    else if (!m_runDir.isEmpty())
        WorkDir().removeRunDir(m_runDir);
}

QString WordlibAddWidget::ErrorFilePath()
{
    return WorkDir::defaultPath() + QLatin1String(kErrorFile);
}

void WordlibAddWidget::Init()
{
    ui->tip_label->setText(TipLines().join(QLatin1Char('\n')));
    ui->lable_export_by_file->setText(
        QStringLiteral("从文本导入:\n1.\n2.文件编码需是utf-8编码"));
    m_watcher = new QFutureWatcher<WordlibTool::ImportResult>(this);
    m_busy = false;
    m_timer.setSingleShot(true);
    SetOkButtonDisable();
    for (QPushButton* button : {ui->import_push_button, ui->return_push_button, ui->import_from_file_push_button})
        button->setProperty("type", QStringLiteral("normalBtn"));
    ui->template_btn->setProperty("type", QStringLiteral("puretextbtn"));
    ui->template_btn->setCursor(Qt::PointingHandCursor);
    PlaceTemplateButton();

    connect(ui->return_push_button, &QPushButton::clicked, this, &WordlibAddWidget::OnReturnButtonClicked);
    connect(ui->import_push_button, &QPushButton::clicked, this, &WordlibAddWidget::OnImportButtonClicked);
    connect(ui->import_from_file_push_button, &QPushButton::clicked, this,
            &WordlibAddWidget::OnImportFromFileClicked);
    connect(ui->textEdit, &QTextEdit::textChanged, this, &WordlibAddWidget::OnTextChanged);
    connect(ui->template_btn, &QPushButton::clicked, this, &WordlibAddWidget::OnTemplateBtnClicked);
    connect(m_watcher, &QFutureWatcher<WordlibTool::ImportResult>::finished, this,
            &WordlibAddWidget::OnToolRunFinished);
    m_reportWatcher = new QFutureWatcher<ImportErrorFile::Report>(this);
    connect(m_reportWatcher, &QFutureWatcher<ImportErrorFile::Report>::finished, this,
            &WordlibAddWidget::OnToolFailureRead);
}

void WordlibAddWidget::PlaceTemplateButton()
{
    // "示例" follows "1." on the second line of the import hint.
    QLabel* hint = ui->lable_export_by_file;
    QPushButton* button = ui->template_btn;
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
    button->ensurePolished();
    button->resize(button->sizeHint().width(), hint->fontMetrics().lineSpacing() + 4);
    const int lineTop = hint->contentsMargins().top() + hint->fontMetrics().lineSpacing();
    button->move(hint->fontMetrics().horizontalAdvance(QStringLiteral("1.")), lineTop - 2);
    button->show();
}

// ---------------------------------------------------------------- the OK button

void WordlibAddWidget::SetOkButtonEnable()
{
    ui->import_push_button->setEnabled(true);
    ui->import_push_button->setStyleSheet(QString::fromLatin1(kOkButtonOn));
}

void WordlibAddWidget::SetOkButtonDisable()
{
    ui->import_push_button->setEnabled(false);
    ui->import_push_button->setStyleSheet(QString::fromLatin1(kOkButtonOff));
}

void WordlibAddWidget::OnTextChanged()
{
    QString text = ui->textEdit->toPlainText();
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    if (text.isEmpty())
        SetOkButtonDisable();
    else
        SetOkButtonEnable();
}

// ---------------------------------------------------------------- starting a run

QString WordlibAddWidget::TakeRunDir(QString* error)
{
    // A second request during the wait replaces the first one's files.
    if (!m_runDir.isEmpty())
        WorkDir().removeRunDir(m_runDir);
    WorkDir work;
    m_runDir = work.createRunDir(QStringLiteral("wordlib-add-"));
    if (m_runDir.isEmpty()) {
        Utils::WriteLogToFile(work.errorString());
        QString dir = work.path();
        dir.chop(1);
        if (error)
            *error = CoreReasonText::Work(work.reason(), dir);
    }
    return m_runDir;
}

bool WordlibAddWidget::WriteTextEditContentToTmpFile(const QString& text)
{
    const QString runDir = TakeRunDir();
    if (runDir.isEmpty())
        return false;
    // The tool reads the file as UTF-8, whatever the locale.
    WorkDir run(runDir);
    return run.writeFile(QLatin1String(kTypedWordsFile), text.toUtf8());
}

void WordlibAddWidget::AskEngineToHoldUserWordlib()
{
    Announce("saveUserWordlib", QString());
    Announce("userWordlibCanSave", 0);
}

void WordlibAddWidget::StartWait(void (WordlibAddWidget::*run)())
{
    disconnect(&m_timer, &QTimer::timeout, nullptr, nullptr);
    connect(&m_timer, &QTimer::timeout, this, run);
    m_timer.start(kEngineSaveWaitMs);
}

void WordlibAddWidget::OnImportButtonClicked()
{
    const QString text = ui->textEdit->toPlainText();
    if (IsBusy() || text.isEmpty())
        return;
    if (!WriteTextEditContentToTmpFile(text))
        return;
    AskEngineToHoldUserWordlib();
    StartWait(&WordlibAddWidget::OnWriteToUwlDone);
}

void WordlibAddWidget::OnWriteToUwlDone()
{
    disconnect(&m_timer, &QTimer::timeout, nullptr, nullptr);
    CallWordlibTool({QStringLiteral("-append"), m_runDir + QLatin1String(kTypedWordsFile), Config::GetUserUwlPath()});
}

void WordlibAddWidget::OnImportFromFileClicked()
{
    if (IsBusy())
        return;
    QFileDialog dialog(this, QStringLiteral("选择词库文本"), QDir::homePath(), tr("File(*.txt)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_chosenFile = dialog.selectedFiles().first();
    QString why;
    if (TakeRunDir(&why).isEmpty()) {
        // Nothing was asked of the engine yet: there is no run to end.
        ShowNotice(QStringLiteral("无法创建临时文件夹, 导入失败！\n%1").arg(why));
        return;
    }
    // The box shows this import's result only: nothing of an earlier one.
    ui->textEdit->clear();
    AskEngineToHoldUserWordlib();
    StartWait(&WordlibAddWidget::ImportWordlibFromTxtFile);
}

void WordlibAddWidget::ImportWordlibFromTxtFile()
{
    disconnect(&m_timer, &QTimer::timeout, nullptr, nullptr);
    CallWordlibTool({QStringLiteral("-combine-uwl-text"), m_chosenFile, Config::GetUserUwlPath()});
}

void WordlibAddWidget::CallWordlibTool(const QStringList& arguments)
{
    const QString program = WordlibTool::Program();
    const QString library = Config::GetUserUwlPath();
    if (!QFileInfo::exists(library))
        Announce("loadWordlib", QString());
    if (!QFileInfo::exists(program) || arguments.size() != 3 || m_runDir.isEmpty()) {
        ShowNotice(QStringLiteral("找不到导库工具, 导入失败！") + program);
        EndRun();
        return;
    }
    m_busy = true;
    m_errorFileBefore = ImportErrorFile::Stamp::Of(ErrorFilePath());
    const QString runDir = m_runDir;
    m_watcher->setFuture(QtConcurrent::run([arguments, runDir] {
        return WordlibTool::RunOnLibrary(arguments.at(0), arguments.at(1), arguments.at(2), runDir);
    }));
}

// ---------------------------------------------------------------- the end of a run

void WordlibAddWidget::OnToolRunFinished()
{
    m_lastRun = m_watcher->result();
    const ProcessResult& process = m_lastRun.process;
    OnImportDone(process.status == ProcessResult::Status::Finished ? process.exitCode : -1);
}

void WordlibAddWidget::OnImportDone(int exitCode)
{
    m_busy = false;
    m_runDir.clear();  // removed by the run
    const WordlibTool::ImportResult& result = m_lastRun;
    if (!result.process.started()) {
        ShowNotice(QStringLiteral("找不到导库工具, 导入失败！"));
    } else if (result.libraryBusy) {
        ShowNotice(QStringLiteral("用户词库正被其他程序修改, 请稍后再导入！"));
    } else if (!result.lockUnusable.isEmpty()) {
        // Waiting would not help here: say what stands in the way.
        Utils::WriteLogToFile(result.lockUnusable);
        ShowNotice(QStringLiteral("无法锁定用户词库, 导入失败！\n%1")
                       .arg(CoreReasonText::Lock(result.lockReason, result.lockReasonPath)));
    } else if (exitCode == 0 && result.succeeded()) {
        ShowNotice(QStringLiteral("导入成功！"));
        ui->textEdit->clear();
    } else if (result.installFailed) {
        ShowNotice(QStringLiteral("导入失败！"));
    } else {
        ReadToolFailure();  // ends the run once the error file is read
        return;
    }
    EndRun();
}

void WordlibAddWidget::ReadToolFailure()
{
    m_readingResult = true;
    m_readCancelled = std::make_shared<std::atomic<bool>>(false);
    const QString path = ErrorFilePath();
    const ImportErrorFile::Stamp before = m_errorFileBefore;
    const std::shared_ptr<std::atomic<bool>> cancelled = m_readCancelled;
    m_reportWatcher->setFuture(QtConcurrent::run([path, before, cancelled] {
        return ImportErrorFile::Read(path, before, cancelled.get());
    }));
}

void WordlibAddWidget::OnToolFailureRead()
{
    m_readingResult = false;
    m_readCancelled.reset();
    ShowToolFailure(m_reportWatcher->result(), m_lastRun.added);
    EndRun();
}

// The error file holds the refused lines, each followed by its reasons as
// comment lines ("#..."), or only comment lines that say why nothing could
// be imported. The refused lines go back into the box with their reasons, so
// that a second import reads only the user's lines. A file this run did not
// write is an earlier run's and is not shown, nor is anything that is no
// regular file.
void WordlibAddWidget::ShowToolFailure(const ImportErrorFile::Report& report, int added)
{
    if (!report.readable) {
        ShowNotice(QStringLiteral("无法获取导入结果, 导入失败！[%1]").arg(report.path));
        return;
    }
    if (report.refused > 0 && report.refusedLinesListed)
        ui->textEdit->setPlainText(report.ShownText());  // plain text: the file is the tool's, not markup
    if (report.refused > 0)
        ShowNotice(QStringLiteral("导入%1个词, %2行未能导入！").arg(added).arg(report.refused));
    else if (added > 0)
        ShowNotice((QStringList{QStringLiteral("导入%1个词！").arg(added)} + report.reasons).join(QLatin1Char('\n')));
    else
        ShowNotice(report.reasons.isEmpty() ? QStringLiteral("导入失败！") : report.reasons.join(QLatin1Char('\n')));
}

void WordlibAddWidget::EndRun()
{
    if (!m_busy && !m_runDir.isEmpty()) {
        WorkDir().removeRunDir(m_runDir);
        m_runDir.clear();
    }
    Announce("loadWordlib", QString());
    Announce("userWordlibCanSave", 1);
}

void WordlibAddWidget::ShowNotice(const QString& text)
{
    MsgBoxUtils::NoticeMsgBox(text, QStringLiteral("系统提示"), false, this);
}

// ---------------------------------------------------------------- other buttons

void WordlibAddWidget::OnTemplateBtnClicked()
{
    ImportWordlibTemplateDlg dialog(this);
    dialog.SetTemplateText(QStringLiteral("名称=自定义词库\n作者=Tessel拼音输入法\n编辑=1\n\n你好 ni'hao 3000"));
    dialog.exec();
}

void WordlibAddWidget::OnReturnButtonClicked()
{
    ui->textEdit->clear();
    emit ReturnButtonClicked();
}
