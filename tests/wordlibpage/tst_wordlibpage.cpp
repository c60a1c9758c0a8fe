// The word-library list page offscreen, on its own session bus: the cells,
// the download queue against the fake server, clearing and exporting
// through the real word-library tool, with the engine's messages recorded
// by an observer connection. The add-words page has test programs of its
// own (tst_wordlibaddpage.cpp, tst_wordlibaddwords.cpp).
#include "config.h"
#include "envoverride.h"
#include "fakeserver.h"
#include "forkedholder.h"
#include "generalstyledefiner.h"
#include "librarylock.h"
#include "modalanswerer.h"
#include "takenworkfolder.h"
#include "testenv.h"
#include "utils.h"
#include "uwlfixture.h"
#include "wordlibaddwidget.h"
#include "wordlibcatalog.h"
#include "wordlibcellwidget.h"
#include "wordlibmainwidget.h"
#include "wordlibnetworker.h"
#include "wordlibpagetest.h"
#include "wordlibshowwidget.h"
#include "wordlibtool.h"
#include "workdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace wordlibpagetest;

namespace {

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

} // namespace

class TestWordlibPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_env.SetUp(); }
    void init() { m_env.Reset(); }
    void cleanup() { WordlibTool::SetProgramForTests(QString()); }

    void cellControlsFollowTheRecord_data();
    void cellControlsFollowTheRecord();
    void cellCheckBoxChangesTheSelection();
    void cellTakesAFinishedDownload();
    void cellRefusesADownloadThatIsNoLibrary();
    void cellShowsTheServersNameAsItIs();
    void cellNameIsCutInTheFontItIsDrawnIn_data();
    void cellNameIsCutInTheFontItIsDrawnIn();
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
    void clearWaitsForAnotherProgramInSight_data();
    void clearWaitsForAnotherProgramInSight();
    void clearAndImportHaveTheLibraryInTurn_data();
    void clearAndImportHaveTheLibraryInTurn();
    void nothingMovesWhileAClearIsAwaited_data();
    void nothingMovesWhileAClearIsAwaited();
    void failureLineMovesNothing_data();
    void failureLineMovesNothing();
    void downloadWithoutAWorkFolderIsSaid_data();
    void downloadWithoutAWorkFolderIsSaid();
    void exportWritesAFreeName();
    void exportFailures_data();
    void exportFailures();
    void exportOfAnEmptyLibrary_data();
    void exportOfAnEmptyLibrary();

private:
    QStringList Messages() { return m_env.Messages(); }

    PageTestEnv m_env;
};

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

void TestWordlibPage::cellNameIsCutInTheFontItIsDrawnIn_data()
{
    // The desktop's font; the tool's style sheet gives the name its size.
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("Noto Sans CJK SC, a larger desktop font") << "Noto Sans CJK SC" << 16;
    QTest::newRow("Droid Sans Fallback, a smaller desktop font") << "Droid Sans Fallback" << 7;
}

namespace {

// What a cell's name label shows, checked against the font it is drawn in:
// the whole name when it fits the label, else the longest start of it that
// fits with "…"; never wider than the label.
void CheckNameShown(QLabel* label, const QString& name)
{
    const QFontMetrics drawn = label->fontMetrics();
    const int room = label->contentsRect().width();
    const QString shown = label->text();
    const QString where = QStringLiteral("\"%1\" for \"%2\" in %3 %4 pt, %5 px wide")
                              .arg(shown, name, QFontInfo(label->font()).family())
                              .arg(label->font().pointSizeF())
                              .arg(room);
    QVERIFY2(drawn.horizontalAdvance(shown) <= room, qPrintable(where));
    if (drawn.horizontalAdvance(name) <= room) {
        QVERIFY2(shown == name, qPrintable(where));
    } else {
        const QString ellipsis(QChar(0x2026));
        QVERIFY2(shown.endsWith(ellipsis) && name.startsWith(shown.chopped(1)), qPrintable(where));
        // Nothing more of the name would have fitted.
        QVERIFY2(drawn.horizontalAdvance(name.left(shown.size()) + ellipsis) > room, qPrintable(where));
    }
    QCOMPARE(QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText(), name);
}

} // namespace

// The name is cut to the label's 90 px in the font the tool's style sheet
// draws it in, whatever the desktop's font, and again when that font
// changes: a six-character name is shown whole, a longer one ends in "…"
// with its whole name as tool tip.
void TestWordlibPage::cellNameIsCutInTheFontItIsDrawnIn()
{
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    const QFont desktop = QApplication::font();
    const auto restore = qScopeGuard([desktop] {
        qApp->setStyleSheet(QString());
        QApplication::setFont(desktop);
    });
    QFont font(family);
    font.setPointSize(pointSize);
    QApplication::setFont(font);
    GeneralStyleDefiner::InitResources();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());

    const QString six = QStringLiteral("政府机关词库");
    const QString longer = QStringLiteral("医学专业名词与常用药品词库");
    QWidget holder;
    auto* layout = new QHBoxLayout(&holder);
    QList<QLabel*> labels;
    for (const QString& name : {six, longer}) {
        tagWORDLIB_INFO info = Record(name == six ? "government.uwl" : "medicine.uwl", true, false, false);
        info.viewName = name;
        auto* cell = new WordlibCellWidget(info, &holder);
        cell->SetUpElements();
        layout->addWidget(cell);
        labels << cell->findChild<QLabel*>(QStringLiteral("label"));
    }
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QCOMPARE(labels.at(0)->width(), 90);
    QCOMPARE(QFontInfo(labels.at(0)->font()).family(), family);
    CheckNameShown(labels.at(0), six);
    QCOMPARE(labels.at(0)->text(), six);
    CheckNameShown(labels.at(1), longer);
    QVERIFY(labels.at(1)->text().endsWith(QChar(0x2026)));

    // A smaller size for the names: the longer one is cut again, later.
    const QString before = labels.at(1)->text();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet()
                        + QStringLiteral("QLabel[type=\"h2\"] { font-size: 8pt; }"));
    QVERIFY(QTest::qWaitFor([&] { return labels.at(1)->text() != before; }, kWaitMs));
    CheckNameShown(labels.at(0), six);
    CheckNameShown(labels.at(1), longer);
    QVERIFY(labels.at(1)->text().size() > before.size());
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
    QVERIFY(uwlfixture::Write(m_env.Installed() + "sifa.uwl", QStringLiteral("司法")));
    QVERIFY(uwlfixture::Write(m_env.Installed() + "zz.uwl", QStringLiteral("杂项")));
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",zz.uwl"));
    WordlibShowWidget page;
    QVERIFY(!CheckBox(CellOf(&page, "sifa.uwl"))->isChecked());
    page.ResetOptions();
    QVERIFY(CheckBox(CellOf(&page, "sifa.uwl"))->isChecked());
    QVERIFY(!CheckBox(CellOf(&page, "zz.uwl"))->isChecked());
    QCOMPARE(Config::Instance()->SelectedWordlibs(), QStringLiteral(",sifa.uwl"));
    QFile::remove(m_env.Installed() + "sifa.uwl");
    QFile::remove(m_env.Installed() + "zz.uwl");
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
            uwlfixture::Write(m_env.Installed() + "med.uwl", QStringLiteral("医学"));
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
    QFile::remove(m_env.Installed() + "med.uwl");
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
    // The engine, told to clear, reads the library that is still there.
    QTest::newRow("cannot be removed") << true << false << false << QStringList{ask, "清空失败！"}
                                       << QStringList{kClear, kLoad};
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
    QVERIFY(answerer.WaitForNotices(notices.size()));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsClearing(); }, kWaitMs));
    QStringList seen = answerer.Notices();
    if (!removable && confirm) {
        // The failure says why, in Chinese, naming what is in the way.
        const QStringList lines = seen.last().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() == 2 && lines.last().contains(QStringLiteral("“%1”").arg(user)), qPrintable(seen.last()));
        QString reason = lines.last();
        reason.remove(QStringLiteral("“%1”").arg(user));
        QVERIFY2(!reason.isEmpty() && !reason.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
                 qPrintable(seen.last()));
        seen.last() = lines.first();
    }
    QCOMPARE(seen, notices);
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

void TestWordlibPage::clearWaitsForAnotherProgramInSight_data()
{
    QTest::addColumn<bool>("loggedIn");
    // What holds the library: another settings window's run, which has its
    // turn (a window closed since, whose process carries the run out), or
    // else another program, which has the lock.
    QTest::addColumn<bool>("anotherWindow");
    QTest::newRow("logged out") << false << false;
    QTest::newRow("logged in") << true << false;
    QTest::newRow("another settings window's run, logged in") << true << true;
}

// Another program holds the user library's lock (a second process that
// took it), or another settings window's run its turn: the clear waits for
// it off the GUI thread and says so on the page (naming a settings window as
// such), gives up after its bound saying why, leaves the library whole and
// has the engine, which was told to clear, read it again. Once the other
// program lets go, also by dying (SIGKILL), the clear goes through.
void TestWordlibPage::clearWaitsForAnotherProgramInSight()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, anotherWindow);
    WordlibTool::SetLockWaitForTests(3000);
    FakeServer server(QJsonObject{{"/manuapi/v1/dict/dictlist", FakeServer::json(QJsonArray{})},
                                  {"POST /manuapi/v1/dict/customDelete", FakeServer::envelope("200")}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());
    const auto restore = qScopeGuard([] {
        WordlibTool::SetLockWaitForTests(0);
        Config::SetIsLogin(0);
        PointAt(0);
    });
    if (loggedIn) {
        Config::SetLoginId(QStringLiteral("u1001"));
        Config::SetIsLogin(1);
    }
    const QString user = Config::GetUserUwlPath();
    const QString shared = Config::GetDefaultUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    if (loggedIn)
        QVERIFY(uwlfixture::Write(shared, QStringLiteral("用户词库"), {{"电脑", "dian'nao"}}));
    const QByteArray before = TestEnv::readFile(user);
    const std::unique_ptr<ForkedHolder> other =
        anotherWindow ? AnotherWindowsRun(user) : ForkedHolder::HoldingLibraryLock(user);
    QCOMPARE(other->report(), QByteArray("held"));
    const QString log = Utils::GetConfigDirPath() + QStringLiteral("config_tools.log");
    QFile::remove(log);

    WordlibShowWidget page;
    QVERIFY(server.waitForRequests(1));
    Messages();
    auto* wait = page.findChild<QLabel*>(QStringLiteral("wait_label"));
    QVERIFY(wait && !wait->isVisibleTo(&page));
    auto* clear = page.findChild<QPushButton*>(QStringLiteral("clear_wordlib_push_button"));
    const QString ask = QStringLiteral("确定要清空用户词库吗？");
    ModalAnswerer answerer;
    clear->click();
    // The click is over while the other program still holds the library.
    QVERIFY(page.IsClearing());
    QVERIFY(QTest::qWaitFor([&] { return wait->isVisibleTo(&page); }, kWaitMs));
    QCOMPARE(wait->text(), anotherWindow ? QStringLiteral("另一设置窗口的词库操作仍在进行, 等待中（最多3秒）")
                                         : QStringLiteral("其他程序正在使用用户词库, 等待中（最多3秒）"));
    QCOMPARE(answerer.Notices(), QStringList{ask});
    // Meanwhile a second clear cannot be asked for.
    clear->click();
    QCOMPARE(answerer.Notices(), QStringList{ask});

    QVERIFY(answerer.WaitForNotices(2));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsClearing(); }, kWaitMs));
    QCOMPARE(answerer.Notices(),
             (QStringList{ask, anotherWindow
                                   ? QStringLiteral("另一设置窗口的词库操作等待3秒后仍未结束, 用户词库未清空, 请稍后再试！")
                                   : QStringLiteral("其他程序正在使用用户词库, 等待3秒后仍未结束, 用户词库未清空, 请稍后再试！")}));
    const QString written = QString::fromUtf8(TestEnv::readFile(log));
    QVERIFY2(written.contains(anotherWindow ? QStringLiteral("clear of the user library not done: a run another settings "
                                                             "window asked for before kept the user library for 3 s")
                                            : QStringLiteral("clear of the user library not done: another program kept "
                                                             "the user library for 3 s")),
             qPrintable(written));
    QVERIFY(!wait->isVisibleTo(&page));
    QCOMPARE(TestEnv::readFile(user), before);
    if (loggedIn)
        QVERIFY(QFileInfo::exists(shared));
    QCOMPARE(Messages(), (QStringList{kClear, kLoad}));
    QVERIFY(server.requests("/manuapi/v1/dict/customDelete").isEmpty());

    // The other program ends (killed: what it held is the kernel's to let
    // go): the same clear now goes through.
    QVERIFY(other->kill());
    clear->click();
    QVERIFY(answerer.WaitForNotices(4));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsClearing(); }, kWaitMs));
    QCOMPARE(answerer.Notices().mid(2), (QStringList{ask, QStringLiteral("清空成功！")}));
    QVERIFY(!QFileInfo::exists(user));
    QVERIFY(!QFileInfo::exists(shared));
    QCOMPARE(Messages(), (QStringList{kClear, kLoad}));
    if (loggedIn)
        QVERIFY(server.waitForRequests(2));
}

void TestWordlibPage::clearAndImportHaveTheLibraryInTurn_data()
{
    QTest::addColumn<bool>("clearFirst");
    // Nothing else holds the library: the import, asked for first, runs its
    // tool past the bound of a wait for another program.
    QTest::addColumn<bool>("longImport");
    QTest::newRow("the clear, then an import") << true << false;
    QTest::newRow("an import, then the clear") << false << false;
    QTest::newRow("an import that lasts past the wait's bound, then the clear") << false << true;
}

// Another program holds the user library while the user confirms a clear
// and asks for an import of typed words, one after the other; both wait.
// Once the other program lets go, the two have the library in the order
// they were asked for, whichever of them tries the lock first: a clear asked
// for first leaves the imported words alone, one asked for last removes
// them too. The later one says that it waits for the run of this window
// asked for before it, never that another program has the library, and
// waits for it as long as it lasts: a clear is not given up because this
// window's import takes longer than a wait for another program may.
void TestWordlibPage::clearAndImportHaveTheLibraryInTurn()
{
    QFETCH(bool, clearFirst);
    QFETCH(bool, longImport);
    const int bound = 3000;
    WordlibTool::SetLockWaitForTests(bound);
    std::atomic<bool> toolHeld{false};
    std::atomic<bool> letGo{!longImport};
    WordlibTool::SetStepHookForTests([&](WordlibTool::Step step) {
        if (step != WordlibTool::Step::Run)
            return;
        toolHeld = true;
        const QDeadlineTimer notForEver(kWaitMs);
        while (!letGo && !notForEver.hasExpired())
            QThread::msleep(10);
    });
    const auto restore = qScopeGuard([&] {
        letGo = true;
        WordlibTool::SetStepHookForTests(WordlibTool::StepHook());
        WordlibTool::SetLockWaitForTests(0);
    });
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QString log = Utils::GetConfigDirPath() + QStringLiteral("config_tools.log");
    QFile::remove(log);
    std::unique_ptr<ForkedHolder> other;
    if (!longImport) {
        other = ForkedHolder::HoldingLibraryLock(user);
        QCOMPARE(other->report(), QByteArray("held"));
    }

    WordlibMainWidget page(nullptr);
    WordlibShowWidget* list = page.ShowWidget();
    ModalAnswerer answerer;
    const auto waitLine = [](QWidget* onPage) {
        auto* wait = onPage->findChild<QLabel*>(QStringLiteral("wait_label"));
        return QTest::qWaitFor([&] { return wait->isVisibleTo(onPage); }, kWaitMs) ? wait->text() : QString();
    };
    const QString anotherProgram = QStringLiteral("其他程序正在使用用户词库, 等待中（最多3秒）");
    const QString boxHeld = QStringLiteral("\n导入结束前输入框不能修改");
    const auto clear = [&] {
        list->findChild<QPushButton*>(QStringLiteral("clear_wordlib_push_button"))->click();
        return list->IsClearing() ? waitLine(list) : QString();
    };
    const auto import = [&] {
        list->findChild<QPushButton*>(QStringLiteral("add_word_push_button"))->click();
        WordlibAddWidget* add = page.AddWidget();
        add->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("世界"));
        add->findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
        if (!add->IsBusy())
            return QStringLiteral("not busy");
        if (longImport)
            return QTest::qWaitFor([&] { return toolHeld.load(); }, kWaitMs) ? QString() : QStringLiteral("no tool");
        return waitLine(add);
    };
    if (clearFirst) {
        QCOMPARE(clear(), anotherProgram);
        QCOMPARE(import(), QStringLiteral("本窗口的清空结束后即导入, 请稍候") + boxHeld);
    } else {
        QCOMPARE(import(), longImport ? QString() : anotherProgram + boxHeld);
        QCOMPARE(clear(), QStringLiteral("本窗口的导入结束后即清空用户词库, 请稍候"));
    }

    if (longImport) {
        // Past the bound of a wait for another program, the clear still
        // waits for the import, saying so, and nothing has been said.
        QTest::qWait(bound + 1000);
        QVERIFY(list->IsClearing());
        QCOMPARE(waitLine(list), QStringLiteral("本窗口的导入结束后即清空用户词库, 请稍候"));
        QCOMPARE(answerer.Notices(), QStringList{QStringLiteral("确定要清空用户词库吗？")});
        letGo = true;
    } else {
        QVERIFY(other->kill());
    }
    QVERIFY(QTest::qWaitFor([&] { return !list->IsClearing() && !page.AddWidget()->IsBusy(); }, kWaitMs));
    QCOMPARE(answerer.Notices().filter(QStringLiteral("成功")).size(), 2);
    QCOMPARE(answerer.Notices().filter(QStringLiteral("其他程序")), QStringList());
    if (clearFirst)
        QCOMPARE(WordsOf(user), QStringList{"世界 shi'jie"});
    else
        QVERIFY(!QFileInfo::exists(user));
    QVERIFY(!TestEnv::readFile(log).contains("another program"));
}

void TestWordlibPage::nothingMovesWhileAClearIsAwaited_data()
{
    // Added to the tool's style sheet, and the page's width.
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("width");
    QTest::newRow("the tool's look") << QString() << 570;
    QTest::newRow("larger text") << QStringLiteral("QLabel, QPushButton { font-size: 22px; }") << 570;
    QTest::newRow("a narrow page") << QString() << 420;
    QTest::newRow("smaller text, a wide page") << QStringLiteral("QLabel, QPushButton { font-size: 11px; }") << 800;
    QTest::newRow("a Latin family")
        << QStringLiteral("QLabel, QPushButton { font-family: \"DejaVu Sans\"; font-size: 17px; }") << 570;
}

namespace {

// Every control of the list page, and where the cell of a library is.
QStringList PagePlacement(QWidget* page, const QString& library)
{
    QStringList places = Placement(page, {"tip_image_label_1", "tip_wordlib_label_1", "tip_wordlib_label_2",
                                          "add_word_push_button", "export_wordlib_push_button",
                                          "clear_wordlib_push_button", "tip_image_label_2",
                                          "tip_word_label_3", "tableWidget", "wait_label"});
    QWidget* cell = CellOf(page, library);
    const QPoint at = cell ? cell->mapTo(page, QPoint(0, 0)) : QPoint();
    places << QStringLiteral("%1 at %2,%3").arg(library).arg(at.x()).arg(at.y());
    return places;
}

// Whether the label's text, wrapped at its width, has the room it needs.
bool TextFits(const QLabel* label)
{
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, room.width() - qMax(label->indent(), 0), 10000),
                                                         Qt::TextWordWrap, label->text());
    return text.height() <= room.height();
}

} // namespace

// The page as the settings tool shows it, while another program holds the
// user library during a clear and after it has let go, at several fonts and
// widths: the line that says so appears and goes, on the first wait and on
// a later one, and nothing else on the page moves or changes its size (a
// click aimed at a library meanwhile still lands on it). 清空词库 is off
// meanwhile, and looks it.
void TestWordlibPage::nothingMovesWhileAClearIsAwaited()
{
    QFETCH(QString, sheet);
    QFETCH(int, width);
    GeneralStyleDefiner::InitResources();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet() + sheet);
    FakeServer server(QJsonObject{
        {"/manuapi/v1/dict/dictlist",
         FakeServer::json(QJsonArray{QJsonObject{{"fileName", "law"}, {"viewName", "法律词库"}, {"type", "1"},
                                                 {"downloadUrl", "https://127.0.0.1/law.uwl"}, {"md5", "0"}}})}});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    PointAt(server.port());
    const auto restore = qScopeGuard([] {
        qApp->setStyleSheet(QString());
        PointAt(0);
    });
    QVERIFY(uwlfixture::Write(m_env.Installed() + "sifa.uwl", QStringLiteral("司法词库")));
    const QString user = Config::GetUserUwlPath();

    WordlibShowWidget page;
    page.resize(width, 430);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The server's list has come and the grid has placed its cell (beside
    // the installed library's): the grid stays as it is.
    QVERIFY(QTest::qWaitFor(
        [&] {
            QWidget* cell = CellOf(&page, "law.uwl");
            return cell && cell->isVisible() && cell->x() > 0;
        },
        kWaitMs));
    auto* wait = page.findChild<QLabel*>(QStringLiteral("wait_label"));
    auto* clear = page.findChild<QPushButton*>(QStringLiteral("clear_wordlib_push_button"));
    QVERIFY(!wait->isVisibleTo(&page));
    const QStringList before = PagePlacement(&page, "law.uwl");
    const QImage on = clear->grab().toImage();
    ModalAnswerer answerer;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
        const std::unique_ptr<ForkedHolder> other = ForkedHolder::HoldingLibraryLock(user);
        QCOMPARE(other->report(), QByteArray("held"));
        clear->click();
        QVERIFY(QTest::qWaitFor([&] { return wait->isVisibleTo(&page); }, kWaitMs));
        QCOMPARE(wait->text(), WordlibTool::WaitingText());
        QCOMPARE(PagePlacement(&page, "law.uwl"), before);
        QVERIFY2(TextFits(wait), qPrintable(QStringLiteral("%1 in %2x%3").arg(wait->text()).arg(wait->width()).arg(
                                      wait->height())));
        for (QWidget* control : page.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (control != wait && control->isVisibleTo(&page))
                QVERIFY2(!control->geometry().intersects(wait->geometry()), qPrintable(control->objectName()));
        }
        QVERIFY(!clear->isEnabled());
        QVERIFY2(clear->grab().toImage() != on, "清空词库 looks the same off as on");

        QVERIFY(other->kill());
        QVERIFY(answerer.WaitForNotices(2 * (i + 1)));
        QVERIFY(QTest::qWaitFor([&] { return !page.IsClearing(); }, kWaitMs));
        QCOMPARE(answerer.Notices().last(), QStringLiteral("清空成功！"));
        QVERIFY(!wait->isVisibleTo(&page));
        QCOMPARE(PagePlacement(&page, "law.uwl"), before);
        QCOMPARE(clear->grab().toImage(), on);
    }
}

void TestWordlibPage::failureLineMovesNothing_data()
{
    // Added to the tool's style sheet, the page's width, and whether every
    // library fits the grid there (as in the tool's own look).
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("allInSight");
    QTest::newRow("the tool's look") << QString() << 570 << true;
    QTest::newRow("larger text") << QStringLiteral("QLabel, QPushButton { font-size: 22px; }") << 570 << false;
    QTest::newRow("a narrow page") << QString() << 420 << false;
    QTest::newRow("smaller text, a wide page") << QStringLiteral("QLabel, QPushButton { font-size: 11px; }") << 800
                                               << true;
    QTest::newRow("a Latin family")
        << QStringLiteral("QLabel, QPushButton { font-family: \"DejaVu Sans\"; font-size: 17px; }") << 570 << false;
}

namespace {

// Every control of the list page, what the grid shows, and where every
// library's cell is.
QStringList ListPlacement(QWidget* page)
{
    QStringList places = Placement(page, {"tip_image_label_1", "tip_wordlib_label_1", "tip_wordlib_label_2",
                                          "add_word_push_button", "export_wordlib_push_button",
                                          "clear_wordlib_push_button", "tip_image_label_2", "tip_word_label_3",
                                          "failure_line_area", "tableWidget"});
    auto* grid = page->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    places << QStringLiteral("grid shows %1x%2, scrolled to %3 of %4")
                  .arg(grid->viewport()->width())
                  .arg(grid->viewport()->height())
                  .arg(grid->verticalScrollBar()->value())
                  .arg(grid->verticalScrollBar()->maximum());
    for (WordlibCellWidget* cell : page->findChildren<WordlibCellWidget*>()) {
        const QPoint at = cell->mapTo(page, QPoint(0, 0));
        places << QStringLiteral("%1 at %2,%3").arg(cell->Info().fileName).arg(at.x()).arg(at.y());
    }
    places.sort();
    return places;
}

// The placement once the grid has laid out what it was last given (it does
// so from the event loop, right after a change).
QStringList SettledPlacement(QWidget* page)
{
    QStringList last = ListPlacement(page);
    for (int pass = 0; pass < 100; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QStringList now = ListPlacement(page);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

// The cells that are not wholly in sight in the grid.
QStringList CellsOutOfSight(QWidget* page)
{
    auto* grid = page->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    const QRect shown = grid->viewport()->rect();
    QStringList out;
    for (WordlibCellWidget* cell : page->findChildren<WordlibCellWidget*>()) {
        const QRect at(cell->mapTo(grid->viewport(), QPoint(0, 0)), cell->size());
        if (!shown.contains(at))
            out << cell->Info().fileName;
    }
    return out;
}

} // namespace

// The red line below the heading 分类词库 comes, changes and goes (a
// download fails, one with a long name fails, the server's list cannot be
// had, the list comes), at several fonts and widths: nothing else on the
// page moves or changes its size, the grid shows what it showed, and where
// the tool's look lets every library fit the grid, every cell stays wholly
// in sight. A failure longer than the line's room is shown whole, the rest
// of it scrolled into view inside the line.
void TestWordlibPage::failureLineMovesNothing()
{
    QFETCH(QString, sheet);
    QFETCH(int, width);
    QFETCH(bool, allInSight);
    GeneralStyleDefiner::InitResources();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet() + sheet);
    const QString longName = QStringLiteral("医学专业名词与常用药品及器械大全词库");
    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QJsonArray offered;
    for (const auto& library : QList<QPair<QString, QString>>{{"medicine", "医学词库"}, {"law", "法律词库"},
                                                              {"cooking", "烹饪美食词库"}, {"finance", "财经金融词库"},
                                                              {"pharmacy", longName}}) {
        offered.append(QJsonObject{{"fileName", library.first}, {"viewName", library.second}, {"type", "1"},
                                   {"downloadUrl", server.url("/files/" + library.first + ".uwl")}, {"md5", "0"}});
    }
    QVERIFY(server.setScenario(QJsonObject{{"/manuapi/v1/dict/dictlist", FakeServer::json(offered)},
                                           {"/files/law.uwl", FakeServer::status(404)},
                                           {"/files/pharmacy.uwl", FakeServer::status(404)}}));
    PointAt(server.port());
    const auto restore = qScopeGuard([] {
        qApp->setStyleSheet(QString());
        PointAt(0);
    });
    for (const auto& library : QList<QPair<QString, QString>>{{"sifa", "司法词库"}, {"names", "人名词库"},
                                                              {"addr", "地名词库"}, {"government", "政府机关词库"},
                                                              {"chengyu", "成语俗语大全词库"}})
        QVERIFY(uwlfixture::Write(m_env.Installed() + library.first + ".uwl", library.second));
    QVERIFY(uwlfixture::Write(CloudDir() + "medicine.uwl", QStringLiteral("医学词库")));
    QVERIFY(uwlfixture::Write(CloudDir() + "computer.uwl", QStringLiteral("计算机词库")));
    const auto removeInstalled = qScopeGuard([this] {
        for (const char* name : {"sifa", "names", "addr", "government", "chengyu"})
            QFile::remove(m_env.Installed() + name + ".uwl");
    });
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",sifa.uwl,names.uwl,medicine.uwl"));

    WordlibShowWidget page;
    page.resize(width, 430);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(QTest::qWaitFor([&] { return page.findChildren<WordlibCellWidget*>().size() == 11; }, kWaitMs));
    auto* line = page.findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
    QVERIFY(line);
    QVERIFY(!line->isVisibleTo(&page));
    const QStringList before = SettledPlacement(&page);
    if (allInSight)
        QCOMPARE(CellsOutOfSight(&page), QStringList());

    const auto check = [&](const QString& shown) {
        QVERIFY2(QTest::qWaitFor([&] { return line->isVisibleTo(&page) && line->text().startsWith(shown); }, kWaitMs),
                 qPrintable(line->text()));
        QCOMPARE(SettledPlacement(&page), before);
        if (allInSight)
            QCOMPARE(CellsOutOfSight(&page), QStringList());
        // The whole text has its room inside the line, the part below the
        // line's room within reach of its scroll bar.
        auto* area = page.findChild<QScrollArea*>(QStringLiteral("failure_line_area"));
        QVERIFY(area && area->isAncestorOf(line));
        QVERIFY2(line->height() >= line->heightForWidth(line->width()),
                 qPrintable(QStringLiteral("the text needs %1 px, has %2").arg(line->heightForWidth(line->width())).arg(line->height())));
        QCOMPARE(area->verticalScrollBar()->maximum(), qMax(0, line->height() - area->viewport()->height()));
        QCOMPARE(area->verticalScrollBar()->value(), 0);
    };
    const auto download = [&](const QString& fileName) {
        CellOf(&page, fileName)->findChild<QPushButton*>(QStringLiteral("download_push_button"))->click();
    };
    download("law.uwl");
    check(QStringLiteral("词库“法律词库”下载失败"));
    if (QTest::currentTestFailed())
        return;
    download("pharmacy.uwl");
    check(QStringLiteral("词库“%1”下载失败").arg(longName));
    if (QTest::currentTestFailed())
        return;
    if (width == 570 && sheet.isEmpty())
        QVERIFY2(line->height() > line->parentWidget()->height(), "the long failure fits the line: it tests no scrolling");
    // Shown again with no server: the list cannot be had.
    PointAt(0);
    page.hide();
    page.show();
    check(QStringLiteral("服务器词库列表获取失败"));
    if (QTest::currentTestFailed())
        return;
    // Shown again with the server: the list comes and the line goes.
    PointAt(server.port());
    page.hide();
    page.show();
    QVERIFY(QTest::qWaitFor([&] { return !line->isVisibleTo(&page); }, kWaitMs));
    QCOMPARE(SettledPlacement(&page), before);
}

void TestWordlibPage::downloadWithoutAWorkFolderIsSaid_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a file where the work folder would be") << "file";
    QTest::newRow("a link at the shared folder, a file at the user's own") << "link and file";
}

// The work folder the download would go to cannot be used: the red line
// names the folder and says why, in Chinese, as the imports do; once the
// folder can be used again, the download goes through.
void TestWordlibPage::downloadWithoutAWorkFolderIsSaid()
{
    QFETCH(QString, fault);
    const QByteArray med = uwlfixture::Build(QStringLiteral("医学"), {{"感冒", "gan'mao"}});
    FakeServer server(QJsonObject{});
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    QVERIFY(server.setScenario(QJsonObject{
        {"/manuapi/v1/dict/dictlist",
         FakeServer::json(QJsonArray{QJsonObject{{"fileName", "med"}, {"viewName", "医学"}, {"type", "1"},
                                                 {"downloadUrl", server.url("/files/med.uwl")}, {"md5", Md5(med)}}})},
        {"/files/med.uwl", FakeServer::bytes(med)}}));
    PointAt(server.port());

    ModalAnswerer answerer;
    WordlibShowWidget page;
    page.show();
    auto* line = page.findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl") != nullptr; }, kWaitMs));

    const EnvOverride cache("XDG_CACHE_HOME");
    QString refused;  // the folder the line names
    QString shared;
    if (fault == "file") {
        refused = WorkDir::defaultPath();
        refused.chop(1);
        QVERIFY(QDir(refused).removeRecursively());
        QVERIFY(TestEnv::writeFile(refused, "not a folder"));
    } else {
        // As on a desktop without XDG_CACHE_HOME: the shared folder in the
        // temporary directory, then the user's own beside it.
        qunsetenv("XDG_CACHE_HOME");
        shared = TakenWorkFolder::shared();
        shared.chop(1);
        refused = TakenWorkFolder::fallback();
        refused.chop(1);
        QDir(shared).removeRecursively();
        QVERIFY(QDir().mkpath(TestEnv::root() + QStringLiteral("/elsewhere")));
        QVERIFY(QFile::link(TestEnv::root() + QStringLiteral("/elsewhere"), shared));
        QVERIFY(TestEnv::writeFile(refused, "not a folder"));
    }
    const auto restore = qScopeGuard([&] {
        QFile::remove(refused);
        if (!shared.isEmpty())
            QFile::remove(shared);
        PointAt(0);
    });
    QCOMPARE(WorkDir::defaultPath(), refused + QLatin1Char('/'));

    DownloadButton(CellOf(&page, "med.uwl"))->click();
    QVERIFY2(QTest::qWaitFor([&] { return line->isVisible(); }, kWaitMs), "nothing said of the failed download");
    const QString text = line->text();
    const QString quoted = QStringLiteral("“%1”").arg(refused);
    // The reason is the precise one the word-library tool gives: what stands
    // there is a file, not a folder whose permissions are wrong.
    QVERIFY2(text.startsWith(QStringLiteral("词库“医学”下载失败：没有可用的临时文件夹，%1不是文件夹。\n").arg(quoted)),
             qPrintable(text));
    QCOMPARE(answerer.Notices(), QStringList{});
    QVERIFY(DownloadButton(CellOf(&page, "med.uwl")));
    QVERIFY(!QFileInfo::exists(CloudDir() + "med.uwl"));
    QCOMPARE(TestEnv::readFile(refused), QByteArray("not a folder"));
    if (!shared.isEmpty())
        QVERIFY(QDir(TestEnv::root() + QStringLiteral("/elsewhere")).isEmpty());

    // The folder is usable again: the page asks for the list again when
    // shown, and the download goes through.
    QVERIFY(QFile::remove(refused));
    page.hide();
    page.show();
    QVERIFY(QTest::qWaitFor([&] { return !line->isVisible(); }, kWaitMs));
    DownloadButton(CellOf(&page, "med.uwl"))->click();
    QVERIFY(QTest::qWaitFor([&] { return CellOf(&page, "med.uwl")->HasCheckBox(); }, kWaitMs));
    QCOMPARE(TestEnv::readFile(CloudDir() + "med.uwl"), med);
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

QTEST_MAIN(TestWordlibPage)
#include "tst_wordlibpage.moc"
