// The word-library page offscreen, on its own session bus: the cells, the
// download queue against the fake server, clearing, exporting and adding
// words through the real word-library tool, with the engine's messages
// recorded by an observer connection. Every failed import must leave the
// user library byte for byte as it was.
#include "../notify/busobserver.h"
#include "config.h"
#include "configbus.h"
#include "fakeserver.h"
#include "generalstyledefiner.h"
#include "serverini.h"
#include "takenworkfolder.h"
#include "testenv.h"
#include "uwlfixture.h"
#include "importerrorfile.h"
#include "wordlibaddwidget.h"
#include "wordlibcatalog.h"
#include "wordlibcellwidget.h"
#include "wordlibmainwidget.h"
#include "wordlibnetworker.h"
#include "wordlibshowwidget.h"
#include "utils.h"
#include "wordlibtool.h"
#include "librarylock.h"
#include "modalanswerer.h"
#include "processrunner.h"
#include "workdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <QProcess>
#include <QTextCodec>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLoad = QStringLiteral("engine loadWordlib s:");
const QString kClear = QStringLiteral("engine clearUserWordlib s:");
const QString kSave = QStringLiteral("engine saveUserWordlib s:");
const QString kHold = QStringLiteral("engine userWordlibCanSave i:0");
const QString kRelease = QStringLiteral("engine userWordlibCanSave i:1");
const int kWaitMs = 60000;


QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Points the store (and with it the page's server client) at a server.
void PointAt(int port)
{
    QVERIFY(port > 0 ? writeServerIni(port) : writeServerIniUnreachable());
    const QString selection = Config::Instance()->SelectedWordlibs();
    Config::Instance()->LoadConfig();
    Config::Instance()->SetSelectedWordlibs(selection);
}

QString CloudDir()
{
    return WordlibCatalog::DefaultCloudDir();
}

tagWORDLIB_INFO Record(const QString& fileName, bool local, bool cloud, bool selected)
{
    tagWORDLIB_INFO info;
    info.fileName = fileName;
    info.viewName = fileName;
    info.isLocal = local;
    info.isCloud = cloud;
    info.isSelected = selected;
    return info;
}

QPushButton* DownloadButton(QWidget* cell)
{
    return cell->findChild<QPushButton*>(QStringLiteral("download_push_button"));
}

QCheckBox* CheckBox(QWidget* cell)
{
    return cell->findChild<QCheckBox*>(QStringLiteral("wordlib_check_box"));
}

bool DeleteShown(QWidget* cell)
{
    return cell->findChild<QPushButton*>(QStringLiteral("delete_push_button"))->isVisibleTo(cell);
}

WordlibCellWidget* CellOf(QWidget* page, const QString& fileName)
{
    for (WordlibCellWidget* cell : page->findChildren<WordlibCellWidget*>()) {
        if (cell->Info().fileName == fileName)
            return cell;
    }
    return nullptr;
}

// A fake tool standing in for the word-library tool.
QString FakeTool(const QString& name, const QString& script)
{
    if (!TestEnv::installFakeProgram(name, script))
        return QString();
    return TestEnv::fakeBinDir() + QLatin1Char('/') + name;
}

} // namespace

class TestWordlibPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cellControlsFollowTheRecord_data();
    void cellControlsFollowTheRecord();
    void cellCheckBoxChangesTheSelection();
    void cellTakesAFinishedDownload();
    void cellRefusesADownloadThatIsNoLibrary();
    void cellShowsTheServersNameAsItIs();
    void cellDeletesADownloadedLibrary();

    void mainWidgetSwitchesPages();
    void downloadQueueRunsOneAtATime();
    void selectedFileThatIsNoLibraryComesLast();
    void downloadReplacesWhatTakesItsName_data();
    void downloadReplacesWhatTakesItsName();
    void resetReachesCellsMadeAfterTheFill();
    void listIsFetchedAgainAfterAFailure_data();
    void listIsFetchedAgainAfterAFailure();
    void listIsAskedForOnceAtATime();
    void listFailureBreaksBetweenSentences();
    void deleteQuestionOutlivesARefill_data();
    void deleteQuestionOutlivesARefill();
    void failedDownloadIsSaid_data();
    void failedDownloadIsSaid();
    void newerFailureReplacesTheOlder();
    void failureLineGoesWithWhatUndoesIt_data();
    void failureLineGoesWithWhatUndoesIt();
    void gridShowsTheDiskAfterEveryStep_data();
    void gridShowsTheDiskAfterEveryStep();
    void clear_data();
    void clear();
    void exportWritesAFreeName();
    void exportFailures_data();
    void exportFailures();

    void importButtonFollowsTheText();
    void templateDialogShowsTheFormat();
    void importTypedWords();
    void failedImportKeepsTheUserLibrary_data();
    void failedImportKeepsTheUserLibrary();
    void importFromTheFirstChosenFile();
    void unusableLockIsSaid_data();
    void unusableLockIsSaid();
    void fileImportWithoutAWorkFolderIsSaid();
    void importBesideAnotherUsersWorkFolder();
    void closingDuringAnImportReleasesTheEngine_data();
    void closingDuringAnImportReleasesTheEngine();
    void addWords_data();
    void addWords();
    void importsOverlap_data();
    void importsOverlap();
    void exportOfAnEmptyLibrary_data();
    void exportOfAnEmptyLibrary();
    void boxShowsThisImportOnly();
    void longRefusedListIsShownInPart();
    void somethingElseAtTheErrorFilePath_data();
    void somethingElseAtTheErrorFilePath();

private:
    QStringList Messages();
    void ChoosePath(ModalAnswerer& answerer, const QString& path);

    std::unique_ptr<BusObserver> m_bus;
    QString m_installed;
};

void TestWordlibPage::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(ConfigBus::instance()->init());
    m_bus.reset(new BusObserver);
    QVERIFY(m_bus->isConnected());
    m_installed = TestEnv::root() + QStringLiteral("/installed-wordlib/");
    QVERIFY(QDir().mkpath(m_installed));
    WordlibCatalog::SetInstalledDirForTests(m_installed);
    PointAt(0);
}

void TestWordlibPage::init()
{
    QDir(TestEnv::configDir() + QStringLiteral("wordlib")).removeRecursively();
    QFile::remove(WordlibAddWidget::ErrorFilePath());
    QDir().rmdir(WordlibAddWidget::ErrorFilePath());  // left by a failed test of what else may be there
    Config::SetIsLogin(0);
    Config::Instance()->SetSelectedWordlibs(QString());
    WordlibTool::SetProgramForTests(QString());
    Messages();
}

void TestWordlibPage::cleanup()
{
    WordlibTool::SetProgramForTests(QString());
}

QStringList TestWordlibPage::Messages()
{
    bool ok = false;
    const QStringList seen = m_bus->takeAll(&ok);
    if (!ok)
        qWarning("the bus marker did not come back");
    return seen;
}

void TestWordlibPage::ChoosePath(ModalAnswerer& answerer, const QString& path)
{
    // Typed into the name field, not through selectFile(): that fills the
    // field only while it has no focus, and when the dialog gets focus first
    // (as on some machines) the answer would be another file or folder, or
    // none, and the dialog would stay open.
    answerer.OnFileDialog([path](QFileDialog* dialog) {
        const QFileInfo info(path);
        dialog->setDirectory(info.isDir() ? path : info.absolutePath());
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// ---------------------------------------------------------------- cells

void TestWordlibPage::cellControlsFollowTheRecord_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("checkBox");
    QTest::addColumn<bool>("deleteShown");

    QTest::newRow("installed") << true << false << false << true << false;
    QTest::newRow("installed, selected") << true << false << true << true << false;
    QTest::newRow("downloaded") << true << true << false << true << true;
    QTest::newRow("downloaded, selected") << true << true << true << true << true;
    QTest::newRow("on the server only") << false << true << false << false << false;
}

void TestWordlibPage::cellControlsFollowTheRecord()
{
    QFETCH(bool, local);
    QFETCH(bool, cloud);
    QFETCH(bool, selected);
    QFETCH(bool, checkBox);
    QFETCH(bool, deleteShown);
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",other.uwl"));
    QWidget holder;
    WordlibCellWidget cell(Record("med.uwl", local, cloud, selected), &holder);
    cell.SetUpElements();
    QCOMPARE(cell.HasCheckBox(), checkBox);
    QCOMPARE(CheckBox(&cell) != nullptr, checkBox);
    if (checkBox)
        QCOMPARE(CheckBox(&cell)->isChecked(), selected);
    QCOMPARE(DownloadButton(&cell) != nullptr, !checkBox);
    QCOMPARE(DeleteShown(&cell), deleteShown);
    QCOMPARE(Config::Instance()->SelectedWordlibs(), QStringLiteral(",other.uwl"));
}

void TestWordlibPage::cellCheckBoxChangesTheSelection()
{
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",med.uwl,sifa.uwl"));
    QWidget holder;
    WordlibCellWidget cell(Record("med.uwl", true, false, true), &holder);
    cell.SetUpElements();
    cell.uncheck();
    QCOMPARE(Config::Instance()->SelectedWordlibs(), QStringLiteral(",sifa.uwl"));
    cell.check();
    QCOMPARE(Config::Instance()->SelectedWordlibs(), QStringLiteral(",sifa.uwl,med.uwl"));
    QVERIFY(Messages().isEmpty());  // a selection is saved and announced by the main window
}

void TestWordlibPage::cellTakesAFinishedDownload()
{
    const QByteArray library = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    QVERIFY(TestEnv::writeFile(WordlibNetworker::DownloadedFilePath("med.uwl"), library));
    // A stale copy in the cloud folder is replaced.
    QVERIFY(TestEnv::writeFile(CloudDir() + "med.uwl", "stale"));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",sifa.uwl"));
    QWidget holder;
    WordlibCellWidget cell(Record("med.uwl", false, true, false), &holder);
    cell.SetUpElements();

    cell.OnDownloadDone(QStringLiteral("other.uwl"));
    QVERIFY(DownloadButton(&cell));
    cell.OnDownloadDone(QStringLiteral("med.uwl"));
    QCOMPARE(TestEnv::readFile(CloudDir() + "med.uwl"), library);
    QVERIFY(cell.HasCheckBox());
    QVERIFY(CheckBox(&cell)->isChecked());
    QVERIFY(DeleteShown(&cell));
    QTest::qWait(0);
    QVERIFY(!DownloadButton(&cell) || !DownloadButton(&cell)->isVisibleTo(&cell));
    QCOMPARE(Config::Instance()->SelectedWordlibs(), QStringLiteral(",sifa.uwl,med.uwl"));
}

void TestWordlibPage::cellRefusesADownloadThatIsNoLibrary()
{
    QVERIFY(TestEnv::writeFile(WordlibNetworker::DownloadedFilePath("med.uwl"), "<html>not found</html>"));
    QVERIFY(TestEnv::writeFile(CloudDir() + "med.uwl", "kept"));
    QWidget holder;
    WordlibCellWidget cell(Record("med.uwl", false, true, false), &holder);
    cell.SetUpElements();
    ModalAnswerer answerer;
    cell.OnDownloadDone(QStringLiteral("med.uwl"));
    QCOMPARE(answerer.Notices(), QStringList{"词库“med.uwl”下载后未能放入云词库文件夹：下载的文件不是可用的词库"});
    QCOMPARE(TestEnv::readFile(CloudDir() + "med.uwl"), QByteArray("kept"));
    QVERIFY(!cell.HasCheckBox());
    QVERIFY(DownloadButton(&cell));
    QVERIFY(Config::Instance()->SelectedWordlibs().isEmpty());
}

// A name from the server is text, never markup, and cannot turn around
// what stands beside it.
void TestWordlibPage::cellShowsTheServersNameAsItIs()
{
    tagWORDLIB_INFO info = Record("med.uwl", false, true, false);
    info.viewName = QStringLiteral("<b>粗</b>\u202E名");
    QWidget holder;
    WordlibCellWidget cell(info, &holder);
    cell.SetUpElements();
    auto* name = cell.findChild<QLabel*>(QStringLiteral("label"));
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QVERIFY(name->text().startsWith(QStringLiteral("<b")));
    QVERIFY(!name->text().contains(QChar(0x202E)));
    QCOMPARE(QTextDocumentFragment::fromHtml(name->toolTip()).toPlainText(), QStringLiteral("<b>粗</b>名"));
}

void TestWordlibPage::cellDeletesADownloadedLibrary()
{
    QVERIFY(uwlfixture::Write(CloudDir() + "med.uwl", QStringLiteral("医学")));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",med.uwl,sifa.uwl"));
    QWidget holder;
    tagWORDLIB_INFO record = Record("med.uwl", true, true, true);
    record.viewName = QStringLiteral("医学词汇");
    WordlibCellWidget cell(record, &holder);
    cell.SetUpElements();
    const QStringList question{QStringLiteral("确定要删除词库“医学词汇”吗？")};

    // Enter, 取消 and Escape keep the library: only 确定 deletes it.
    const QList<ModalAnswerer::Answer> declines{
        [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); },
        [](QWidget* box) { QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier); },
        [](QWidget* box) { box->findChild<QPushButton*>(QStringLiteral("cancel_push_btn"))->click(); },
        [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); },
    };
    for (const ModalAnswerer::Answer& decline : declines) {
        ModalAnswerer answerer;
        answerer.AnswerNextBy(decline);
        cell.OnDeleteButtonClicked();
        QCOMPARE(answerer.Notices(), question);
        QVERIFY(QFile::exists(CloudDir() + "med.uwl"));
        QVERIFY(cell.HasCheckBox());
        QVERIFY(Messages().isEmpty());
    }

    ModalAnswerer answerer;
    cell.OnDeleteButtonClicked();
    QCOMPARE(answerer.Notices(), question);
    QVERIFY(!QFile::exists(CloudDir() + "med.uwl"));
    QCOMPARE(Config::Instance()->SelectedWordlibs(), QStringLiteral(",sifa.uwl"));
    QVERIFY(!cell.HasCheckBox());
    QVERIFY(DownloadButton(&cell));
    QVERIFY(!DeleteShown(&cell));
    QCOMPARE(Messages(), QStringList{kLoad});
}

// ---------------------------------------------------------------- page

void TestWordlibPage::mainWidgetSwitchesPages()
{
    WordlibMainWidget page(nullptr);
    auto* stack = page.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QCOMPARE(stack->count(), 3);
    QCOMPARE(stack->currentWidget(), page.ShowWidget());
    page.findChild<QPushButton*>(QStringLiteral("add_word_push_button"))->click();
    QCOMPARE(stack->count(), 4);
    QCOMPARE(stack->currentWidget(), page.AddWidget());
    page.AddWidget()->findChild<QPushButton*>(QStringLiteral("return_push_button"))->click();
    QCOMPARE(stack->currentWidget(), page.ShowWidget());
    page.findChild<QPushButton*>(QStringLiteral("add_word_push_button"))->click();
    QCOMPARE(stack->count(), 4);  // made once, reused
}

void TestWordlibPage::downloadQueueRunsOneAtATime()
{
    const QByteArray law = uwlfixture::Build(QStringLiteral("法律"), {{"法律", "fa'lv"}});
    const QByteArray med = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const auto element = [&](const QString& name, const QByteArray& data) {
        return QJsonObject{{"fileName", name}, {"viewName", name}, {"type", "1"},
                           {"downloadUrl", server.url("/files/" + name + ".uwl")}, {"md5", Md5(data)}};
    };
    QVERIFY(server.setScenario(QJsonObject{
        {"/manuapi/v1/dict/dictlist",
         FakeServer::json(QJsonArray{element("law", law), element("gone", "x"), element("med", med)})},
        {"/files/law.uwl", FakeServer::delayed(FakeServer::bytes(law), 300)},
        {"/files/gone.uwl", FakeServer::status(404)},
        {"/files/med.uwl", FakeServer::bytes(med)},
    }));
    PointAt(server.port());

    WordlibShowWidget page;
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl") != nullptr; }, kWaitMs));
    for (const char* name : {"law.uwl", "gone.uwl", "med.uwl", "law.uwl"})
        DownloadButton(CellOf(&page, name))->click();
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl")->HasCheckBox(); }, kWaitMs));

    QStringList fetched;
    for (const RecordedRequest& request : server.requests()) {
        if (request.path().startsWith("/files/"))
            fetched << request.path();
    }
    QCOMPARE(fetched, (QStringList{"/files/law.uwl", "/files/gone.uwl", "/files/med.uwl"}));
    QCOMPARE(Messages(), QStringList{kLoad});
    QVERIFY(CellOf(&page, "law.uwl")->HasCheckBox());
    QVERIFY(!CellOf(&page, "gone.uwl")->HasCheckBox());
    QCOMPARE(TestEnv::readFile(CloudDir() + "law.uwl"), law);
    QCOMPARE(TestEnv::readFile(CloudDir() + "med.uwl"), med);
    QCOMPARE(Config::Instance()->SelectedWordlibs(), QStringLiteral(",law.uwl,med.uwl"));

    // A reload after a login keeps the downloads and the server's offer.
    page.ReLoadWordlib();
    QVERIFY(CellOf(&page, "law.uwl") && DeleteShown(CellOf(&page, "law.uwl")));
    QVERIFY(CellOf(&page, "gone.uwl") && DownloadButton(CellOf(&page, "gone.uwl")));
    PointAt(0);
}

void TestWordlibPage::selectedFileThatIsNoLibraryComesLast()
{
    // A selected file of the cloud folder without a library's signature.
    QVERIFY(TestEnv::writeFile(CloudDir() + "broken.uwl", "garbage"));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",broken.uwl"));
    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.setScenario(QJsonObject{
        {"/manuapi/v1/dict/dictlist",
         FakeServer::json(QJsonArray{QJsonObject{{"fileName", "law"}, {"viewName", "law"}, {"type", "1"},
                                                 {"downloadUrl", server.url("/files/law.uwl")},
                                                 {"md5", Md5("law")}}})}}));
    PointAt(server.port());

    WordlibShowWidget page;
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "law.uwl") != nullptr; }, kWaitMs));
    // The grid, row by row: the server's library, then the selected file.
    auto* grid = page.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    QVERIFY(grid);
    QStringList names;
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            if (auto* cell = qobject_cast<WordlibCellWidget*>(grid->cellWidget(row, column)))
                names << cell->Info().fileName;
        }
    }
    QCOMPARE(names, (QStringList{"law.uwl", "broken.uwl"}));
    WordlibCellWidget* broken = CellOf(&page, "broken.uwl");
    QVERIFY(CheckBox(broken) && CheckBox(broken)->isChecked());
    QVERIFY(!DeleteShown(broken));
    QCOMPARE(broken->Info().md5, Md5("garbage"));
    // The user can unselect it.
    CheckBox(broken)->click();
    QVERIFY(!Config::Instance()->SelectedWordlibs().contains(QStringLiteral("broken.uwl")));
    PointAt(0);
}

void TestWordlibPage::downloadReplacesWhatTakesItsName_data()
{
    QTest::addColumn<QString>("taken");   // what holds the library's name in the cloud folder
    QTest::addColumn<QString>("notice");  // empty: the download goes in
    QTest::newRow("stale file") << "file" << QString();
    QTest::newRow("link to a file elsewhere") << "link" << QString();
    QTest::newRow("dangling link") << "dangling" << QString();
    QTest::newRow("directory") << "directory"
                               << QStringLiteral("词库“医学”下载后未能放入云词库文件夹：文件夹中有一个同名的目录");
}

// A stale name in the cloud folder, then a download through the page.
void TestWordlibPage::downloadReplacesWhatTakesItsName()
{
    QFETCH(QString, taken);
    QFETCH(QString, notice);
    const QByteArray med = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    const QString target = CloudDir() + "med.uwl";
    const QString elsewhere = TestEnv::tmpDir() + "/elsewhere.txt";
    QVERIFY(QDir().mkpath(CloudDir()));
    QVERIFY(TestEnv::writeFile(elsewhere, "not ours"));
    if (taken == "file")
        QVERIFY(TestEnv::writeFile(target, "stale"));
    else if (taken == "link")
        QVERIFY(QFile::link(elsewhere, target));
    else if (taken == "dangling")
        QVERIFY(QFile::link(TestEnv::tmpDir() + "/gone/med.uwl", target));
    else
        QVERIFY(QDir().mkpath(target + "/inside"));

    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.setScenario(QJsonObject{
        {"/manuapi/v1/dict/dictlist",
         FakeServer::json(QJsonArray{QJsonObject{{"fileName", "med"}, {"viewName", "医学"}, {"type", "1"},
                                                 {"downloadUrl", server.url("/files/med.uwl")}, {"md5", Md5(med)}}})},
        {"/files/med.uwl", FakeServer::bytes(med)},
    }));
    PointAt(server.port());
    ModalAnswerer answerer;
    WordlibShowWidget page;
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl") != nullptr; }, kWaitMs));
    DownloadButton(CellOf(&page, "med.uwl"))->click();
    if (notice.isEmpty()) {
        QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl")->HasCheckBox(); }, kWaitMs));
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(TestEnv::readFile(target), med);
        QVERIFY(answerer.Notices().isEmpty());
    } else {
        QVERIFY(answerer.WaitForNotices(1));
        QCOMPARE(answerer.Notices(), QStringList{notice});
        QVERIFY(!CellOf(&page, "med.uwl")->HasCheckBox());
        QVERIFY(DownloadButton(CellOf(&page, "med.uwl")));
        QVERIFY(QFileInfo::exists(target + "/inside"));
    }
    QCOMPARE(TestEnv::readFile(elsewhere), QByteArray("not ours"));
    QDir(target).removeRecursively();
    PointAt(0);
}

void TestWordlibPage::resetReachesCellsMadeAfterTheFill()
{
    QVERIFY(uwlfixture::Write(m_installed + "sifa.uwl", QStringLiteral("司法")));
    QVERIFY(uwlfixture::Write(m_installed + "zz.uwl", QStringLiteral("杂项")));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",zz.uwl"));
    WordlibShowWidget page;
    QVERIFY(!CheckBox(CellOf(&page, "sifa.uwl"))->isChecked());
    page.ResetOptions();
    QVERIFY(CheckBox(CellOf(&page, "sifa.uwl"))->isChecked());
    QVERIFY(!CheckBox(CellOf(&page, "zz.uwl"))->isChecked());
    QCOMPARE(Config::Instance()->SelectedWordlibs(), QStringLiteral(",sifa.uwl"));
    QFile::remove(m_installed + "sifa.uwl");
    QFile::remove(m_installed + "zz.uwl");
}

void TestWordlibPage::listIsFetchedAgainAfterAFailure_data()
{
    QTest::addColumn<QJsonObject>("failure");   // empty: nothing listens
    QTest::addColumn<QString>("message");
    const QString again = QStringLiteral("。\n再次打开本页时将重新获取。");
    QTest::newRow("HTTP 500") << FakeServer::status(500)
                              << QStringLiteral("服务器词库列表获取失败：服务器返回错误（HTTP 500）") + again;
    QTest::newRow("not JSON") << FakeServer::text(QStringLiteral("<html>busy</html>"))
                              << QStringLiteral("服务器词库列表获取失败：服务器的应答无法识别") + again;
    QTest::newRow("no server") << QJsonObject()
                               << QStringLiteral("服务器词库列表获取失败：无法连接服务器，请检查服务器及网络配置") + again;
}

// The server does not give its list when the page opens: the page says why,
// and asks again the next time it is shown, until the list has come.
void TestWordlibPage::listIsFetchedAgainAfterAFailure()
{
    QFETCH(QJsonObject, failure);
    QFETCH(QString, message);
    const QByteArray med = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QJsonObject list = FakeServer::json(QJsonArray{QJsonObject{
        {"fileName", "med"}, {"viewName", "医学"}, {"type", "1"},
        {"downloadUrl", server.url("/files/med.uwl")}, {"md5", Md5(med)}}});
    QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", failure.isEmpty() ? list : failure}}));
    PointAt(failure.isEmpty() ? 0 : server.port());

    WordlibShowWidget page;
    page.show();
    auto* tip = page.findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
    QVERIFY(tip);
    QVERIFY2(QTest::qWaitFor([&] { return tip->isVisible(); }, kWaitMs), qPrintable(tip->text()));
    QCOMPARE(tip->text(), message);
    QVERIFY(!CellOf(&page, "med.uwl"));
    const int asked = server.requests("/manuapi/v1/dict/dictlist").size();

    // The server answers now; the page is shown again (its side button).
    QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", list}}));
    PointAt(server.port());
    page.hide();
    page.show();
    QVERIFY2(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl") != nullptr; }, kWaitMs),
             qPrintable(tip->text()));
    QVERIFY(!tip->isVisible());
    QVERIFY(DownloadButton(CellOf(&page, "med.uwl")));
    QCOMPARE(server.requests("/manuapi/v1/dict/dictlist").size(), asked + 1);

    // Once the list has come it is not asked for again.
    page.hide();
    page.show();
    QTest::qWait(300);
    QCOMPARE(server.requests("/manuapi/v1/dict/dictlist").size(), asked + 1);
    PointAt(0);
}

// Shown and hidden while its request runs: still one request at a time.
void TestWordlibPage::listIsAskedForOnceAtATime()
{
    FakeServer server(QJsonObject{{"/manuapi/v1/dict/dictlist", FakeServer::delayed(FakeServer::status(503), 1500)}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());
    WordlibShowWidget page;
    page.show();
    QVERIFY(server.waitForRequests(1));
    for (int i = 0; i < 3; ++i) {
        page.hide();
        page.show();
    }
    auto* tip = page.findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
    QVERIFY(QTest::qWaitFor([&] { return tip->isVisible(); }, kWaitMs));
    QTest::qWait(300);
    QCOMPARE(server.requestCount(), 1);
    page.hide();
    page.show();
    QVERIFY(server.waitForRequests(2));
    PointAt(0);
}

// The red line of a failed list, in the tool's style: the advice begins a
// line of its own, and every line has the room it needs, so the label wraps
// nowhere else (left to itself it broke the advice inside 再次). The same
// holds for every reason the line can give.
void TestWordlibPage::listFailureBreaksBetweenSentences()
{
    GeneralStyleDefiner::InitResources();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    PointAt(0);
    WordlibShowWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* tip = page.findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
    QVERIFY(tip);
    QVERIFY2(QTest::qWaitFor([&] { return tip->isVisible(); }, kWaitMs), qPrintable(tip->text()));
    QVERIFY2(tip->text().endsWith(QStringLiteral("。\n再次打开本页时将重新获取。")), qPrintable(tip->text()));

    const int room = tip->contentsRect().width() - tip->indent() - 2 * tip->margin();
    const QFontMetrics metrics = tip->fontMetrics();
    QStringList texts{tip->text()};
    for (int result : {int(WordlibNetworker::kListTimedOut), int(WordlibNetworker::kListBadStatus),
                       int(WordlibNetworker::kListNotJson), int(WordlibNetworker::kListNoStatus)})
        texts << WordlibShowWidget::ServerListFailureText(result, 503);
    for (const QString& text : texts) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            QVERIFY2(metrics.horizontalAdvance(line) <= room,
                     qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                    .arg(line).arg(metrics.horizontalAdvance(line)).arg(room)));
        }
    }
    // The label is as tall as its lines: nothing of them is cut off.
    QVERIFY(tip->height() >= tip->heightForWidth(tip->width()));
    PointAt(0);
}

void TestWordlibPage::deleteQuestionOutlivesARefill_data()
{
    QTest::addColumn<QString>("refill");   // what fills the grid again while the question is open
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("notice");   // shown after the answer; empty: none

    const QString gone = QStringLiteral("词库“医学”已不在列表中，未删除。");
    QTest::newRow("late server list, 确定") << "late list" << true << true << QString();
    QTest::newRow("late server list, 取消") << "late list" << false << false << QString();
    QTest::newRow("reload after a login, 确定") << "login" << true << true << QString();
    QTest::newRow("reload after a login, 取消") << "login" << false << false << QString();
    QTest::newRow("reload after a logout, 确定") << "logout" << true << true << QString();
    QTest::newRow("reload after a logout, 取消") << "logout" << false << false << QString();
    QTest::newRow("an installed library now takes its name, 确定") << "installed" << true << false << gone;
}

// The grid is filled again while the delete question of a downloaded
// library is open, which deletes the cell that asked. The answer still
// reaches the library the user was asked about.
void TestWordlibPage::deleteQuestionOutlivesARefill()
{
    QFETCH(QString, refill);
    QFETCH(bool, confirm);
    QFETCH(bool, deleted);
    QFETCH(QString, notice);

    const QByteArray med = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    QVERIFY(TestEnv::writeFile(CloudDir() + "med.uwl", med));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",med.uwl"));
    if (refill == "logout") {
        QVERIFY(Config::SetLoginId(QStringLiteral("u1001")));
        Config::SetIsLogin(1);
    }
    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const auto element = [&](const QString& name, const QString& view, const QByteArray& data) {
        return QJsonObject{{"fileName", name}, {"viewName", view}, {"type", "1"},
                           {"downloadUrl", server.url("/files/" + name + ".uwl")}, {"md5", Md5(data)}};
    };
    const QJsonObject list = FakeServer::json(QJsonArray{element("law", "法律", "law"), element("med", "医学", med)});
    QVERIFY(server.setScenario(QJsonObject{
        {"/manuapi/v1/dict/dictlist", refill == "late list" ? FakeServer::delayed(list, 1500) : list}}));
    PointAt(server.port());

    WordlibShowWidget page;
    page.show();
    if (refill != "late list")
        QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "law.uwl") != nullptr; }, kWaitMs));
    QPointer<WordlibCellWidget> asked = CellOf(&page, "med.uwl");
    QVERIFY(asked && DeleteShown(asked));
    QVERIFY(!CellOf(&page, "law.uwl") || refill != "late list");
    Messages();

    bool freed = false;
    ModalAnswerer answerer;
    answerer.AnswerNextBy([&](QWidget* box) {
        if (refill == "login") {
            Config::SetLoginId(QStringLiteral("u1001"));
            Config::SetIsLogin(1);
            page.ReLoadWordlib();
        } else if (refill == "logout") {
            Config::SetIsLogin(0);
            page.ReLoadWordlib();
        } else if (refill == "installed") {
            uwlfixture::Write(m_installed + "med.uwl", QStringLiteral("医学"));
            page.ReLoadWordlib();
        }
        // The late list refills by itself; either way the asking cell goes.
        freed = QTest::qWaitFor([&] { return asked.isNull(); }, kWaitMs);
        box->findChild<QPushButton*>(confirm ? "ok_push_button" : "cancel_push_btn")->click();
    });
    asked->findChild<QPushButton*>(QStringLiteral("delete_push_button"))->click();
    QVERIFY2(freed, "the grid was not filled again while the question was open");

    QStringList notices{QStringLiteral("确定要删除词库“医学”吗？")};
    if (!notice.isEmpty())
        notices << notice;
    QCOMPARE(answerer.Notices(), notices);
    QCOMPARE(QFileInfo::exists(CloudDir() + "med.uwl"), !deleted);
    QCOMPARE(Config::Instance()->SelectedWordlibs().contains(QStringLiteral("med.uwl")), !deleted);
    QCOMPARE(Messages(), deleted ? QStringList{kLoad} : QStringList{});
    // The cell listed now shows what is on disk.
    WordlibCellWidget* listed = CellOf(&page, "med.uwl");
    QVERIFY(listed);
    if (refill == "installed") {
        QVERIFY(listed->HasCheckBox() && !DeleteShown(listed));
    } else {
        QCOMPARE(listed->HasCheckBox(), !deleted);
        QCOMPARE(DeleteShown(listed), !deleted);
        QCOMPARE(DownloadButton(listed) != nullptr, deleted);
    }
    // The other library is untouched.
    QVERIFY(CellOf(&page, "law.uwl") && DownloadButton(CellOf(&page, "law.uwl")));
    QFile::remove(m_installed + "med.uwl");
    Config::SetIsLogin(0);
    PointAt(0);
}

void TestWordlibPage::failedDownloadIsSaid_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("server stopped") << "stopped" << QStringLiteral("无法连接服务器，请检查服务器及网络配置");
    QTest::newRow("HTTP 404") << "404" << QStringLiteral("服务器返回错误（HTTP 404）");
    QTest::newRow("MD5 mismatch") << "md5" << QStringLiteral("MD5值校验错误");
}

// A download fails for real: the page says which library and why, the cell
// keeps its download button, and the next showing of the page asks for the
// list again, after which the download goes through.
void TestWordlibPage::failedDownloadIsSaid()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    const QByteArray med = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    const auto listOf = [&](const FakeServer& server) {
        return FakeServer::json(QJsonArray{QJsonObject{{"fileName", "med"}, {"viewName", "医学"}, {"type", "1"},
                                                       {"downloadUrl", server.url("/files/med.uwl")},
                                                       {"md5", Md5(med)}}});
    };
    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QJsonObject file = FakeServer::bytes(med);
    if (fault == "404")
        file = FakeServer::status(404);
    else if (fault == "md5")
        file = FakeServer::bytes(med + "tail");
    QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", listOf(server)}, {"/files/med.uwl", file}}));
    PointAt(server.port());

    ModalAnswerer answerer;
    WordlibShowWidget page;
    page.show();
    auto* line = page.findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl") != nullptr; }, kWaitMs));
    QVERIFY(!line->isVisible());
    if (fault == "stopped")
        server.stop();
    Messages();
    DownloadButton(CellOf(&page, "med.uwl"))->click();
    QVERIFY2(QTest::qWaitFor([&] { return line->isVisible(); }, kWaitMs), "nothing said of the failed download");
    QCOMPARE(line->text(), QStringLiteral("词库“医学”下载失败：%1。\n再次打开本页时将重新获取词库列表。").arg(reason));
    QCOMPARE(answerer.Notices(), QStringList{});
    WordlibCellWidget* cell = CellOf(&page, "med.uwl");
    QVERIFY(!cell->HasCheckBox());
    QVERIFY(DownloadButton(cell) && DownloadButton(cell)->isVisibleTo(cell));
    QVERIFY(!QFileInfo::exists(CloudDir() + "med.uwl"));
    QVERIFY(Config::Instance()->SelectedWordlibs().isEmpty());
    QCOMPARE(Messages(), QStringList{kLoad});

    // The server works again; the page is shown again (its side button).
    FakeServer good(QJsonObject{});
    QVERIFY2(good.isRunning(), qPrintable(good.errorString()));
    QVERIFY(good.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", listOf(good)},
                                         {"/files/med.uwl", FakeServer::bytes(med)}}));
    PointAt(good.port());
    page.hide();
    page.show();
    QVERIFY(good.waitForRequests(1));
    QVERIFY(QTest::qWaitFor([&] { return !line->isVisible(); }, kWaitMs));
    DownloadButton(CellOf(&page, "med.uwl"))->click();
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl")->HasCheckBox(); }, kWaitMs));
    QCOMPARE(TestEnv::readFile(CloudDir() + "med.uwl"), med);
    QVERIFY(!line->isVisible());
    PointAt(0);
}

// A download fails, then the list, then the download again: each time the
// red line says the newest failure alone, with its advice once.
void TestWordlibPage::newerFailureReplacesTheOlder()
{
    const QByteArray med = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const QJsonObject list = FakeServer::json(QJsonArray{QJsonObject{
        {"fileName", "med"}, {"viewName", "医学"}, {"type", "1"},
        {"downloadUrl", server.url("/files/med.uwl")}, {"md5", Md5(med)}}});
    const QJsonObject missing = FakeServer::status(404);
    QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", list}, {"/files/med.uwl", missing}}));
    PointAt(server.port());
    const QString downloadFailed =
        QStringLiteral("词库“医学”下载失败：服务器返回错误（HTTP 404）。\n再次打开本页时将重新获取词库列表。");
    const QString listFailed =
        QStringLiteral("服务器词库列表获取失败：服务器返回错误（HTTP 500）。\n再次打开本页时将重新获取。");

    WordlibShowWidget page;
    page.show();
    auto* line = page.findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl") != nullptr; }, kWaitMs));
    DownloadButton(CellOf(&page, "med.uwl"))->click();
    QVERIFY2(QTest::qWaitFor([&] { return line->isVisible(); }, kWaitMs), "nothing said of the failed download");
    QCOMPARE(line->text(), downloadFailed);

    QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", FakeServer::status(500)},
                                           {"/files/med.uwl", missing}}));
    page.hide();
    page.show();
    QVERIFY2(QTest::qWaitFor([&] { return line->text() != downloadFailed; }, kWaitMs), qPrintable(line->text()));
    QCOMPARE(line->text(), listFailed);
    QVERIFY(line->isVisible());

    // The cell of the earlier list is still there to try again.
    WordlibCellWidget* cell = CellOf(&page, "med.uwl");
    QVERIFY(cell && DownloadButton(cell));
    DownloadButton(cell)->click();
    QVERIFY2(QTest::qWaitFor([&] { return line->text() != listFailed; }, kWaitMs), qPrintable(line->text()));
    QCOMPARE(line->text(), downloadFailed);
    QVERIFY(!QFileInfo::exists(CloudDir() + "med.uwl"));
    PointAt(0);
}

void TestWordlibPage::failureLineGoesWithWhatUndoesIt_data()
{
    QTest::addColumn<QString>("fault");    // what fails first
    QTest::addColumn<QString>("reason");   // what the red line says of it
    QTest::addColumn<bool>("staysAfterOther");  // still shown after another library downloaded

    const QString noServer = QStringLiteral("无法连接服务器，请检查服务器及网络配置");
    QTest::newRow("download finds no server") << "download unreached"
        << QStringLiteral("词库“法律”下载失败：%1。\n再次打开本页时将重新获取词库列表。").arg(noServer) << false;
    QTest::newRow("list finds no server") << "list unreached"
        << QStringLiteral("服务器词库列表获取失败：%1。\n再次打开本页时将重新获取。").arg(noServer) << false;
    QTest::newRow("digest of the library") << "md5"
        << QStringLiteral("词库“法律”下载失败：MD5值校验错误。\n再次打开本页时将重新获取词库列表。") << true;
    QTest::newRow("file of the library missing") << "404"
        << QStringLiteral("词库“法律”下载失败：服务器返回错误（HTTP 404）。\n再次打开本页时将重新获取词库列表。") << true;
}

// The red line says why a request failed. When the server could not be
// reached, the next request it answers (here another library's download)
// shows that it can be again, and the line goes. A fault of one library
// stays until that library itself comes.
void TestWordlibPage::failureLineGoesWithWhatUndoesIt()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(bool, staysAfterOther);
    const QByteArray law = uwlfixture::Build(QStringLiteral("法律"), {{"法律", "fa'lv"}});
    const QByteArray med = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // Port 1: nothing listens there.
    const QString lawUrl = fault == "download unreached" ? QStringLiteral("https://127.0.0.1:1/files/law.uwl")
                                                          : server.url("/files/law.uwl");
    const QJsonObject list = FakeServer::json(QJsonArray{
        QJsonObject{{"fileName", "law"}, {"viewName", "法律"}, {"type", "1"}, {"downloadUrl", lawUrl}, {"md5", Md5(law)}},
        QJsonObject{{"fileName", "med"}, {"viewName", "医学"}, {"type", "1"},
                    {"downloadUrl", server.url("/files/med.uwl")}, {"md5", Md5(med)}}});
    QJsonObject lawFile = FakeServer::bytes(law);
    if (fault == "md5")
        lawFile = FakeServer::bytes(law + "tail");
    else if (fault == "404")
        lawFile = FakeServer::status(404);
    QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", list}, {"/files/law.uwl", lawFile},
                                           {"/files/med.uwl", FakeServer::bytes(med)}}));
    PointAt(server.port());

    ModalAnswerer answerer;
    WordlibShowWidget page;
    page.show();
    auto* line = page.findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl") != nullptr; }, kWaitMs));
    if (fault == "list unreached") {
        // A failed download makes the page ask for the list again when it
        // is shown; the list's server is gone by then.
        QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", list},
                                               {"/files/law.uwl", FakeServer::status(404)},
                                               {"/files/med.uwl", FakeServer::bytes(med)}}));
        DownloadButton(CellOf(&page, "law.uwl"))->click();
        QVERIFY(QTest::qWaitFor([&] { return line->isVisible(); }, kWaitMs));
        PointAt(0);
        page.hide();
        page.show();
        QVERIFY2(QTest::qWaitFor([&] { return line->text() == reason; }, kWaitMs), qPrintable(line->text()));
    } else {
        DownloadButton(CellOf(&page, "law.uwl"))->click();
        QVERIFY2(QTest::qWaitFor([&] { return line->isVisible(); }, kWaitMs), "nothing said of the failure");
        QCOMPARE(line->text(), reason);
    }

    // Another library comes from the server.
    DownloadButton(CellOf(&page, "med.uwl"))->click();
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl")->HasCheckBox(); }, kWaitMs));
    QCOMPARE(TestEnv::readFile(CloudDir() + "med.uwl"), med);
    QCOMPARE(line->isVisible(), staysAfterOther);
    if (staysAfterOther) {
        QCOMPARE(line->text(), reason);
        // The library itself comes: its line goes.
        QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", list},
                                               {"/files/law.uwl", FakeServer::bytes(law)},
                                               {"/files/med.uwl", FakeServer::bytes(med)}}));
        DownloadButton(CellOf(&page, "law.uwl"))->click();
        QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "law.uwl")->HasCheckBox(); }, kWaitMs));
        QVERIFY(!line->isVisible());
    }
    QCOMPARE(answerer.Notices(), QStringList{});
    PointAt(0);
}

void TestWordlibPage::gridShowsTheDiskAfterEveryStep_data()
{
    // Steps: "download X" and "delete X" by the cell's buttons, "remove X"
    // behind the page's back, "stop" and "start" the server, "fail X" (a
    // download while the server is gone), "again" (the page shown again:
    // the list is asked for, and comes or fails as the server stands).
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("a new user's walk")
        << QStringList{"download computer", "delete cities", "stop", "fail food", "again", "start", "again"};
    QTest::newRow("deleted and downloaded again")
        << QStringList{"delete cities", "download cities", "stop", "fail computer", "start", "again"};
    QTest::newRow("downloads, then the list again")
        << QStringList{"download computer", "stop", "fail food", "again", "start", "again", "download food"};
    QTest::newRow("everything deleted")
        << QStringList{"delete cities", "download computer", "delete computer", "stop", "fail food", "start",
                       "again"};
    QTest::newRow("removed by another program")
        << QStringList{"remove cities", "stop", "fail computer", "start", "again"};
    QTest::newRow("failed twice before the list comes")
        << QStringList{"download food", "stop", "fail computer", "again", "again", "start", "again", "delete food"};
}

// The page against the development server: after every step each cell of
// the server's libraries shows what the cloud folder holds at that moment
// (ticked with a delete button when the file is there, a download button
// when it is not), however often the grid was filled again.
void TestWordlibPage::gridShowsTheDiskAfterEveryStep()
{
    QFETCH(QStringList, steps);
    QTemporaryDir state;
    QVERIFY(state.isValid());
    FakeServer::Options options;
    options.extraArguments = QStringList{QStringLiteral("--state-dir"), state.path(), QStringLiteral("--wl-tool"),
                                         TestEnv::program(QStringLiteral("quillon-wl-tool"))};
    FakeServer server(FakeServer::demoScenario(), options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());
    const QStringList names{"cities.uwl", "computer.uwl", "food.uwl"};
    for (const QString& name : names)
        QVERIFY2(QFileInfo(state.path() + "/libraries/" + name).isFile(), qPrintable(name));
    // 城市名 was downloaded before the page was opened.
    QVERIFY(QDir().mkpath(CloudDir()));
    QVERIFY(QFile::copy(state.path() + "/libraries/cities.uwl", CloudDir() + "cities.uwl"));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",cities.uwl"));

    ModalAnswerer answerer;
    WordlibShowWidget page;
    page.show();
    auto* line = page.findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "food.uwl") != nullptr; }, kWaitMs));

    // Removed behind the page's back: no cell can know before the grid is
    // filled again.
    QStringList unseen;
    const auto checkCells = [&](const QString& after) {
        // A cell shows the button it has just made with the next events.
        QCoreApplication::sendPostedEvents();
        for (const QString& name : names) {
            if (unseen.contains(name))
                continue;
            const QString where = QStringLiteral("%1 after \"%2\"").arg(name, after);
            int listed = 0;
            for (WordlibCellWidget* cell : page.findChildren<WordlibCellWidget*>())
                listed += cell->Info().fileName == name ? 1 : 0;
            QVERIFY2(listed == 1, qPrintable(where + QStringLiteral(": %1 cells").arg(listed)));
            WordlibCellWidget* cell = CellOf(&page, name);
            const bool onDisk = QFileInfo(CloudDir() + name).isFile();
            QPushButton* download = DownloadButton(cell);
            QVERIFY2(cell->HasCheckBox() == onDisk, qPrintable(where + ": check box"));
            QVERIFY2(DeleteShown(cell) == onDisk, qPrintable(where + ": delete button"));
            QVERIFY2((download && download->isVisibleTo(cell)) == !onDisk, qPrintable(where + ": download button"));
            if (onDisk) {
                const bool selected = Config::Instance()->SelectedWordlibs().split(',').contains(name);
                QVERIFY2(CheckBox(cell)->isChecked() == selected, qPrintable(where + ": tick"));
            }
        }
    };
    checkCells(QStringLiteral("the page opened"));

    for (const QString& step : steps) {
        const QString verb = step.section(' ', 0, 0);
        const QString name = step.section(' ', 1) + QStringLiteral(".uwl");
        if (verb == "download") {
            DownloadButton(CellOf(&page, name))->click();
            QVERIFY2(QTest::qWaitFor([&] { return CellOf(&page, name)->HasCheckBox(); }, kWaitMs), qPrintable(step));
        } else if (verb == "fail") {
            line->clear();
            DownloadButton(CellOf(&page, name))->click();
            QVERIFY2(QTest::qWaitFor([&] { return line->text().contains(QStringLiteral("下载失败")); }, kWaitMs),
                     qPrintable(step));
        } else if (verb == "delete") {
            answerer.AnswerNext(true);
            CellOf(&page, name)->findChild<QPushButton*>(QStringLiteral("delete_push_button"))->click();
        } else if (verb == "remove") {
            QVERIFY(QFile::remove(CloudDir() + name));
            unseen << name;
        } else if (verb == "stop") {
            server.stop();
        } else if (verb == "start") {
            QVERIFY2(server.start(FakeServer::demoScenario(), options), qPrintable(server.errorString()));
            PointAt(server.port());
        } else if (verb == "again") {
            const int asked = server.isRunning() ? server.requests("/manuapi/v1/dict/dictlist").size() : -1;
            const QPointer<WordlibCellWidget> before = CellOf(&page, "food.uwl");
            line->clear();
            page.hide();
            page.show();
            if (asked < 0) {
                QVERIFY2(QTest::qWaitFor([&] { return line->text().startsWith(QStringLiteral("服务器词库列表获取失败")); },
                                         kWaitMs), qPrintable(step));
            } else {
                QVERIFY(server.waitForRequests(asked + 1, kWaitMs));
                // The grid is filled anew when the list has come.
                QVERIFY2(QTest::qWaitFor([&] { return before.isNull(); }, kWaitMs), qPrintable(step));
                unseen.clear();
            }
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
        checkCells(step);
    }
    QCOMPARE(answerer.Notices().filter(QStringLiteral("确定要删除")).size(), steps.filter("delete ").size());
    QCOMPARE(answerer.Notices().size(), steps.filter("delete ").size());
    PointAt(0);
}

void TestWordlibPage::clear_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QStringList>("messages");

    const QString ask = QStringLiteral("确定要清空用户词库吗？");
    QTest::newRow("declined") << false << false << true << QStringList{ask} << QStringList{};
    QTest::newRow("logged out") << true << false << true << QStringList{ask, "清空成功！"}
                                << QStringList{kClear, kLoad};
    QTest::newRow("logged in") << true << true << true << QStringList{ask, "清空成功！"}
                               << QStringList{kClear, kLoad};
    QTest::newRow("cannot be removed") << true << false << false << QStringList{ask, "清空失败！"}
                                       << QStringList{kClear};
}

void TestWordlibPage::clear()
{
    QFETCH(bool, confirm);
    QFETCH(bool, loggedIn);
    QFETCH(bool, removable);
    QFETCH(QStringList, notices);
    QFETCH(QStringList, messages);

    FakeServer server(QJsonObject{{"/manuapi/v1/dict/dictlist", FakeServer::json(QJsonArray{})},
                                  {"POST /manuapi/v1/dict/customDelete", FakeServer::envelope("200")}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());
    if (loggedIn) {
        Config::SetLoginId(QStringLiteral("u1001"));
        Config::SetIsLogin(1);
    }
    const QString user = Config::GetUserUwlPath();
    const QString shared = Config::GetDefaultUserUwlPath();
    if (removable)
        QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库")));
    else
        QVERIFY(TestEnv::writeFile(user + "/inside", "a directory in the library's place"));
    if (loggedIn)
        QVERIFY(uwlfixture::Write(shared, QStringLiteral("用户词库")));

    WordlibShowWidget page;
    QVERIFY(server.waitForRequests(1));
    Messages();
    ModalAnswerer answerer;
    answerer.AnswerNext(confirm);
    page.findChild<QPushButton*>(QStringLiteral("clear_wordlib_push_button"))->click();
    QCOMPARE(answerer.Notices(), notices);
    QCOMPARE(Messages(), messages);

    const bool cleared = confirm && removable;
    QCOMPARE(QFileInfo::exists(user), !cleared);
    if (loggedIn)
        QCOMPARE(QFileInfo::exists(shared), !cleared);
    if (cleared && loggedIn) {
        QVERIFY(server.waitForRequests(2));
        const RecordedRequest request = server.requests("/manuapi/v1/dict/customDelete").value(0);
        QCOMPARE(request.body(), "loginId=u1001&fromos=" + QByteArray::number(Utils::GetOSTypeIndex()));
    } else {
        QTest::qWait(200);
        QVERIFY(server.requests("/manuapi/v1/dict/customDelete").isEmpty());
    }
    Config::SetIsLogin(0);
    PointAt(0);
}

void TestWordlibPage::exportWritesAFreeName()
{
    QVERIFY(uwlfixture::Write(Config::GetUserUwlPath(), QStringLiteral("用户词库"), {{"你好", "ni'hao"}}));
    const QString folder = TestEnv::home() + QStringLiteral("/export");
    QVERIFY(TestEnv::writeFile(folder + "/user_wordlib.txt", "mine"));
    QVERIFY(TestEnv::writeFile(folder + "/user_wordlib0.txt", "mine too"));

    WordlibShowWidget page;
    ModalAnswerer answerer;
    ChoosePath(answerer, folder);
    auto* button = page.findChild<QPushButton*>(QStringLiteral("export_wordlib_push_button"));
    button->click();
    button->click();  // a second export while one runs does nothing
    QVERIFY(answerer.WaitForNotices(1));
    QTest::qWait(200);
    QCOMPARE(answerer.Notices(), QStringList{"导出成功！文件名[user_wordlib1.txt]"});
    const QString text = QString::fromUtf8(TestEnv::readFile(folder + "/user_wordlib1.txt"));
    QVERIFY2(text.contains(QStringLiteral("你好")), qPrintable(text));
    QCOMPARE(TestEnv::readFile(folder + "/user_wordlib.txt"), QByteArray("mine"));
    QVERIFY(!QFile::exists(folder + "/user_wordlib2.txt"));
}

void TestWordlibPage::exportFailures_data()
{
    QTest::addColumn<QString>("tool");  // empty: the real tool
    QTest::addColumn<bool>("library");

    QTest::newRow("tool killed") << QString("kill -9 $$") << true;
    QTest::newRow("tool cannot start") << QString("<not executable>") << true;
}

void TestWordlibPage::exportFailures()
{
    QFETCH(QString, tool);
    QFETCH(bool, library);
    if (library)
        QVERIFY(uwlfixture::Write(Config::GetUserUwlPath(), QStringLiteral("用户词库"), {{"你好", "ni'hao"}}));
    if (tool == "<not executable>") {
        const QString path = TestEnv::root() + "/not-executable-tool";
        QVERIFY(TestEnv::writeFile(path, "#!/bin/sh\nexit 0\n"));
        WordlibTool::SetProgramForTests(path);
    } else if (!tool.isEmpty()) {
        WordlibTool::SetProgramForTests(FakeTool("wl-tool-killed", tool));
    }
    const QString folder = TestEnv::home() + QStringLiteral("/export-fail");
    QVERIFY(QDir().mkpath(folder));

    WordlibShowWidget page;
    ModalAnswerer answerer;
    ChoosePath(answerer, folder);
    auto* button = page.findChild<QPushButton*>(QStringLiteral("export_wordlib_push_button"));
    button->click();
    QVERIFY(answerer.WaitForNotices(1));
    QCOMPARE(answerer.Notices(), QStringList{"导出失败！"});
    // The page is free for the next export.
    button->click();
    QVERIFY(answerer.WaitForNotices(2));
}

// ---------------------------------------------------------------- adding words

void TestWordlibPage::importButtonFollowsTheText()
{
    WordlibAddWidget page;
    auto* text = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto* ok = page.findChild<QPushButton*>(QStringLiteral("import_push_button"));
    QVERIFY(!ok->isEnabled());
    text->setPlainText(QStringLiteral("  \n\t \n"));
    QVERIFY(!ok->isEnabled());
    text->setPlainText(QStringLiteral(" \n好\n"));
    QVERIFY(ok->isEnabled());
    page.findChild<QPushButton*>(QStringLiteral("return_push_button"))->click();
    QVERIFY(text->toPlainText().isEmpty());
    QVERIFY(!ok->isEnabled());
}

void TestWordlibPage::templateDialogShowsTheFormat()
{
    WordlibAddWidget page;
    ModalAnswerer answerer;
    QString shown;
    QColor corner;
    QString title;
    answerer.OnOtherDialog([&](QWidget* dialog) {
        shown = dialog->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText();
        title = dialog->windowTitle();
        corner = dialog->grab().toImage().pixelColor(0, 0);
        dialog->findChild<QPushButton*>(QStringLiteral("close_btn"))->click();
    });
    page.findChild<QPushButton*>(QStringLiteral("template_btn"))->click();
    QCOMPARE(shown, QStringLiteral("名称=自定义词库\n作者=Tessel拼音输入法\n编辑=1\n\n你好 ni'hao 3000"));
    QCOMPARE(title, QStringLiteral("词库文本导入模板"));
    QCOMPARE(corner, QColor(51, 153, 214));
}

void TestWordlibPage::importTypedWords()
{
    const QString user = Config::GetUserUwlPath();
    WordlibAddWidget page;
    auto* text = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    text->setPlainText(QStringLiteral("你好\n世界\n"));
    ModalAnswerer answerer;
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QCOMPARE(answerer.Notices(), QStringList{"导入成功！"});
    QVERIFY(text->toPlainText().isEmpty());
    QVERIFY(!page.IsBusy());
    // The library did not exist yet: the engine is told to load before and after.
    QCOMPARE(Messages(), (QStringList{kSave, kHold, kLoad, kLoad, kRelease}));
    QCOMPARE(uwlfixture::WordLines(user), (QStringList{"你好 ni'hao 10000", "世界 shi'jie 10000"}));

    // A second import adds to it; the previous library is kept as ".bak".
    const QByteArray before = TestEnv::readFile(user);
    text->setPlainText(QStringLiteral("电脑\n"));
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(2));
    QCOMPARE(Messages(), (QStringList{kSave, kHold, kLoad, kRelease}));
    QCOMPARE(uwlfixture::WordLines(user).size(), 3);
    QCOMPARE(TestEnv::readFile(user + ".bak"), before);
    // Nothing of the page's runs is left in the work directory.
    const QStringList left = QDir(WorkDir::defaultPath()).entryList({"wordlib-add-*"}, QDir::Dirs);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

void TestWordlibPage::failedImportKeepsTheUserLibrary_data()
{
    QTest::addColumn<QString>("tool");     // shell script of a fake tool; empty: the real tool
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("notice");   // empty: the error text replaces the words
    QTest::addColumn<QString>("shown");    // what the text box then holds (part of it)

    const QString unknown = QStringLiteral("无法获取导入结果, 导入失败！[%1]").arg(WordlibAddWidget::ErrorFilePath());
    QTest::newRow("tool rejects the text") << QString() << "好\n" << "导入0个词, 1行未能导入！" << "单个汉字";
    QTest::newRow("tool killed") << "kill -9 $$" << "你好\n" << unknown << "你好";
    QTest::newRow("tool writes garbage and succeeds") << "printf junk > \"$3\"; exit 0" << "你好\n"
                                                      << "导入失败！" << "你好";
    QTest::newRow("tool leaves no library") << "rm -f \"$3\"; exit 0" << "你好\n" << "导入失败！" << "你好";
    QTest::newRow("file size limit") << QStringLiteral("ulimit -f 1; exec \"%1\" \"$@\"").arg(TestEnv::program("quillon-wl-tool-fcitx"))
                                     << "你好\n世界\n" << unknown << "你好";
    QTest::newRow("tool missing") << "<missing>" << "你好\n"
                                  << "找不到导库工具, 导入失败！" + TestEnv::root() + "/no-such-tool" << "你好";
    QTest::newRow("tool cannot start") << "<not executable>" << "你好\n" << "找不到导库工具, 导入失败！" << "你好";
}

void TestWordlibPage::failedImportKeepsTheUserLibrary()
{
    QFETCH(QString, tool);
    QFETCH(QString, words);
    QFETCH(QString, notice);
    QFETCH(QString, shown);

    // Every row starts from a library larger than the file size limit row allows.
    const uwlfixture::Words many{{"你好", "ni'hao"}, {"世界", "shi'jie"}, {"快乐", "kuai'le"}, {"感冒", "gan'mao"},
            {"电脑", "dian'nao"}, {"法律", "fa'lv"}, {"医学", "yi'xue"}, {"司法", "si'fa"}};
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), many));
    const QByteArray before = TestEnv::readFile(user);

    if (tool == "<missing>") {
        WordlibTool::SetProgramForTests(TestEnv::root() + "/no-such-tool");
    } else if (tool == "<not executable>") {
        const QString path = TestEnv::root() + "/not-executable-tool";
        QVERIFY(TestEnv::writeFile(path, "#!/bin/sh\nexit 0\n"));
        WordlibTool::SetProgramForTests(path);
    } else if (!tool.isEmpty()) {
        WordlibTool::SetProgramForTests(FakeTool("wl-tool-fault", tool));
    }

    WordlibAddWidget page;
    auto* text = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    text->setPlainText(words);
    ModalAnswerer answerer;
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    if (notice.isEmpty()) {
        QVERIFY(QTest::qWaitFor([&] { return text->toPlainText().contains(shown) || answerer.Notices().size(); },
                                kWaitMs));
        QCOMPARE(answerer.Notices(), QStringList{});
    } else {
        QVERIFY(answerer.WaitForNotices(1));
        QCOMPARE(answerer.Notices(), QStringList{notice});
    }
    QVERIFY2(text->toPlainText().contains(shown), qPrintable(text->toPlainText()));
    QVERIFY(!page.IsBusy());
    const QStringList messages = Messages();
    QCOMPARE(messages.mid(0, 2), (QStringList{kSave, kHold}));
    QCOMPARE(messages.mid(messages.size() - 2), (QStringList{kLoad, kRelease}));
    QVERIFY(TestEnv::readFile(user) == before);
    QVERIFY(!QFile::exists(user + ".bak"));
}

void TestWordlibPage::importFromTheFirstChosenFile()
{
    const QString folder = TestEnv::home() + QStringLiteral("/lists");
    QVERIFY(TestEnv::writeFile(folder + "/a.txt", QStringLiteral("名称=a\n作者=b\n编辑=1\n\n你好 ni'hao 3000\n").toUtf8()));
    QVERIFY(TestEnv::writeFile(folder + "/b.txt", QStringLiteral("名称=b\n作者=b\n编辑=1\n\n世界 shi'jie 3000\n").toUtf8()));
    QVERIFY(uwlfixture::Write(Config::GetUserUwlPath(), QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));

    WordlibAddWidget page;
    ModalAnswerer answerer;
    answerer.OnFileDialog([folder](QFileDialog* dialog) {
        dialog->setDirectory(folder);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("\"a.txt\" \"b.txt\"");
        static_cast<QDialog*>(dialog)->accept();
    });
    page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QCOMPARE(answerer.Notices(), QStringList{"导入成功！"});
    const QStringList words = uwlfixture::WordLines(Config::GetUserUwlPath());
    QVERIFY2(words.join(' ').contains(QStringLiteral("你好")), qPrintable(words.join(' ')));
    QVERIFY2(!words.join(' ').contains(QStringLiteral("世界")), qPrintable(words.join(' ')));
    QVERIFY(words.join(' ').contains(QStringLiteral("快乐")));
    QCOMPARE(Messages(), (QStringList{kSave, kHold, kLoad, kRelease}));
}

void TestWordlibPage::unusableLockIsSaid_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");  // part of what the user reads
    QTest::addColumn<QString>("named");   // the path the reason names: "library", "lock file", "folder"
    QTest::newRow("link loop") << "loop" << QStringLiteral("循环的链接") << "library";
    QTest::newRow("second hard link") << "hard link" << QStringLiteral("另有一个名称（硬链接）") << "library";
    QTest::newRow("lock file cannot be opened") << "lock directory" << QStringLiteral("无法打开词库的锁文件")
                                                << "lock file";
    QTest::newRow("library folder cannot be made") << "no folder" << QStringLiteral("无法创建词库所在的文件夹")
                                                   << "folder";
}

// The user library cannot be locked at all, and waiting would never change
// that: the page says so at once with the lock's reason, in Chinese with the
// path as it is, not that another program is busy with the library, and
// leaves the library as it was.
void TestWordlibPage::unusableLockIsSaid()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(QString, named);
    const QString user = Config::GetUserUwlPath();
    const QString dir = QFileInfo(user).absolutePath();
    const QString other = TestEnv::root() + QStringLiteral("/other-name.uwl");
    QFile::remove(other);
    const auto restore = qScopeGuard([&] {
        QFile::remove(other);
        QFile::remove(dir);
        QDir(dir).removeRecursively();
    });
    QByteArray before;
    if (fault == "no folder") {
        // A file stands where the library's folder would be made.
        QDir(dir).removeRecursively();
        QVERIFY(TestEnv::writeFile(dir, "not a folder"));
    } else {
        QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
        if (fault == "loop") {
            QVERIFY(QFile::remove(user));
            QVERIFY(QFile::link(user + ".loop", user));
            QVERIFY(QFile::link(user, user + ".loop"));
        } else if (fault == "hard link") {
            QVERIFY(::link(QFile::encodeName(user).constData(), QFile::encodeName(other).constData()) == 0);
        } else {
            QVERIFY(QDir().mkpath(LibraryLock::LockPath(user)));
        }
        before = TestEnv::readFile(user);
    }

    WordlibAddWidget page;
    page.findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("你好\n"));
    ModalAnswerer answerer;
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    const QStringList notices = answerer.Notices();
    QCOMPARE(notices.size(), 1);
    const QStringList lines = notices.first().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("无法锁定用户词库, 导入失败！"));
    QVERIFY2(lines.size() == 2 && lines.last().contains(reason), qPrintable(notices.first()));
    const QString path = named == "library" ? user : named == "lock file" ? LibraryLock::LockPath(user) : dir;
    const QString quoted = QStringLiteral("“%1”").arg(path);
    QVERIFY2(lines.last().contains(quoted), qPrintable(lines.last() + " names not " + path));
    QString words = lines.last();
    words.remove(quoted);
    const QRegularExpressionMatch english = QRegularExpression(QStringLiteral("[A-Za-z]{3,}")).match(words);
    QVERIFY2(!english.hasMatch(), qPrintable(QStringLiteral("\"%1\" in \"%2\"").arg(english.captured(), words)));
    const QStringList messages = Messages();
    QCOMPARE(messages.mid(messages.size() - 2), (QStringList{kLoad, kRelease}));
    if (fault == "no folder") {
        QCOMPARE(TestEnv::readFile(dir), QByteArray("not a folder"));
    } else {
        QCOMPARE(TestEnv::readFile(user), before);
        QVERIFY(!QFile::exists(user + ".bak"));
    }
}

// A file import whose work folder cannot be made says so, with the reason,
// and asks nothing of the engine.
void TestWordlibPage::fileImportWithoutAWorkFolderIsSaid()
{
    const QString list = TestEnv::home() + QStringLiteral("/lists/a.txt");
    QVERIFY(TestEnv::writeFile(list, QStringLiteral("名称=a\n作者=b\n编辑=1\n\n你好 ni'hao 3000\n").toUtf8()));
    QVERIFY(uwlfixture::Write(Config::GetUserUwlPath(), QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QByteArray before = TestEnv::readFile(Config::GetUserUwlPath());
    // A file stands where the work folder would be.
    QString work = WorkDir::defaultPath();
    work.chop(1);
    QVERIFY(QDir(work).removeRecursively());
    QVERIFY(TestEnv::writeFile(work, "not a folder"));
    const auto restore = qScopeGuard([&] { QFile::remove(work); });

    WordlibAddWidget page;
    ModalAnswerer answerer;
    ChoosePath(answerer, list);
    page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    const QStringList notices = answerer.Notices();
    QCOMPARE(notices.size(), 1);
    const QStringList lines = notices.first().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("无法创建临时文件夹, 导入失败！"));
    QVERIFY2(lines.size() == 2 && lines.last().contains(QStringLiteral("“%1”").arg(work)), qPrintable(notices.first()));
    QString words = lines.last();
    words.remove(QStringLiteral("“%1”").arg(work));
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))), qPrintable(notices.first()));
    QVERIFY(!page.IsBusy());
    QCOMPARE(Messages(), QStringList{});
    QCOMPARE(TestEnv::readFile(Config::GetUserUwlPath()), before);
    QCOMPARE(TestEnv::readFile(work), QByteArray("not a folder"));
}

// Another user made the shared work folder first: the page and the tool it
// starts both work in this user's fallback, so imports go through and the
// refused lines the box shows are the ones the tool listed.
void TestWordlibPage::importBesideAnotherUsersWorkFolder()
{
    if (!TakenWorkFolder::possible())
        QSKIP("needs root to give the work folder to another user");
    TakenWorkFolder taken;
    QVERIFY2(taken.error().isEmpty(), qPrintable(taken.error()));
    const QString errorFile = TakenWorkFolder::fallback() + QStringLiteral("wordlib_file_error_info.txt");
    QCOMPARE(WordlibAddWidget::ErrorFilePath(), errorFile);
    const QString list = TestEnv::home() + QStringLiteral("/lists/a.txt");
    QVERIFY(TestEnv::writeFile(list, QStringLiteral("名称=a\n作者=b\n编辑=1\n\n你好 ni'hao 3000\n").toUtf8()));
    QVERIFY(uwlfixture::Write(Config::GetUserUwlPath(), QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));

    WordlibAddWidget page;
    ModalAnswerer answerer;
    ChoosePath(answerer, list);
    page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QCOMPARE(answerer.Notices(), QStringList{"导入成功！"});
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    const QString words = uwlfixture::WordLines(Config::GetUserUwlPath()).join(' ');
    QVERIFY2(words.contains(QStringLiteral("你好")) && words.contains(QStringLiteral("快乐")), qPrintable(words));

    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    box->setPlainText(QStringLiteral("世界\n好\n"));
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(2));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QVERIFY2(answerer.Notices().at(1).contains(QStringLiteral("行未能导入")), qPrintable(answerer.Notices().at(1)));
    const QString listed = QString::fromUtf8(TestEnv::readFile(errorFile));
    QVERIFY2(listed.startsWith(QStringLiteral("好\n#第2行")), qPrintable(listed));
    QCOMPARE(box->toPlainText(), listed);
    QVERIFY(uwlfixture::WordLines(Config::GetUserUwlPath()).join(' ').contains(QStringLiteral("世界")));
    QCOMPARE(TakenWorkFolder::sharedEntries(), QStringList());
}

void TestWordlibPage::closingDuringAnImportReleasesTheEngine_data()
{
    QTest::addColumn<bool>("toolRunning");
    QTest::newRow("during the wait for the engine") << false;
    QTest::newRow("while the tool runs") << true;
}

void TestWordlibPage::closingDuringAnImportReleasesTheEngine()
{
    QFETCH(bool, toolRunning);
    WordlibTool::SetProgramForTests(FakeTool("wl-tool-slow", "sleep 1; exit 3"));
    auto* page = new WordlibAddWidget;
    page->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("你好"));
    page->findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    if (toolRunning)
        QVERIFY(QTest::qWaitFor([page] { return page->IsBusy(); }, kWaitMs));
    delete page;
    // With no user library yet the engine also hears "loadWordlib" before the tool starts.
    const QStringList expected = toolRunning ? QStringList{kSave, kHold, kLoad, kLoad, kRelease}
                                             : QStringList{kSave, kHold, kLoad, kRelease};
    QCOMPARE(Messages(), expected);
    const QStringList left = QDir(WorkDir::defaultPath()).entryList({"wordlib-add-*"}, QDir::Dirs);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

// ---------------------------------------------------------------- every way of adding words

namespace {

// Words "characters pinyin" of a library, frequencies left out.
QStringList WordsOf(const QString& path)
{
    QStringList words;
    if (!QFile::exists(path))
        return words;
    for (const QString& line : uwlfixture::WordLines(path))
        words << line.section(QLatin1Char(' '), 0, 1);
    words.sort();
    return words;
}

// What the work directory holds (the lock of the user library lies beside
// the library).
QStringList WorkDirEntries()
{
    QStringList entries = QDir(WorkDir::defaultPath()).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    // Files the tool keeps under fixed names for a later look.
    for (const char* kept : {"wordlib_middle_file.txt", "tessel_middle.txt", "tmp_user.uwl", "wordlib_only_hz.txt",
                             "wordlib_file_error_info.txt", "wl-tools-log.txt"})
        entries.removeAll(QString::fromLatin1(kept));
    return entries;
}

// A text word list of `count` different three-character words.
QByteArray ManyWords(int count)
{
    static const QList<QPair<QString, QString>> letters{
        {"你", "ni"}, {"好", "hao"}, {"世", "shi"}, {"界", "jie"}, {"电", "dian"}, {"脑", "nao"}, {"快", "kuai"},
        {"乐", "le"}, {"感", "gan"}, {"冒", "mao"}, {"法", "fa"}, {"律", "lv"}, {"医", "yi"}, {"学", "xue"},
        {"司", "si"}, {"天", "tian"}, {"地", "di"}, {"人", "ren"}, {"山", "shan"}, {"水", "shui"}, {"火", "huo"},
        {"木", "mu"}, {"金", "jin"}, {"土", "tu"}, {"日", "ri"}, {"月", "yue"}, {"星", "xing"}, {"云", "yun"}};
    QByteArray text = QStringLiteral("名称=大词库\n作者=测试\n编辑=1\n\n").toUtf8();
    const int n = letters.size();
    for (int i = 0; i < count; ++i) {
        const auto& a = letters[i / (n * n)];
        const auto& b = letters[(i / n) % n];
        const auto& c = letters[i % n];
        text += (a.first + b.first + c.first + ' ' + a.second + '\'' + b.second + '\'' + c.second + " 3000\n").toUtf8();
    }
    return text;
}

} // namespace

void TestWordlibPage::addWords_data()
{
    QTest::addColumn<bool>("typed");           // typed into the box, else a file
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("library");         // a user library exists before
    QTest::addColumn<QStringList>("added");    // words the library gains
    QTest::addColumn<int>("addedCount");       // -1: exactly `added`
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("box");          // the box afterwards
    QTest::addColumn<int>("status");           // the tool's exit status
    QTest::addColumn<QString>("errorFile");    // when the status is not 0

    const QByteArray tmpl = QStringLiteral("名称=自定义词库\n作者=Tessel拼音输入法\n编辑=1\n\n你好 ni'hao 3000\n世界 shi'jie 3000\n").toUtf8();
    const QStringList two{"世界 shi'jie", "你好 ni'hao"};
    const QString ok = QStringLiteral("导入成功！");
    const QString mixedBox = QStringLiteral("好\n#第2行是单个汉字,不能作为词存入词库!\nhelloworld😀\n#第3行拼音前没有汉字\n");
    const QString notUtf8 = QStringLiteral("文件不是UTF-8编码的文本，请另存为UTF-8编码后再导入！");
    const QString long40 = QString(QStringLiteral("你好")).repeated(20);
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);

    struct Row {
        const char* name;
        bool typed;
        QByteArray content;
        QStringList added;
        int count;
        QString notice;
        QString box;
        int status;
        QString errorFile;
    };
    const QList<Row> rows{
        {"template", false, tmpl, two, -1, ok, "", 0, ""},
        {"plain list typed", true, "你好\n世界\n", two, -1, ok, "", 0, ""},
        {"plain list file", false, "你好\n世界\n", two, -1, ok, "", 0, ""},
        {"plain list with frequencies", false, "你好 3000\n世界\t2000\n电脑5000\n",
         {"世界 shi'jie", "你好 ni'hao", "电脑 dian'nao"}, -1, ok, "", 0, ""},
        {"mixed typed", true, "你好\n好\nhelloworld😀\n世界\n", two, -1, "导入2个词, 2行未能导入！", mixedBox, 255, mixedBox},
        {"mixed file", false, "你好\n好\nhelloworld😀\n世界\n", two, -1, "导入2个词, 2行未能导入！", mixedBox, 255,
         mixedBox},
        {"only bad lines", true, "好\n", {}, -1, "导入0个词, 1行未能导入！", "好\n#第1行是单个汉字,不能作为词存入词库!\n", 255,
         "好\n#第1行是单个汉字,不能作为词存入词库!\n"},
        {"empty file", false, "", {}, -1, "文件中没有词条！", "", 255, "#文件中没有词条！\n"},
        {"line over the length limit", true, long40.toUtf8(), {"你好你好你好你好 ni'hao'ni'hao'ni'hao'ni'hao"}, -1, ok, "", 0,
         ""},
        {"GBK file", false, gbk->fromUnicode(QStringLiteral("你好\n世界\n")), {}, -1, notUtf8, "", 255, "#" + notUtf8 + "\n"},
        {"UTF-8 with BOM", false, "\xEF\xBB\xBF你好\n世界\n", two, -1, ok, "", 0, ""},
        {"CRLF line ends", false, QByteArray(tmpl).replace("\n", "\r\n"), two, -1, ok, "", 0, ""},
        {"PNG picked as text", false, png, {}, -1, notUtf8, "", 255, "#" + notUtf8 + "\n"},
        {"20000 words", false, ManyWords(20000), {}, 20000, ok, "", 0, ""},
        // Each line read by its own shape.
        {"word pinyin frequency", false, "你好 ni'hao 3000\n世界 shi'jie 3000\n", two, -1, ok, "", 0, ""},
        {"word and pinyin without frequency", false, "北京 bei'jing\n上海 shang'hai\n",
         {"北京 bei'jing", "上海 shang'hai"}, -1, ok, "", 0, ""},
        {"pinyin without apostrophes", false, "北京 beijing\n你好\n", {"北京 bei'jing", "你好 ni'hao"}, -1, ok, "", 0,
         ""},
        {"plain words, then word and pinyin", false, "你好\n北京 bei'jing 5\n", {"北京 bei'jing", "你好 ni'hao"}, -1,
         ok, "", 0, ""},
        {"word and pinyin, then plain words", false, "北京 bei'jing 5\n你好\n", {"北京 bei'jing", "你好 ni'hao"}, -1,
         ok, "", 0, ""},
        {"a first line over 99 bytes", false,
         "中华人民共和国中央人民政府国务院办公厅 "
         "zhong'hua'ren'min'gong'he'guo'zhong'yang'ren'min'zheng'fu'guo'wu'yuan'ban'gong'ting 30\n你好 ni'hao 5\n",
         {"中华人民共和国中 zhong'hua'ren'min'gong'he'guo'zhong", "你好 ni'hao"}, -1, ok, "", 0, ""},
        {"lower-case first line", false, "my words\n你好\n世界\n", two, -1, "导入2个词, 1行未能导入！",
         "mywords\n#第1行拼音前没有汉字\n", 255, "mywords\n#第1行拼音前没有汉字\n"},
        {"ASCII words on the first line", false, "ok ok\n你好\n世界\n", two, -1, "导入2个词, 1行未能导入！",
         "okok\n#第1行拼音前没有汉字\n", 255, "okok\n#第1行拼音前没有汉字\n"},
        {"Sogou export", false, "'ni'hao 你好\n'shi'jie 世界\n", two, -1, ok, "", 0, ""},
        {"Sogou export with a title line", false, "Sogou export\n'ni'hao 你好\n'shi'jie 世界\n", two, -1,
         "导入2个词, 1行未能导入！", "Sogou export\n#第1行不是词条,已跳过\n", 255,
         "Sogou export\n#第1行不是词条,已跳过\n"},
    };
    for (bool library : {false, true}) {
        for (const Row& row : rows) {
            QTest::addRow("%s, %s", row.name, library ? "with user.uwl" : "fresh profile")
                << row.typed << row.content << library << row.added << row.count << row.notice << row.box
                << row.status << row.errorFile;
        }
    }
}

// Each row through the page and the real tool, then the same input given to
// the tool directly: the words in the library afterwards, what the user is
// told, what the box holds, the tool's status and its error file.
void TestWordlibPage::addWords()
{
    QFETCH(bool, typed);
    QFETCH(QByteArray, content);
    QFETCH(bool, library);
    QFETCH(QStringList, added);
    QFETCH(int, addedCount);
    QFETCH(QString, notice);
    QFETCH(QString, box);
    QFETCH(int, status);
    QFETCH(QString, errorFile);

    const QStringList workBefore = WorkDirEntries();
    const uwlfixture::Words held{{"快乐", "kuai'le"}};
    const QString user = Config::GetUserUwlPath();
    if (library)
        QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), held));
    const QStringList before = library ? QStringList{"快乐 kuai'le"} : QStringList{};
    const QString file = TestEnv::home() + QStringLiteral("/lists/words.txt");
    QVERIFY(TestEnv::writeFile(file, content));

    WordlibAddWidget page;
    auto* text = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    ModalAnswerer answerer;
    if (typed) {
        text->setPlainText(QString::fromUtf8(content));
        page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    } else {
        ChoosePath(answerer, file);
        page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    }
    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QCOMPARE(answerer.Notices(), QStringList{notice});
    QCOMPARE(text->toPlainText(), box);

    const auto checkWords = [&](const QString& path) {
        const QStringList words = WordsOf(path);
        if (addedCount >= 0) {
            QCOMPARE(words.size(), before.size() + addedCount);
            for (const QString& word : before)
                QVERIFY(words.contains(word));
        } else {
            QStringList expected = before + added;
            expected.sort();
            QCOMPARE(words, expected);
        }
    };
    checkWords(user);
    if (!library && added.isEmpty() && addedCount < 0)
        QVERIFY(!QFile::exists(user));
    QCOMPARE(WorkDirEntries(), workBefore);

    // The same input to the tool itself.
    QFile::remove(WordlibAddWidget::ErrorFilePath());
    const QString direct = TestEnv::root() + QStringLiteral("/direct/user.uwl");
    QFile::remove(direct);
    if (library)
        QVERIFY(uwlfixture::Write(direct, QStringLiteral("用户词库"), held));
    else
        QVERIFY(QDir().mkpath(QFileInfo(direct).path()));
    QString source = file;
    if (typed) {
        source = TestEnv::root() + QStringLiteral("/direct/typed.txt");
        QVERIFY(TestEnv::writeFile(source, content));
    }
    const ProcessResult run = ProcessRunner::run(TestEnv::program("quillon-wl-tool-fcitx"),
        {typed ? "-append" : "-combine-uwl-text", source, direct}, kWaitMs);
    QCOMPARE(int(run.status), int(ProcessResult::Status::Finished));
    QCOMPARE(run.exitCode, status);
    checkWords(direct);
    const QString printed = QString::fromUtf8(run.standardOutput);
    // One outcome line, a success exactly when the status says so.
    QVERIFY2(printed.count(QLatin1Char('\n')) == 1, qPrintable(printed));
    QCOMPARE(printed.startsWith(QStringLiteral("创建成功")), status == 0);
    if (status != 0) {
        QCOMPARE(QString::fromUtf8(TestEnv::readFile(WordlibAddWidget::ErrorFilePath())), errorFile);
        QVERIFY2(printed.contains(WordlibAddWidget::ErrorFilePath()), qPrintable(printed));
    } else {
        QVERIFY2(printed.contains(QStringLiteral("创建成功")), qPrintable(printed));
    }
}

void TestWordlibPage::importsOverlap_data()
{
    QTest::addColumn<QString>("other");  // who else adds words: "tool -append", "add-words import"
    QTest::addColumn<int>("step");       // -1: natural timing

    for (const char* other : {"tool -append", "add-words import"}) {
        QTest::addRow("%s, natural timing", other) << QString::fromLatin1(other) << -1;
        QTest::addRow("%s, at the copy", other) << QString::fromLatin1(other) << int(WordlibTool::Step::Copy);
        QTest::addRow("%s, during the tool run", other) << QString::fromLatin1(other) << int(WordlibTool::Step::Run);
        QTest::addRow("%s, at the install", other) << QString::fromLatin1(other) << int(WordlibTool::Step::Install);
    }
}

// Another writer of the user library starts at each step of an import: both
// imports' words and every word held before end up in the library.
void TestWordlibPage::importsOverlap()
{
    QFETCH(QString, other);
    QFETCH(int, step);

    const QStringList workBefore = WorkDirEntries();
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QString otherWords = TestEnv::root() + QStringLiteral("/other-words.txt");
    QVERIFY(TestEnv::writeFile(otherWords, QStringLiteral("电脑\n").toUtf8()));
    const QString done = TestEnv::root() + QStringLiteral("/other-done");
    QFile::remove(done);

    // The other writer runs on its own; the test only waits for its end.
    std::thread second;
    const auto startOther = [&] {
        if (other == QLatin1String("tool -append")) {
            QProcess::startDetached(QStringLiteral("/bin/sh"),
                {"-c", QStringLiteral("\"$0\" -append \"$1\" \"$2\"; echo $? > \"$3\""),
                 TestEnv::program("quillon-wl-tool-fcitx"), otherWords, user, done});
        } else {
            second = std::thread([&] {
                WorkDir work;
                const QString runDir = work.createRunDir(QStringLiteral("wordlib-add-"));
                QFile::copy(otherWords, runDir + "words.txt");
                const WordlibTool::ImportResult result =
                    WordlibTool::RunOnLibrary(QStringLiteral("-append"), runDir + "words.txt", user, runDir);
                TestEnv::writeFile(done, QByteArray::number(result.process.exitCode) + "\n");
            });
        }
    };
    std::atomic<bool> started{false};
    if (step >= 0) {
        WordlibTool::SetStepHookForTests([&](WordlibTool::Step reached) {
            if (int(reached) == step && !started.exchange(true))
                startOther();
        });
    }

    WordlibAddWidget page;
    page.findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("你好\n"));
    ModalAnswerer answerer;
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    if (step < 0)
        startOther();
    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(done) && TestEnv::readFile(done).endsWith('\n'); }, kWaitMs));
    if (second.joinable())
        second.join();
    WordlibTool::SetStepHookForTests({});
    QCOMPARE(answerer.Notices(), QStringList{"导入成功！"});
    QCOMPARE(TestEnv::readFile(done), QByteArray("0\n"));
    QCOMPARE(WordsOf(user), (QStringList{"你好 ni'hao", "快乐 kuai'le", "电脑 dian'nao"}));
    QCOMPARE(WorkDirEntries(), workBefore);
}

void TestWordlibPage::exportOfAnEmptyLibrary_data()
{
    QTest::addColumn<QString>("library");  // what stands at the user library's path
    QTest::addColumn<bool>("dialog");      // the folder is asked for
    QTest::addColumn<QString>("notice");
    QTest::newRow("no user library") << "none" << false << QStringLiteral("用户词库为空, 无需导出！");
    QTest::newRow("a folder in its place") << "folder" << false << QStringLiteral("用户词库为空, 无需导出！");
    QTest::newRow("a library without words") << "empty" << true
                                             << QStringLiteral("导出成功！文件名[user_wordlib.txt]");
}

// A library without words is exported like any other: the folder is asked
// for and the file the tool writes is named. Only a library that cannot be
// read, which the tool would turn into no file, is answered at once.
void TestWordlibPage::exportOfAnEmptyLibrary()
{
    QFETCH(QString, library);
    QFETCH(bool, dialog);
    QFETCH(QString, notice);
    const QString user = Config::GetUserUwlPath();
    if (library == "empty")
        QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库")));
    else if (library == "folder")
        QVERIFY(QDir().mkpath(user));
    const auto restore = qScopeGuard([&] { QDir(user).removeRecursively(); });
    const QString folder = TestEnv::home() + QStringLiteral("/export-empty");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));

    WordlibShowWidget page;
    ModalAnswerer answerer;
    bool asked = false;
    answerer.OnFileDialog([&](QFileDialog* files) {
        asked = true;
        files->setDirectory(folder);
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(folder);
        static_cast<QDialog*>(files)->accept();
    });
    page.findChild<QPushButton*>(QStringLiteral("export_wordlib_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QCOMPARE(answerer.Notices(), QStringList{notice});
    QCOMPARE(asked, dialog);
    const QStringList written = QDir(folder).entryList(QDir::Files);
    QCOMPARE(written, dialog ? QStringList{"user_wordlib.txt"} : QStringList{});
    if (dialog) {
        // What the tool makes of a library without words: no word line.
        const QString text = QString::fromUtf8(TestEnv::readFile(folder + "/user_wordlib.txt"));
        QVERIFY2(!text.contains(QLatin1Char('\'')), qPrintable(text));
    }
}

// The box of the add-words page holds one import's result: an earlier
// import's refused lines go when a file import starts, and an error file
// this run did not write is never shown as its result.
void TestWordlibPage::boxShowsThisImportOnly()
{
    WordlibAddWidget page;
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    ModalAnswerer answerer;

    // An import with a refused line leaves it in the box.
    box->setPlainText(QStringLiteral("你好\n好\n"));
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    const QString earlier = box->toPlainText();
    QVERIFY2(earlier.contains(QStringLiteral("#第2行")), qPrintable(earlier));

    // A template-form file whose plain word lines and a single character
    // may be refused.
    const QString file = TestEnv::home() + QStringLiteral("/lists/template.txt");
    QVERIFY(TestEnv::writeFile(file, QStringLiteral("名称=自定义词库\n作者=Tessel拼音输入法\n编辑=1\n\n"
                                                    "你好 ni'hao 3000\n世界\n好\n").toUtf8()));
    ChoosePath(answerer, file);
    page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    QVERIFY2(box->toPlainText().isEmpty(), qPrintable(box->toPlainText()));
    QVERIFY(answerer.WaitForNotices(2));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    const QString notice = answerer.Notices().at(1);
    const QString errorFile = QString::fromUtf8(TestEnv::readFile(WordlibAddWidget::ErrorFilePath()));
    // The error file is this run's: its count is the one the user is told.
    QVERIFY2(notice.contains(QStringLiteral("行未能导入")), qPrintable(notice));
    QVERIFY2(errorFile != earlier, qPrintable(errorFile));
    // The plain word lands; the single character is listed with its
    // reason, and that list is what the box shows.
    const QStringList listed = errorFile.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(listed.size() == 2 && listed.at(0) == QStringLiteral("好") && listed.at(1).startsWith(QLatin1Char('#')),
             qPrintable(errorFile));
    QCOMPARE(box->toPlainText(), errorFile);

    // A tool that dies writes no error file: the one left by the import
    // above is not this run's result.
    WordlibTool::SetProgramForTests(FakeTool("wl-tool-dies", "kill -9 $$"));
    page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    QVERIFY(box->toPlainText().isEmpty());
    QVERIFY(answerer.WaitForNotices(3));
    QCOMPARE(answerer.Notices().at(2),
             QStringLiteral("无法获取导入结果, 导入失败！[%1]").arg(WordlibAddWidget::ErrorFilePath()));
    QVERIFY(box->toPlainText().isEmpty());
    QCOMPARE(QString::fromUtf8(TestEnv::readFile(WordlibAddWidget::ErrorFilePath())), errorFile);
}

namespace {

// `count` refused lines ("word<i>"), each followed by its reason, as the
// tool lists an English word list.
bool WriteRefusedList(const QString& path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    for (int i = 0; i < count; ++i) {
        block += "word" + QByteArray::number(i) + "\n#第" + QByteArray::number(i + 1) + "行: 不是汉字\n";
        if (block.size() > (1 << 20) || i + 1 == count) {
            if (file.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return file.flush();
}

// Releases whoever blocks opening a FIFO for reading: after a bounded wait
// it keeps opening a writer end of each FIFO given, and says whether that
// ever found a reader. A page that blocked would otherwise hang the test
// instead of failing it.
class FifoReleaser {
public:
    FifoReleaser(const QStringList& fifos, int afterMs)
        : m_thread([this, fifos, afterMs] { Run(fifos, afterMs); })
    {
    }
    ~FifoReleaser() { Stop(); }
    // True when someone had blocked on a FIFO.
    bool Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    void Run(const QStringList& fifos, int afterMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waited.elapsed() < afterMs)
                continue;
            for (const QString& fifo : fifos) {
                const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    m_released = true;
                    ::close(writer);
                }
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

// What is at a path: "", "file", "fifo", "dir" or "other".
QString KindAt(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    if (S_ISREG(info.st_mode))
        return QStringLiteral("file");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("fifo");
    return S_ISDIR(info.st_mode) ? QStringLiteral("dir") : QStringLiteral("other");
}

QString Quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

} // namespace

// An import whose million lines are all refused: the box gets the first
// lines of the list and a last line that counts the rest and names the file
// holding them all; the notice counts every refused line.
void TestWordlibPage::longRefusedListIsShownInPart()
{
    const int refused = 1000000;
    const QString list = TestEnv::root() + QStringLiteral("/refused-list.txt");
    QVERIFY(WriteRefusedList(list, refused));
    const qint64 listSize = QFileInfo(list).size();
    // The tool's rename of its finished list, without the tool's minutes.
    WordlibTool::SetProgramForTests(FakeTool(
        "wl-tool-refuses-all",
        QStringLiteral("mv %1 %2; exit 1").arg(Quoted(list), Quoted(WordlibAddWidget::ErrorFilePath()))));

    WordlibAddWidget page;
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    box->setPlainText(QStringLiteral("english\nwords\n"));
    ModalAnswerer answerer;
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1, 300000));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QCOMPARE(answerer.Notices(), QStringList{QStringLiteral("导入0个词, %1行未能导入！").arg(refused)});

    const QString shown = box->toPlainText();
    QVERIFY2(shown.size() <= ImportErrorFile::kShownBytes + 1024, qPrintable(QString::number(shown.size())));
    const QStringList lines = shown.split(QLatin1Char('\n'));
    const int head = lines.size() - 1;
    QVERIFY2(head >= 1000 && head <= ImportErrorFile::kShownLines, qPrintable(QString::number(head)));
    QCOMPARE(lines.mid(0, 4), (QStringList{"word0", "#第1行: 不是汉字", "word1", "#第2行: 不是汉字"}));
    QCOMPARE(lines.at(head - 1), QStringLiteral("#第%1行: 不是汉字").arg(head / 2));
    // The count is of refused lines left out, without their reasons.
    QCOMPARE(lines.last(), QStringLiteral("#……还有%1行未显示，完整列表见 %2")
                               .arg(refused - head / 2)
                               .arg(WordlibAddWidget::ErrorFilePath()));
    // The whole list stays where the last line says.
    QCOMPARE(QFileInfo(WordlibAddWidget::ErrorFilePath()).size(), listSize);
    const QStringList messages = Messages();
    QCOMPARE(messages.mid(messages.size() - 2), (QStringList{kLoad, kRelease}));
}

void TestWordlibPage::somethingElseAtTheErrorFilePath_data()
{
    QTest::addColumn<QString>("before");  // at the error file's path when the import starts
    QTest::addColumn<QString>("tool");    // shell script of a fake tool ("$ERR": the path); empty: the real tool
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("shown");   // what the box then holds (part of it)
    QTest::addColumn<QString>("after");   // what is at the path afterwards

    const QString unknown = QStringLiteral("无法获取导入结果, 导入失败！[%1]").arg(WordlibAddWidget::ErrorFilePath());
    QTest::newRow("a FIFO, the tool writes nothing") << "fifo" << "exit 1" << "你好\n" << unknown << "你好" << "fifo";
    // The tool replaces only a regular file with its list.
    QTest::newRow("a FIFO, the tool cannot list its refused line")
        << "fifo" << QString() << "好\n" << unknown << "好" << "fifo";
    QTest::newRow("a FIFO, replaced by this run's list")
        << "fifo" << "printf '好\\n#单个汉字\\n' > \"$ERR.new\"; mv -f \"$ERR.new\" \"$ERR\"; exit 1" << "好\n"
        << "导入0个词, 1行未能导入！" << "单个汉字" << "file";
    QTest::newRow("the tool leaves a FIFO")
        << "" << "rm -f \"$ERR\"; mkfifo \"$ERR\"; exit 1" << "你好\n" << unknown << "你好" << "fifo";
    QTest::newRow("a directory, the tool cannot list its refused line")
        << "dir" << QString() << "好\n" << unknown << "好" << "dir";
    QTest::newRow("the tool leaves a directory")
        << "" << "mkdir \"$ERR\"; exit 1" << "你好\n" << unknown << "你好" << "dir";
}

// Whatever sits at the error file's path, the page never blocks on it: it
// shows the list a run wrote there, and otherwise says it could not read
// the result, leaving the words, the library and the path as they were.
void TestWordlibPage::somethingElseAtTheErrorFilePath()
{
    QFETCH(QString, before);
    QFETCH(QString, tool);
    QFETCH(QString, words);
    QFETCH(QString, notice);
    QFETCH(QString, shown);
    QFETCH(QString, after);

    const QString path = WordlibAddWidget::ErrorFilePath();
    QVERIFY(WorkDir().ensure());
    if (before == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else if (before == "dir")
        QVERIFY(QDir().mkpath(path));
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QByteArray library = TestEnv::readFile(user);
    if (!tool.isEmpty())
        WordlibTool::SetProgramForTests(FakeTool("wl-tool-error-path", "ERR=" + Quoted(path) + "\n" + tool));

    WordlibAddWidget page;
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    box->setPlainText(words);
    ModalAnswerer answerer;
    FifoReleaser releaser({path}, 20000);
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QVERIFY2(!releaser.Stop(), "the page blocked on a FIFO");
    QCOMPARE(answerer.Notices(), QStringList{notice});
    QVERIFY2(box->toPlainText().contains(shown), qPrintable(box->toPlainText()));
    QCOMPARE(KindAt(path), after);
    QVERIFY(TestEnv::readFile(user) == library);
    const QStringList messages = Messages();
    QCOMPARE(messages.mid(0, 2), (QStringList{kSave, kHold}));
    QCOMPARE(messages.mid(messages.size() - 2), (QStringList{kLoad, kRelease}));
}

QTEST_MAIN(TestWordlibPage)
#include "tst_wordlibpage.moc"
