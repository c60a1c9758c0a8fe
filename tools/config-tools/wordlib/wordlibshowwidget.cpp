#include "wordlibshowwidget.h"

#include "config.h"
#include "configbus.h"
#include "corereasontext.h"
#include "libraryturn.h"
#include "messagelinearea.h"
#include "msgboxutils.h"
#include "plainservertext.h"
#include "regularfile.h"
#include "ui_wordlibshowwidget.h"
#include "utils.h"
#include "uwlfilereader.h"
#include "wordlibcellwidget.h"
#include "wordlibnetworker.h"
#include "wordlibselection.h"
#include "wordlibtool.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QtConcurrent>

namespace {

const int kColumns = 3;
const int kColumnWidth = 165;
const int kRowHeight = 40;
const int kFailureIndent = 22;

void Announce(const char* name)
{
    ConfigBus::instance()->valueChanged(QString::fromLatin1(name), QString());
}

void Log(const QString& text)
{
    Utils::WriteLogToFile(text);
}

// What the line says while the clear waits for the import this window
// asked for before it: the only run of this window that can be.
QString ClearAfterImportText()
{
    return QStringLiteral("本窗口的导入结束后即清空用户词库, 请稍候");
}

// Why a request to the server failed, in the words of the page's red line.
QString NoAnswer()
{
    return QStringLiteral("服务器没有应答");
}

QString ErrorStatus(int httpStatus)
{
    return httpStatus > 0 ? QStringLiteral("服务器返回错误（HTTP %1）").arg(httpStatus)
                          : QStringLiteral("服务器返回错误");
}

QString UnreadableAnswer()
{
    return QStringLiteral("服务器的应答无法识别");
}

QString NoConnection()
{
    return QStringLiteral("无法连接服务器，请检查服务器及网络配置");
}

// What the red line may say of the server's list; its room is kept for the
// tallest of them.
QStringList ListFailureTexts()
{
    QStringList texts;
    for (int result : {int(WordlibNetworker::kListTimedOut), int(WordlibNetworker::kListNoStatus),
                       int(WordlibNetworker::kListBadStatus), int(WordlibNetworker::kListNotJson)})
        texts << WordlibShowWidget::ServerListFailureText(result, 503);
    return texts;
}

} // namespace

WordlibShowWidget::WordlibShowWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_WordlibShowWidget)
{
    ui->setupUi(this);
    Init();
}

WordlibShowWidget::~WordlibShowWidget()
{
    // A clear still waiting for another program gives up; the engine was
    // told to clear and must read the library again, whatever the clear
    // did with it.
    if (m_clearCancelled)
        m_clearCancelled->store(true);
    m_clearWatcher->waitForFinished();
    m_clearOwed.pay();
    // The list request runs on a pool thread inside the networker; it ends
    // within its own time limit.
    m_listWatcher->waitForFinished();
    delete m_wordlib_networker;
}

bool WordlibShowWidget::AnalysisUwl(const QString& path, tagWORDLIB_INFO& info)
{
    return UwlFileReader::AnalysisUwl(path, info);
}

void WordlibShowWidget::Init()
{
    m_exportWatcher = new QFutureWatcher<ProcessResult>(this);
    m_listWatcher = new QFutureWatcher<int>(this);
    m_clearWatcher = new QFutureWatcher<WordlibClear::Result>(this);
    m_exporting = false;
    SetUpCustomizeUI();
    RegisterSlots();
    m_cellCount = 0;
    m_wordlib_networker = new WordlibNetworker(nullptr);
    LoadAllWordlibs();
}

void WordlibShowWidget::SetUpCustomizeUI()
{
    ui->tip_wordlib_label_1->setProperty("type", QStringLiteral("h1"));
    ui->tip_word_label_3->setProperty("type", QStringLiteral("h1"));
    ui->tip_wordlib_label_2->setProperty("type", QStringLiteral("h2"));
    for (QPushButton* button :
         {ui->add_word_push_button, ui->export_wordlib_push_button, ui->clear_wordlib_push_button})
        button->setProperty("type", QStringLiteral("normalBtn"));

    QTableWidget* grid = ui->tableWidget;
    grid->setShowGrid(false);
    grid->setColumnCount(kColumns);
    for (int column = 0; column < kColumns; ++column)
        grid->setColumnWidth(column, kColumnWidth);
    grid->horizontalHeader()->setVisible(false);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setAlternatingRowColors(false);
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    grid->setPalette(palette);
    grid->setStyleSheet(QStringLiteral(
        "QTableView{border: 1px solid #CCCCCC;background-color:rgb(255,255,255);}"
        "QTableView::item{padding-left:5px;margin-left:5px;border: none;background-color:rgb(255,255,255);}"));
    // The line beside the heading keeps its room while hidden: the buttons,
    // the heading below and the grid stay where they are when it shows.
    ui->wait_label->SetTextsToKeepRoomFor(
        {WordlibTool::WaitingText(), WordlibTool::WaitingForAnotherWindowText(), ClearAfterImportText()});
    ShowWaitForLibrary(false);
    SetUpFailureLine();
}

// The red line below the heading 分类词库 has its room whether it shows or
// not: the grid never moves or shrinks for it, so no library goes out of
// sight when something fails. A failure that needs more room than the list's
// own failures scrolls inside the line.
void WordlibShowWidget::SetUpFailureLine()
{
    RoomKeepingLabel* line = ui->server_list_tip_label;
    // In from the left as the text above it; an indent would push a text
    // at the top down as well.
    line->setContentsMargins(kFailureIndent, 0, 0, 0);
    line->SetTextsToKeepRoomFor(ListFailureTexts());
    QBoxLayout* heading = ui->list_heading_layout;
    const int at = heading->indexOf(line);
    heading->removeWidget(line);
    m_failureLine = new MessageLineArea(line, this);
    m_failureLine->setObjectName(QStringLiteral("failure_line_area"));
    heading->insertWidget(at, m_failureLine);
    m_failureLine->ShowText(QString());
}

void WordlibShowWidget::RegisterSlots()
{
    connect(m_listWatcher, &QFutureWatcher<int>::finished, this, &WordlibShowWidget::OnHandleRemoteWordlibInfo);
    connect(ui->add_word_push_button, &QPushButton::clicked, this, &WordlibShowWidget::OnAdduserWordlibButtonClicked);
    connect(ui->export_wordlib_push_button, &QPushButton::clicked, this,
            &WordlibShowWidget::OnExportUserWordlibButtonClicked);
    connect(ui->clear_wordlib_push_button, &QPushButton::clicked, this, &WordlibShowWidget::OnClearButtonClicked);
    connect(m_exportWatcher, &QFutureWatcher<ProcessResult>::finished, this,
            &WordlibShowWidget::OnExportProcessFinished);
    connect(m_clearWatcher, &QFutureWatcher<WordlibClear::Result>::finished, this,
            &WordlibShowWidget::OnClearFinished);
}

// ---------------------------------------------------------------- listing

void WordlibShowWidget::LoadAllWordlibs()
{
    ClearTableWidget();
    LoadSelectedWordlib();
    LoadLocalCategoryWordlib();
    LoadLocalCloudWordlib();
    FillWordlibInfoIntoTableWidget(m_catalog.Buckets());
    LoadRemoteWordlib();
}

void WordlibShowWidget::LoadSelectedWordlib()
{
    m_catalog.LoadSelectedWordlib();
}

void WordlibShowWidget::LoadLocalCategoryWordlib()
{
    m_catalog.LoadLocalCategoryWordlib();
}

void WordlibShowWidget::FilterLocalCategoryWordlib()
{
    m_catalog.FilterLocalCategoryWordlib();
}

void WordlibShowWidget::LoadLocalCloudWordlib()
{
    m_catalog.LoadLocalCloudWordlib();
}

void WordlibShowWidget::FilterLocalCloudWordlib()
{
    m_catalog.FilterLocalCloudWordlib();
}

QStringList WordlibShowWidget::GetValidUwlFiles(const QString& dir)
{
    return WordlibCatalog::GetValidUwlFiles(dir);
}

bool WordlibShowWidget::IsRejectedUwl(const QString& baseName)
{
    return WordlibCatalog::IsRejectedUwl(baseName);
}

void WordlibShowWidget::PutUwlInfoIntoRecord(const QString& path, WordlibList& list)
{
    WordlibCatalog::PutUwlInfoIntoRecord(path, list);
}

bool WordlibShowWidget::IsExistInCloud(const QString& fileName) const
{
    return m_catalog.IsExistInCloud(fileName);
}

bool WordlibShowWidget::IsExistInInstall(const QString& fileName) const
{
    return m_catalog.IsExistInInstall(fileName);
}

bool WordlibShowWidget::DefaultCheckedWordLib(const QString& fileName)
{
    return WordlibSelection::IsDefault(fileName);
}

void WordlibShowWidget::LoadRemoteWordlib()
{
    if (m_listRequested)
        return;
    m_listRequested = true;
    WordlibNetworker* networker = m_wordlib_networker;
    m_listWatcher->setFuture(QtConcurrent::run([networker] { return networker->GetWordlibInfoFromServer(); }));
}

void WordlibShowWidget::OnHandleRemoteWordlibInfo()
{
    m_listRequested = false;
    const int result = m_listWatcher->result();
    if (result != WordlibNetworker::kListFetched) {
        const bool unreached = result == WordlibNetworker::kListTimedOut || result == WordlibNetworker::kListNoStatus;
        ShowFailure(ServerListFailureText(result, m_wordlib_networker->LastListHttpStatus()), QString(), unreached);
        return;
    }
    // A new list: what earlier downloads met may no longer hold.
    m_listFetched = true;
    ClearFailure();
    OnNetworkerGetWordlibInfoDone();
}

// One failure at a time: each text ends with the same advice (open the page
// again), which said twice or more only piles red lines up; the newest
// failure is the one the user has just met.
void WordlibShowWidget::ShowFailure(const QString& text, const QString& failedDownload, bool serverUnreached)
{
    Log(text);
    m_failure = text;
    m_failedDownload = failedDownload;
    m_failureServerUnreached = serverUnreached;
    ShowMessageLine();
}

void WordlibShowWidget::ClearFailure()
{
    m_failure.clear();
    m_failedDownload.clear();
    m_failureServerUnreached = false;
    ShowMessageLine();
}

void WordlibShowWidget::ShowMessageLine()
{
    m_failureLine->ShowText(m_failure);
}

QString WordlibShowWidget::ServerListFailureText(int result, int httpStatus)
{
    QString reason;
    switch (result) {
    case WordlibNetworker::kListTimedOut:
        reason = NoAnswer();
        break;
    case WordlibNetworker::kListBadStatus:
        reason = ErrorStatus(httpStatus);
        break;
    case WordlibNetworker::kListNotJson:
        reason = UnreadableAnswer();
        break;
    default:
        reason = NoConnection();
        break;
    }
    // The advice starts a line of its own: left to the label's wrapping, a
    // line of hanzi breaks wherever the room ends, in the middle of a word.
    return QStringLiteral("服务器词库列表获取失败：%1。\n再次打开本页时将重新获取。").arg(reason);
}

QString WordlibShowWidget::DownloadFailureText(const QString& viewName, int failure, int httpStatus,
                                               const QString& writeReason)
{
    QString reason;
    switch (failure) {
    case WordlibNetworker::kDownloadTimedOut:
        reason = NoAnswer();
        break;
    case WordlibNetworker::kDownloadBadStatus:
        reason = ErrorStatus(httpStatus);
        break;
    case WordlibNetworker::kDownloadUnreadable:
        reason = UnreadableAnswer();
        break;
    case WordlibNetworker::kDownloadMd5Mismatch:
        reason = QStringLiteral("MD5值校验错误");
        break;
    case WordlibNetworker::kDownloadNotWritable:
        reason = writeReason.isEmpty() ? QStringLiteral("无法写入临时文件夹") : writeReason;
        break;
    case WordlibNetworker::kDownloadBadAddress:
        reason = QStringLiteral("服务器列出的下载地址无效");
        break;
    default:
        reason = NoConnection();
        break;
    }
    return QStringLiteral("词库“%1”下载失败：%2。\n再次打开本页时将重新获取词库列表。")
        .arg(PlainServerText::Inline(viewName), reason);
}

void WordlibShowWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_listFetched)
        LoadRemoteWordlib();
}

void WordlibShowWidget::OnNetworkerGetWordlibInfoDone()
{
    if (m_catalog.SetServerList(m_wordlib_networker->GetWordlibInfo()))
        FillWordlibInfoIntoTableWidget(m_catalog.Buckets());
}

void WordlibShowWidget::ReLoadWordlib()
{
    m_catalog.ReLoad();
    FillWordlibInfoIntoTableWidget(m_catalog.Buckets());
}

void WordlibShowWidget::ClearTableWidget()
{
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);
    m_cellCount = 0;
}

void WordlibShowWidget::FillWordlibInfoIntoTableWidget(const WordlibBuckets& buckets)
{
    ClearTableWidget();
    for (const tagWORDLIB_INFO& info : WordlibCatalog::GridOrder(buckets)) {
        const int n = m_cellCount;
        if (n % kColumns == 0)
            ui->tableWidget->insertRow(ui->tableWidget->rowCount());
        FillWordlibInfoIntoOnCell(n / kColumns, n % kColumns, info);
        ++m_cellCount;
    }
}

void WordlibShowWidget::FillWordlibInfoIntoOnCell(int row, int column, const tagWORDLIB_INFO& info)
{
    WordlibCellWidget* cell = AssembleOneCellWidget(info);
    ui->tableWidget->setCellWidget(row, column, cell);
    // A professional library's cell may get its check box later, when its
    // download finishes; reset reaches that one too.
    if (cell->HasCheckBox() || info.isCloud) {
        if (DefaultCheckedWordLib(info.fileName))
            connect(this, &WordlibShowWidget::ResetOptionsSignal, cell, &WordlibCellWidget::check);
        else
            connect(this, &WordlibShowWidget::ResetOptionsSignal, cell, &WordlibCellWidget::uncheck);
    }
}

WordlibCellWidget* WordlibShowWidget::AssembleOneCellWidget(const tagWORDLIB_INFO& info)
{
    auto* cell = new WordlibCellWidget(info, ui->tableWidget);
    cell->SetUpElements();
    if (info.isCloud) {
        connect(cell, &WordlibCellWidget::DownloadWordlib, this, &WordlibShowWidget::ReciveSignalToDownloadWordlib);
        connect(this, &WordlibShowWidget::WordlibDownloadDone, cell, &WordlibCellWidget::OnDownloadDone);
    }
    return cell;
}

void WordlibShowWidget::ResetOptions()
{
    emit ResetOptionsSignal();
}

// ---------------------------------------------------------------- download queue

void WordlibShowWidget::ReciveSignalToDownloadWordlib(const QString& wordlib_file_name)
{
    Log(QStringLiteral("start download: %1").arg(wordlib_file_name));
    tagWORDLIB_INFO info;
    if (!m_catalog.ServerRecord(wordlib_file_name, info)) {
        Log(QStringLiteral("wordlib_downlad_url doesn't contian%1").arg(wordlib_file_name));
        return;
    }
    if (m_wordlib_name_to_download.isEmpty()) {
        Log(QStringLiteral("m_wordlib_name_to_download is empty"));
        // Whatever ends the queue (its last download, the program's end),
        // the engine then loads what it installed.
        m_downloadsOwed = WayOut::Debt(QStringLiteral("loadWordlib after the downloads"), [] { Announce("loadWordlib"); });
        if (!m_downloadsOwed.owed())
            return;
        m_wordlib_name_to_download.append(wordlib_file_name);
        connect(m_wordlib_networker, &WordlibNetworker::WordlibDownloadDone, this,
                &WordlibShowWidget::OnDownloadWordlibDone, Qt::UniqueConnection);
        StartHeadDownload();
        Log(QStringLiteral("m_wordlib_networker start download wordlib"));
    } else if (!m_wordlib_name_to_download.contains(wordlib_file_name)) {
        Log(QStringLiteral("add wordlib to download vector"));
        m_wordlib_name_to_download.append(wordlib_file_name);
    }
}

void WordlibShowWidget::StartHeadDownload()
{
    tagWORDLIB_INFO info;
    m_catalog.ServerRecord(m_wordlib_name_to_download.first(), info);
    m_wordlib_networker->DownloadWordlib(info);
}

void WordlibShowWidget::OnDownloadWordlibDone(int state)
{
    // Only a download the queue started can end; anything else is ignored.
    if (m_wordlib_name_to_download.isEmpty())
        return;
    const QString head = m_wordlib_name_to_download.first();
    Log(QStringLiteral("OnDownloadWordlibDone:%1 %2").arg(state).arg(head));
    if (state == 0)
        OnDownloadSucceeded(head);
    else
        OnDownloadFailed(head);
    m_wordlib_name_to_download.removeFirst();
    if (m_wordlib_name_to_download.isEmpty()) {
        m_downloadsOwed.pay();
        disconnect(m_wordlib_networker, &WordlibNetworker::WordlibDownloadDone, nullptr, nullptr);
        return;
    }
    StartHeadDownload();
}

void WordlibShowWidget::OnDownloadSucceeded(const QString& fileName)
{
    // The server answered, so a line saying it could not be reached is
    // wrong now, whichever library came. A fault of one library (its
    // digest, its file) is only undone by that library.
    if (m_failureServerUnreached || (!m_failedDownload.isEmpty() && m_failedDownload == fileName))
        ClearFailure();
    emit WordlibDownloadDone(fileName);
}

// The cell keeps its download button; the red line says what went wrong, and
// the list (whose address or digest may be stale) is asked for again the
// next time the page is shown.
void WordlibShowWidget::OnDownloadFailed(const QString& fileName)
{
    tagWORDLIB_INFO info;
    m_catalog.ServerRecord(fileName, info);
    const int failure = m_wordlib_networker->LastDownloadFailure();
    const QString text = DownloadFailureText(info.viewName.isEmpty() ? fileName : info.viewName, failure,
                                             m_wordlib_networker->LastDownloadHttpStatus(),
                                             m_wordlib_networker->LastDownloadWriteReason());
    m_listFetched = false;
    const bool unreached =
        failure == WordlibNetworker::kDownloadNoServer || failure == WordlibNetworker::kDownloadTimedOut;
    ShowFailure(text, fileName, unreached);
}

// ---------------------------------------------------------------- user library

void WordlibShowWidget::OnAdduserWordlibButtonClicked()
{
    emit AddUserWordlibButtonClicked();
}

// The clear goes on off the GUI thread: another program that writes the
// user library is waited for in sight, as the imports wait for it.
void WordlibShowWidget::OnClearButtonClicked()
{
    if (m_clearing)
        return;
    // Nothing can bring a cleared library back, so Enter alone must not clear.
    if (!MsgBoxUtils::ConfirmMsgBox(QStringLiteral("确定要清空用户词库吗？"), QStringLiteral("系统提示")))
        return;
    StartClear();
}

void WordlibShowWidget::StartClear()
{
    if (m_clearing)
        return;
    // The engine empties its copy and is owed a reload whatever comes of
    // the clear. Nothing is begun once the program is on its way out.
    m_clearOwed = WayOut::Debt(QStringLiteral("loadWordlib after a clear of the user library"),
                               [] { Announce("loadWordlib"); }, [] { Announce("clearUserWordlib"); });
    if (!m_clearOwed.owed())
        return;
    m_clearing = true;
    m_clearShown = false;
    ui->clear_wordlib_push_button->setEnabled(false);
    const bool loggedIn = Config::IsLogin();
    m_clearLoginId = loggedIn ? Config::GetLoginId() : QString();
    const QString library = Config::GetUserUwlPath();
    const QString alsoLibrary = loggedIn ? Config::GetDefaultUserUwlPath() : QString();
    m_clearCancelled = std::make_shared<std::atomic<bool>>(false);
    WordlibTool::Progress progress;
    // Reaches the page through its event loop; the page waits for the clear
    // before it goes.
    progress.waiting = [this] {
        QMetaObject::invokeMethod(this, [this] { ShowWaitForLibrary(true); }, Qt::QueuedConnection);
    };
    progress.waitingForTurn = [this](LibraryTurn::Holder holder) {
        QMetaObject::invokeMethod(this, [this, holder] { ShowWaitForTurn(holder); }, Qt::QueuedConnection);
    };
    const std::shared_ptr<std::atomic<bool>> cancelled = m_clearCancelled;
    progress.cancelled = [cancelled] { return cancelled->load(); };
    // Taken now, so that the clear and an import, of this window or of
    // another, have the library in the order the user asked for them.
    progress.turn = std::make_shared<LibraryTurn>(library);
    m_clearWatcher->setFuture(QtConcurrent::run([library, alsoLibrary, progress] {
        return WordlibClear::Run(library, alsoLibrary, progress);
    }));
}

// The clear lasts until the user has read its outcome.
void WordlibShowWidget::OnClearFinished()
{
    const WordlibClear::Result result = m_clearWatcher->result();
    m_clearShown = true;
    ShowWaitForLibrary(false);
    if (result.cleared()) {
        MsgBoxUtils::NoticeMsgBox(QStringLiteral("清空成功！"), QStringLiteral("系统提示"), false, this);
        ClearServerCopy();
        TellEngineToLoad();
    } else {
        Log(WordlibClear::LogLine(result));
        // The engine emptied its copy when told to clear; it reads the
        // library again at once, before it could save its empty copy over
        // the words that are still there.
        TellEngineToLoad();
        MsgBoxUtils::NoticeMsgBox(WordlibClear::FailureText(result), QStringLiteral("系统提示"), false, this);
    }
    m_clearing = false;
    ui->clear_wordlib_push_button->setEnabled(true);
}

void WordlibShowWidget::ClearServerCopy()
{
    if (m_clearLoginId.isEmpty())
        return;
    const QString loginId = m_clearLoginId;
    m_clearLoginId.clear();
    m_wordlib_networker->ClearUserWordlib(loginId);
}

void WordlibShowWidget::TellEngineToLoad()
{
    m_clearOwed.pay();
}

void WordlibShowWidget::EndStepsUnderWay(bool sessionEnds)
{
    if (sessionEnds)
        GiveUpClear();
    WayOut* out = WayOut::Instance();
    if (m_clearing) {
        // An end signal while the way out waits here gives a clear that has
        // not begun up (GiveUpClear); the wait for another program is no
        // longer than its own bound, and a clear that has begun ends whole.
        const QFuture<WordlibClear::Result> clear = m_clearWatcher->future();
        out->AwaitStep([clear] { return clear.isFinished(); });
        const WordlibClear::Result result = clear.result();
        // Cleared here, but the outcome not yet shown (or being shown): the
        // server's copy must not come back at the next login.
        if (result.cleared())
            ClearServerCopy();
        // The window is gone, and a notice now would keep the process
        // until someone closed a box that belongs to no window.
        if (!m_clearShown)
            Log(WordlibClear::LogLine(result));
    }
    // Not cut short by an end signal: a clear that has begun ends whole.
    out->AwaitStep([this] { return !m_wordlib_networker->IsClearingUserWordlib(); });
}

void WordlibShowWidget::GiveUpClear()
{
    if (m_clearCancelled)
        m_clearCancelled->store(true);
}

void WordlibShowWidget::ShowWaitForLibrary(bool shown)
{
    ui->wait_label->setText(WordlibTool::WaitingText());
    ui->wait_label->setVisible(shown);
}

// Only another program is called one: the import of this window is waited
// for as long as it lasts, that of another window as another program is.
void WordlibShowWidget::ShowWaitForTurn(LibraryTurn::Holder holder)
{
    ui->wait_label->setText(holder == LibraryTurn::Holder::ThisProcess ? ClearAfterImportText()
                                                                       : WordlibTool::WaitingForAnotherWindowText());
    ui->wait_label->setVisible(true);
}

QString WordlibShowWidget::GetUnConflictFileName(const QString& dir)
{
    const QString base = dir + QStringLiteral("/user_wordlib");
    const QString suffix = QStringLiteral(".txt");
    QString target = base + suffix;
    for (int n = 0; QFileInfo::exists(target); ++n)
        target = base + QString::number(n) + suffix;
    return target;
}

void WordlibShowWidget::OnExportUserWordlibButtonClicked()
{
    if (m_exporting)
        return;
    // Without a readable library the tool would write nothing: say why at
    // once. A library without words is exported like any other (the user
    // gets the file it makes).
    tagWORDLIB_INFO info;
    if (!UwlFileReader::AnalysisUwl(Config::GetUserUwlPath(), info)) {
        // What stands in the library's place is said, never waited on.
        const RegularFile library(Config::GetUserUwlPath());
        const QString text = library.occupied()
            ? CoreReasonText::Open(library.found(), Config::GetUserUwlPath())
            : QStringLiteral("用户词库为空, 无需导出！");
        MsgBoxUtils::NoticeMsgBox(text, QStringLiteral("系统提示"), false, this);
        return;
    }
    m_exporting = true;
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("导出路径"), QDir::homePath(),
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) {
        m_exporting = false;
        return;
    }
    m_exportTarget = GetUnConflictFileName(folder);
    m_exportFileName = QFileInfo(m_exportTarget).fileName();
    CallWordlibTool({QStringLiteral("-export"), Config::GetUserUwlPath(), m_exportTarget});
}

void WordlibShowWidget::CallWordlibTool(const QStringList& arguments)
{
    m_exportWatcher->setFuture(QtConcurrent::run([arguments] { return WordlibTool::Run(arguments); }));
}

void WordlibShowWidget::OnExportProcessFinished()
{
    const ProcessResult result = m_exportWatcher->result();
    // A tool that did not end by itself (killed, never started) has no exit
    // code: a failed export.
    OnExportDone(result.status == ProcessResult::Status::Finished ? result.exitCode : -1);
}

void WordlibShowWidget::OnExportDone(int exit_code)
{
    m_exporting = false;
    // The tool ends with 0 whatever the export achieved: only a written
    // file counts as an export.
    const bool exported = exit_code == 0 && QFileInfo(m_exportTarget).isFile();
    const QString text = exported ? QStringLiteral("导出成功！文件名[%1]").arg(m_exportFileName)
                                  : QStringLiteral("导出失败！");
    MsgBoxUtils::NoticeMsgBox(text, QStringLiteral("系统提示"), false, this);
}
