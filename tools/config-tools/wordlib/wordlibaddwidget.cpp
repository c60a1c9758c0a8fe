#include "wordlibaddwidget.h"

#include "config.h"
#include "configbus.h"
#include "corereasontext.h"
#include "importwordlibtemplatedlg.h"
#include "libraryturn.h"
#include "msgboxutils.h"
#include "ui_wordlibaddwidget.h"
#include "utils.h"
#include "workdir.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QtConcurrent>

#include <algorithm>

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

// What the line below the box says while the import waits for `why`;
// `boxHeld`: the box takes no typing meanwhile.
QString WaitLineText(const QString& why, bool boxHeld)
{
    QString text = why;
    if (boxHeld)
        text += QStringLiteral("\n导入结束前输入框不能修改");
    return text;
}

// The import waits for the clear this window asked for before it: the only
// run of this window that can be.
QString ImportAfterClearText()
{
    return QStringLiteral("本窗口的清空结束后即导入, 请稍候");
}

// Why the import waits, for a run asked for before it.
QString TurnWaitText(LibraryTurn::Holder holder)
{
    return holder == LibraryTurn::Holder::ThisProcess ? ImportAfterClearText()
                                                      : WordlibTool::WaitingForAnotherWindowText();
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
    const bool held = m_busy || m_readingResult;
    // A read of the error file holds nothing of the page's: it only has to
    // stop soon, since the application waits for it at its end. So does a
    // run: one that has not started the tool yet gives up, a running tool
    // is stopped.
    if (m_readCancelled)
        m_readCancelled->store(true);
    if (m_runCancelled)
        m_runCancelled->store(true);
    if (m_runStopped)
        m_runStopped->store(true);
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
    // Hidden, the line still keeps the buttons at the right, and room for
    // its two lines.
    QStringList waits;
    for (const QString& why :
         {WordlibTool::WaitingText(), WordlibTool::WaitingForAnotherWindowText(), ImportAfterClearText()})
        waits << WaitLineText(why, false) << WaitLineText(why, true);
    ui->wait_label->SetTextsToKeepRoomFor(waits);
    ShowWaitForLibrary(false);
    SetOkButtonDisable();
    for (QPushButton* button : {ui->import_push_button, ui->return_push_button, ui->import_from_file_push_button})
        button->setProperty("type", QStringLiteral("normalBtn"));
    ui->template_btn->setProperty("type", QStringLiteral("puretextbtn"));
    ui->template_btn->setCursor(Qt::PointingHandCursor);
    // The link sits on a line of the hint: placed again whenever the fonts
    // are known or change (the style sheet sets them when the page is
    // polished, after this).
    ui->template_btn->setStyleSheet(QStringLiteral("QPushButton { text-align: left; min-height: 0px; }"));
    ui->lable_export_by_file->installEventFilter(this);
    ui->template_btn->installEventFilter(this);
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

bool WordlibAddWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        PlaceTemplateButton();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WordlibAddWidget::PlaceTemplateButton()
{
    // "示例" follows "1." on the second line of the import hint, its text on
    // that line's baseline, so that it touches neither line beside it
    // whatever the two fonts are.
    QLabel* hint = ui->lable_export_by_file;
    QPushButton* button = ui->template_btn;
    const QFontMetrics lines = hint->fontMetrics();
    const QFontMetrics link = button->fontMetrics();
    const QRect text = hint->contentsRect().adjusted(hint->margin(), hint->margin(), -hint->margin(), -hint->margin());
    const int height = qMax(lines.lineSpacing(), link.height());
    // The button centres its text vertically.
    const int linkBaseline = (height - link.height()) / 2 + link.ascent();
    const int baseline = text.top() + lines.lineSpacing() + lines.ascent();
    button->setFixedHeight(height);
    button->resize(qMax(button->sizeHint().width(), button->minimumWidth()), height);
    button->move(text.left() + lines.horizontalAdvance(QStringLiteral("1.")), baseline - linkBaseline);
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

bool WordlibAddWidget::HasWords(const QString& text)
{
    // Every kind of space counts as none: the ideographic space an input
    // method types, no-break and other Unicode spaces, line and paragraph
    // separators.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

void WordlibAddWidget::OnTextChanged()
{
    UpdateOkButton();
}

// A press during a run would do nothing: the button is off, and looks it,
// from the run's start until its end has been shown.
void WordlibAddWidget::UpdateOkButton()
{
    if (!m_runUnderWay && HasWords(ui->textEdit->toPlainText()))
        SetOkButtonEnable();
    else
        SetOkButtonDisable();
}

// ---------------------------------------------------------------- starting a run

QString WordlibAddWidget::TakeRunDir()
{
    WorkDir work;
    m_runDir = work.createRunDir(QStringLiteral("wordlib-add-"));
    if (m_runDir.isEmpty()) {
        // Nothing was asked of the engine yet: there is no run to end.
        Utils::WriteLogToFile(work.errorString());
        QString dir = work.path();
        dir.chop(1);
        ShowNotice(QStringLiteral("没有可用的临时文件夹, 导入失败！\n%1")
                       .arg(CoreReasonText::Work(work.reason(), work.unsafety(), dir)));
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
    if (run.writeFile(QLatin1String(kTypedWordsFile), text.toUtf8()))
        return true;
    Utils::WriteLogToFile(run.errorString());
    ShowNotice(QStringLiteral("无法写入临时文件“%1”, 导入失败！").arg(run.filePath(QLatin1String(kTypedWordsFile))));
    WorkDir().removeRunDir(m_runDir);
    m_runDir.clear();
    return false;
}

bool WordlibAddWidget::AskEngineToHoldUserWordlib()
{
    // Owed from the moment the engine is told, whatever ends the run.
    m_engineHeld = WayOut::Debt(
        QStringLiteral("the engine's user library after an import"),
        [] {
            Announce("loadWordlib", QString());
            Announce("userWordlibCanSave", 1);
        },
        [] {
            Announce("saveUserWordlib", QString());
            Announce("userWordlibCanSave", 0);
        });
    m_engineSaved = QDeadlineTimer(kEngineSaveWaitMs);
    return m_engineHeld.owed();
}

void WordlibAddWidget::EndStepsUnderWay(bool sessionEnds)
{
    if (sessionEnds)
        GiveUpImport();
    if (m_busy) {
        // An end signal while the way out waits here gives the run up
        // (GiveUpImport): the wait for another program is no longer than
        // its own bound, and the rest is given up within moments.
        const QFuture<WordlibTool::ImportResult> run = m_watcher->future();
        WayOut::Instance()->AwaitStep([run] { return run.isFinished(); });
        LogOutcomeOnLeaving(run.result());
    } else if (m_readingResult) {
        // The tool has failed, and nobody reads which lines it refused.
        LogOutcomeOnLeaving(m_lastRun);
    }
}

void WordlibAddWidget::GiveUpImport()
{
    if (m_runCancelled)
        m_runCancelled->store(true);
    // A logout closes the window as its close button does: a tool already
    // running ends within its own bound.
    if (m_runStopped && WayOut::Instance()->FirstSessionEnd() != WayOut::SessionEnd::Logout)
        m_runStopped->store(true);
}

// The window is gone and the process about to go: a notice now would keep
// the process until someone closed a box that belongs to no window, so the
// outcome goes to the tool's log.
void WordlibAddWidget::LogOutcomeOnLeaving(const WordlibTool::ImportResult& result)
{
    const QString imported = m_typedRun ? QStringLiteral("the typed words")
                                        : QStringLiteral("the file %1").arg(m_chosenFile);
    Utils::WriteLogToFile(WordlibTool::LogLine(result, imported));
}

void WordlibAddWidget::OnImportButtonClicked()
{
    const QString text = ui->textEdit->toPlainText();
    if (IsBusy() || !HasWords(text))
        return;
    if (!WriteTextEditContentToTmpFile(text))
        return;
    if (!AskEngineToHoldUserWordlib()) {
        EndRun();
        return;
    }
    OnWriteToUwlDone();
}

void WordlibAddWidget::OnWriteToUwlDone()
{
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
    if (TakeRunDir().isEmpty())
        return;
    // The box keeps what it holds until this import has something to show.
    if (!AskEngineToHoldUserWordlib()) {
        EndRun();
        return;
    }
    ImportWordlibFromTxtFile();
}

void WordlibAddWidget::ImportWordlibFromTxtFile()
{
    CallWordlibTool({QStringLiteral("-combine-uwl-text"), m_chosenFile, Config::GetUserUwlPath()});
}

// The run goes on off the GUI thread from the request on: it waits for the
// library's lock (saying so on the page when another program holds it),
// gives the engine its time to save, and runs the tool.
void WordlibAddWidget::CallWordlibTool(const QStringList& arguments)
{
    m_runUnderWay = true;
    UpdateOkButton();
    const QString program = WordlibTool::Program();
    if (!QFileInfo::exists(program) || arguments.size() != 3 || m_runDir.isEmpty()) {
        if (!QFileInfo::exists(Config::GetUserUwlPath()))
            Announce("loadWordlib", QString());
        ReleaseEngine();
        ShowNotice(QStringLiteral("找不到导库工具, 导入失败！") + program);
        EndRun();
        return;
    }
    m_busy = true;
    m_runCancelled = std::make_shared<std::atomic<bool>>(false);
    m_runStopped = std::make_shared<std::atomic<bool>>(false);
    m_errorFileBefore = ImportErrorFile::Stamp::Of(ErrorFilePath());
    m_typedRun = arguments.first() == QLatin1String("-append");
    HoldBox();
    // Steps of the run reach the page through its event loop. The page
    // waits for the run before it goes, and what is still queued for it
    // then goes with it.
    WordlibTool::Progress progress;
    progress.waiting = [this] {
        QMetaObject::invokeMethod(this, [this] { ShowWaitForLibrary(true); }, Qt::QueuedConnection);
    };
    progress.waitingForTurn = [this](LibraryTurn::Holder holder) {
        QMetaObject::invokeMethod(this, [this, holder] { ShowWaitForTurn(holder); }, Qt::QueuedConnection);
    };
    progress.locked = [this] {
        QMetaObject::invokeMethod(this, [this] { ShowWaitForLibrary(false); }, Qt::QueuedConnection);
    };
    const QString library = arguments.at(2);
    progress.starting = [library] {
        // The engine is told to load a library that is about to be made.
        // Sent from here, not queued to the page: a page that goes right
        // now would drop it, and the run's end (which follows this) would
        // reach the engine without it.
        if (!QFileInfo::exists(library))
            Announce("loadWordlib", QString());
    };
    const std::shared_ptr<std::atomic<bool>> cancelled = m_runCancelled;
    progress.cancelled = [cancelled] { return cancelled->load(); };
    const std::shared_ptr<std::atomic<bool>> stopped = m_runStopped;
    progress.stopped = [stopped] { return stopped->load(); };
    progress.notBefore = m_engineSaved;
    // Taken now, so that the import and a clear, of this window or of
    // another, have the library in the order the user asked for them.
    progress.turn = std::make_shared<LibraryTurn>(library);
    const QString runDir = m_runDir;
    m_watcher->setFuture(QtConcurrent::run([arguments, runDir, progress] {
        return WordlibTool::RunOnLibrary(arguments.at(0), arguments.at(1), arguments.at(2), runDir, progress);
    }));
}

void WordlibAddWidget::ShowWaitForLibrary(bool shown)
{
    ui->wait_label->setText(WaitLineText(WordlibTool::WaitingText(), m_typedRun && ui->textEdit->isReadOnly()));
    ui->wait_label->setVisible(shown);
}

void WordlibAddWidget::ShowWaitForTurn(LibraryTurn::Holder holder)
{
    ui->wait_label->setText(WaitLineText(TurnWaitText(holder), m_typedRun && ui->textEdit->isReadOnly()));
    ui->wait_label->setVisible(true);
}

// The end of a run of typed words empties the box, or puts the lines the
// tool refused in its place: anything typed meanwhile would go with it. So
// from the moment the words are read until that end has been shown, the
// box takes no typing (a file's run never touches what the box holds).
void WordlibAddWidget::HoldBox()
{
    ui->textEdit->setReadOnly(m_typedRun && IsBusy());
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
    // The tool no longer touches the library: the engine may read and save
    // it again now, not only once the user has read the outcome.
    ReleaseEngine();
    ShowWaitForLibrary(false);
    // Let go here: a notice shown now is modal, and the box is emptied
    // right after it, before anything can be typed.
    HoldBox();
    const WordlibTool::ImportResult& result = m_lastRun;
    if (!result.process.started()) {
        ShowNotice(QStringLiteral("找不到导库工具, 导入失败！"));
    } else if (result.keptByAnotherWindow) {
        ShowNotice(WordlibTool::AnotherWindowKeptText(QStringLiteral("未导入任何词, 请稍后再试！")));
    } else if (result.libraryBusy) {
        ShowNotice(QStringLiteral("其他程序正在使用用户词库, 等待%1秒后仍未结束, 未导入任何词, 请稍后再试！")
                       .arg(WordlibTool::LockWaitMs() / 1000));
    } else if (!result.lockUnusable.isEmpty()) {
        // Waiting would not help here: say what stands in the way.
        Utils::WriteLogToFile(result.lockUnusable);
        ShowNotice(QStringLiteral("无法锁定用户词库, 导入失败！\n%1")
                       .arg(CoreReasonText::Lock(result.lockReason, result.lockReasonPath)));
    } else if (exitCode == 0 && result.succeeded()) {
        ShowNotice(QStringLiteral("导入成功！"));
        // Typed words are in the library now; a file import has nothing to
        // show, and leaves what the user typed meanwhile.
        if (m_typedRun)
            ui->textEdit->clear();
    } else if (result.installFailed) {
        ShowInstallFailure(result);
    } else {
        ReadToolFailure();  // ends the run once the error file is read
        return;
    }
    EndRun();
}

void WordlibAddWidget::ShowInstallFailure(const WordlibTool::ImportResult& result)
{
    const QString why = CoreReasonText::Replace(result.fileReason, result.fileReasonPath);
    if (!result.fileError.isEmpty())
        Utils::WriteLogToFile(result.fileError);
    ShowNotice(why.isEmpty() ? QStringLiteral("导入失败！") : QStringLiteral("导入失败！\n%1").arg(why));
}

void WordlibAddWidget::ReadToolFailure()
{
    m_readingResult = true;
    HoldBox();  // held again until the refused lines are in the box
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
    HoldBox();  // let go: the box changes below, before anything can be typed
    if (!report.readable) {
        ShowNotice(QStringLiteral("无法获取导入结果, 导入失败！[%1]").arg(report.path));
        return;
    }
    const bool listed = report.refused > 0 && report.refusedLinesListed;
    // A typed run's words are in the library or among its refused lines; a
    // file's run never read the box, whose words the user may still want.
    const bool keepTyped = listed && !m_typedRun && HasWords(ui->textEdit->toPlainText());
    if (keepTyped)
        AppendFileRefusedLines(report.ShownText());
    else if (listed)
        ui->textEdit->setPlainText(report.ShownText());  // plain text: the file is the tool's, not markup
    if (report.refused > 0) {
        QString notice = QStringLiteral("导入%1个词, %2行未能导入！").arg(added).arg(report.refused);
        if (keepTyped)
            notice += QStringLiteral("\n导入的是文件“%1”中的词, 输入框中原有的词未导入, 仍保留在框中; "
                                     "文件中未能导入的行列在其后。").arg(m_chosenFile);
        ShowNotice(notice);
    } else if (added > 0)
        ShowNotice((QStringList{QStringLiteral("导入%1个词！").arg(added)} + report.reasons).join(QLatin1Char('\n')));
    else
        ShowNotice(report.reasons.isEmpty() ? QStringLiteral("导入失败！") : report.reasons.join(QLatin1Char('\n')));
}

QString WordlibAddWidget::WithFileRefusedLines(const QString& typed, const QString& file, const QString& refused)
{
    QString text = typed;
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text + QStringLiteral("#以下是文件“%1”中未能导入的行:\n").arg(file) + refused;
}

void WordlibAddWidget::AppendFileRefusedLines(const QString& shown)
{
    const QString typed = ui->textEdit->toPlainText();
    ui->textEdit->setPlainText(WithFileRefusedLines(typed, m_chosenFile, shown));
    // The file's part, from the line that names the file, is what the user
    // has to look at now.
    QTextCursor cursor = ui->textEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->textEdit->setTextCursor(cursor);
    ui->textEdit->ensureCursorVisible();
    cursor.setPosition(typed.size() + (typed.endsWith(QLatin1Char('\n')) ? 0 : 1));
    ui->textEdit->setTextCursor(cursor);
    ui->textEdit->ensureCursorVisible();
}

void WordlibAddWidget::ReleaseEngine()
{
    m_engineHeld.pay();
}

void WordlibAddWidget::EndRun()
{
    if (!m_busy && !m_runDir.isEmpty()) {
        WorkDir().removeRunDir(m_runDir);
        m_runDir.clear();
    }
    ReleaseEngine();
    m_runUnderWay = false;
    UpdateOkButton();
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
