// The word-library page with sample libraries: installed category
// libraries, downloaded ones, a selected one, and libraries the server
// offers; the page when the server's list did not come, a download failed
// or found no work folder, and while a clear waits for another program, for
// this window's import or for another settings window's run; the add-words
// page, empty, holding the end of a long list of refused lines,
// holding typed words with a file's refused lines after them and waiting
// for another program or for this window's clear, with its notices; the template dialog, the three
// kinds of cell and the delete question.
#include "galleryregistry.h"

#include "../wordlibpage/uwlfixture.h"
#include "config.h"
#include "corereasontext.h"
#include "customizemessageboxdialog.h"
#include "fakeserver.h"
#include "forkedholder.h"
#include "generalstyledefiner.h"
#include "importerrorfile.h"
#include "importwordlibtemplatedlg.h"
#include "librarylock.h"
#include "libraryturn.h"
#include "serverini.h"
#include "testenv.h"
#include "wordlibaddwidget.h"
#include "wordlibcatalog.h"
#include "wordlibcellwidget.h"
#include "wordlibclear.h"
#include "wordlibshowwidget.h"
#include "wordlibtool.h"
#include "workdir.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

#include <cerrno>
#include <memory>

namespace {

QJsonObject ServerLibrary(const QString& fileName, const QString& viewName)
{
    return {{"fileName", fileName}, {"viewName", viewName}, {"type", "1"},
            {"downloadUrl", QStringLiteral("https://127.0.0.1/files/") + fileName}, {"md5", "0"}};
}

// The port of the fake server that offers the libraries; 0 when it did not start.
int s_serverPort = 0;

// Points the programs at the fake server, or at no server at all.
void PointAtServer(bool reachable)
{
    if (reachable && s_serverPort > 0)
        writeServerIni(s_serverPort);
    else
        writeServerIniUnreachable();
    const QString selection = Config::Instance()->SelectedWordlibs();
    Config::Instance()->LoadConfig();
    Config::Instance()->SetSelectedWordlibs(selection);
}

// Libraries on disk and on a fake server, made once for every shot.
void PrepareLibraries()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString installed = TestEnv::root() + QStringLiteral("/gallery-installed/");
    const QString cloud = TestEnv::configDir() + QStringLiteral("wordlib/cloud/");
    const QList<QPair<QString, QString>> installedLibs{
        {"sifa.uwl", "司法词库"}, {"names.uwl", "人名词库"}, {"addr.uwl", "地名词库"},
        {"government.uwl", "政府机关词库"}, {"chengyu.uwl", "成语俗语大全词库"}};
    for (const auto& lib : installedLibs)
        uwlfixture::Write(installed + lib.first, lib.second, {{"你好", "ni'hao"}});
    uwlfixture::Write(cloud + "medicine.uwl", "医学词库", {{"感冒", "gan'mao"}});
    uwlfixture::Write(cloud + "computer.uwl", "计算机词库", {{"电脑", "dian'nao"}});
    WordlibCatalog::SetInstalledDirForTests(installed);

    static FakeServer server(QJsonObject{
        {"/manuapi/v1/dict/dictlist",
         FakeServer::json(QJsonArray{ServerLibrary("medicine", "医学词库"), ServerLibrary("law", "法律词库"),
                                     ServerLibrary("cooking", "烹饪美食词库"), ServerLibrary("finance", "财经金融词库")})},
    });
    s_serverPort = server.isRunning() ? server.port() : 0;
    PointAtServer(true);
    Config::Instance()->SetSelectedWordlibs(QStringLiteral(",sifa.uwl,names.uwl,medicine.uwl"));
}

// The tool applies its style sheet to the whole application; the shots
// carry it themselves so that the other areas' shots stay as they are.
QWidget* WithToolStyle(QWidget* widget)
{
    widget->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet() + widget->styleSheet());
    return widget;
}

int CellCount(QWidget* window)
{
    return window->findChildren<WordlibCellWidget*>().size();
}

QWidget* WordlibPage(const std::function<void(QWidget*)>& then = {})
{
    PrepareLibraries();
    return MainWindowOnPage("wordlib_option_button", [then](QWidget* window) {
        WithToolStyle(window);
        // Five installed, two downloaded and three server-only libraries.
        (void)QTest::qWaitFor([window] { return CellCount(window) >= 10; }, 15000);
        if (then)
            then(window);
    });
}

// No server answers: the page lists what is on disk and says why the
// server's libraries are missing.
QWidget* WordlibPageWithoutServer()
{
    PrepareLibraries();
    PointAtServer(false);
    QWidget* shot = MainWindowOnPage("wordlib_option_button", [](QWidget* window) {
        WithToolStyle(window);
        auto* tip = window->findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
        (void)QTest::qWaitFor([tip] { return tip && tip->isVisible(); }, 15000);
    });
    PointAtServer(true);
    return shot;
}

// A download that fails (the server's address for the file does not
// answer): the page says so above the grid, in room the page keeps for it
// (the grid is where it is in wordlib_page), and the cell keeps its
// download button.
QWidget* WordlibPageDownloadFailed()
{
    return WordlibPage([](QWidget* window) {
        for (WordlibCellWidget* cell : window->findChildren<WordlibCellWidget*>()) {
            if (cell->Info().fileName == QLatin1String("law.uwl")) {
                if (auto* download = cell->findChild<QPushButton*>(QStringLiteral("download_push_button")))
                    download->click();
            }
        }
        auto* tip = window->findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
        (void)QTest::qWaitFor([tip] { return tip && tip->isVisible(); }, 15000);
    });
}

// The question before a downloaded library is deleted, as
// MsgBoxUtils::ConfirmMsgBox shows it (取消 the default button).
QWidget* DeleteQuestion()
{
    auto* dialog = new CustomizeMessageBoxDialog(QStringLiteral("确定要删除词库“医学专业名词与常用药品词库”吗？"));
    dialog->SetTitle(QStringLiteral("系统提示"));
    dialog->EnableWithReturnValue(true);
    dialog->SetCancelDefault();
    return dialog;
}

QWidget* Cells()
{
    PrepareLibraries();
    auto* strip = new QWidget;
    strip->setStyleSheet(QStringLiteral("background-color: white;"));
    auto* layout = new QHBoxLayout(strip);
    tagWORDLIB_INFO selected;
    selected.viewName = QStringLiteral("司法词库");
    selected.fileName = QStringLiteral("sifa.uwl");
    selected.isLocal = selected.isSelected = true;
    tagWORDLIB_INFO downloaded = selected;
    downloaded.viewName = QStringLiteral("医学专业名词与常用药品词库");
    downloaded.fileName = QStringLiteral("medicine.uwl");
    downloaded.isCloud = true;
    tagWORDLIB_INFO remote;
    remote.viewName = QStringLiteral("法律词库");
    remote.fileName = QStringLiteral("law.uwl");
    remote.isCloud = true;
    for (const tagWORDLIB_INFO& info : {selected, downloaded, remote}) {
        auto* cell = new WordlibCellWidget(info, strip);
        cell->SetUpElements();
        layout->addWidget(cell);
    }
    return WithToolStyle(strip);
}

QWidget* TemplateDialog()
{
    auto* dialog = new ImportWordlibTemplateDlg;
    dialog->SetTemplateText(QStringLiteral("名称=自定义词库\n作者=Tessel拼音输入法\n编辑=1\n\n你好 ni'hao 3000"));
    return WithToolStyle(dialog);
}

// The box as an import of a long English word list leaves it, scrolled to
// its last line, which counts the lines left out and names the file.
void ShowLongRefusedList(QWidget* window)
{
    const QString path = TestEnv::root() + QStringLiteral("/gallery-refused/wordlib_file_error_info.txt");
    QByteArray list;
    for (int i = 0; i < 3000; ++i)
        list += "word" + QByteArray::number(i) + "\n#第" + QByteArray::number(i + 1) + "行拼音前没有汉字\n";
    if (!TestEnv::writeFile(path, list))
        return;
    auto* page = window->findChild<WordlibAddWidget*>();
    auto* box = page ? page->findChild<QTextEdit*>(QStringLiteral("textEdit")) : nullptr;
    if (!box)
        return;
    box->setPlainText(ImportErrorFile::Read(path, ImportErrorFile::Stamp()).ShownText());
    box->moveCursor(QTextCursor::End);
}

} // namespace

QUILLON_GALLERY_SHOT(wordlib_page, [] { return WordlibPage(); });
QUILLON_GALLERY_SHOT(wordlib_page_without_server, [] { return WordlibPageWithoutServer(); });
QUILLON_GALLERY_SHOT(wordlib_page_download_failed, [] { return WordlibPageDownloadFailed(); });
QUILLON_GALLERY_SHOT(wordlib_delete_question, [] { return DeleteQuestion(); });
QUILLON_GALLERY_SHOT(wordlib_add_page, [] {
    return WordlibPage([](QWidget* window) {
        if (auto* add = window->findChild<QPushButton*>(QStringLiteral("add_word_push_button")))
            add->click();
    });
});
QUILLON_GALLERY_SHOT(wordlib_add_page_long_result, [] {
    return WordlibPage([](QWidget* window) {
        if (auto* add = window->findChild<QPushButton*>(QStringLiteral("add_word_push_button")))
            add->click();
        ShowLongRefusedList(window);
    });
});
QUILLON_GALLERY_SHOT(wordlib_cells, [] { return Cells(); });
QUILLON_GALLERY_SHOT(wordlib_template_dialog, [] { return TemplateDialog(); });

namespace {

// Holds the user library as another program would, until the window goes;
// the page stops waiting then.
bool HoldUserLibraryWhileShown(QWidget* window)
{
    const auto held = std::make_shared<LibraryLock>(Config::GetUserUwlPath());
    if (!held->Acquire(1000))
        return false;
    QObject::connect(window, &QObject::destroyed, [held] { held->Release(); });
    return true;
}

} // namespace

// The add-words page while another program holds the user library during
// an import of typed words: the line beside the buttons says that the page
// waits for it, and that the box takes no typing until the import ends;
// 导入 is off meanwhile.
QUILLON_GALLERY_SHOT(wordlib_add_page_waiting, [] {
    return WordlibPage([](QWidget* window) {
        if (auto* add = window->findChild<QPushButton*>(QStringLiteral("add_word_push_button")))
            add->click();
        auto* page = window->findChild<WordlibAddWidget*>();
        if (!page)
            return;
        if (!HoldUserLibraryWhileShown(window))
            return;
        page->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("你好\n世界\n"));
        page->findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
        auto* wait = page->findChild<QLabel*>(QStringLiteral("wait_label"));
        (void)QTest::qWaitFor([wait] { return wait && wait->isVisible(); }, 15000);
    });
});

namespace {

QWidget* AddPageNotice(const QString& text)
{
    auto* dialog = new CustomizeMessageBoxDialog(text);
    dialog->SetTitle(QStringLiteral("系统提示"));
    dialog->EnableWithReturnValue(false);
    return WithToolStyle(dialog);
}

} // namespace

// ... and its notice when the other program kept the library for the whole
// wait.
QUILLON_GALLERY_SHOT(wordlib_add_busy_notice, [] {
    return AddPageNotice(QStringLiteral("其他程序正在使用用户词库, 等待30秒后仍未结束, 未导入任何词, 请稍后再试！"));
});

// The notice when neither the shared work folder nor the user's own can be
// used (here the user's own is a file).
QUILLON_GALLERY_SHOT(wordlib_add_no_work_folder_notice, [] {
    return AddPageNotice(QStringLiteral("没有可用的临时文件夹, 导入失败！\n")
                         + CoreReasonText::Work(WorkDir::Reason::Unsafe, WorkDir::Unsafety::NotDirectory,
                                              QStringLiteral("/tmp/quillon-1000")));
});

// The add-words page's notice when the user library cannot be locked at all
// (here a link loop where the library should be): the lock's own reason on
// a line of its own, in the tool's words with the path as it is.
QUILLON_GALLERY_SHOT(wordlib_add_lock_unusable_notice, [] {
    return AddPageNotice(QStringLiteral("无法锁定用户词库, 导入失败！\n")
                         + CoreReasonText::Lock(LibraryLock::Reason::LinkLoop,
                                                QStringLiteral("/home/user/.config/fcitx-quillon/wordlib/user.uwl")));
});

// The add-words page's notice when something that is no regular file (a
// FIFO, a device) stands in the user library's place: never waited on.
QUILLON_GALLERY_SHOT(wordlib_add_library_not_a_file_notice, [] {
    return AddPageNotice(QStringLiteral("导入失败！\n")
                         + CoreReasonText::Open(RegularFile::Found::NotRegular,
                                                QStringLiteral("/home/user/.config/fcitx-quillon/wordlib/user.uwl")));
});

// The list page while another program holds the user library: the line
// beside the heading 用户词库 says that the clear waits for it, in room the
// page keeps for it (nothing has moved since wordlib_page), and 清空词库 is
// off.
QUILLON_GALLERY_SHOT(wordlib_page_clear_waiting, [] {
    return WordlibPage([](QWidget* window) {
        auto* page = window->findChild<WordlibShowWidget*>();
        if (!page)
            return;
        if (!HoldUserLibraryWhileShown(window))
            return;
        page->StartClear();
        auto* wait = page->findChild<QLabel*>(QStringLiteral("wait_label"));
        (void)QTest::qWaitFor([wait] { return wait && wait->isVisible(); }, 15000);
    });
});

// ... and its notice when the other program kept the library for the whole
// wait.
QUILLON_GALLERY_SHOT(wordlib_clear_busy_notice, [] {
    WordlibClear::Result busy;
    busy.library.lockFailure = LibraryLock::Failure::Busy;
    return AddPageNotice(WordlibClear::FailureText(busy));
});

namespace {

// Another settings window's run (a second process, as a window closed
// since carries its run out) has its turn at the user library until the
// window goes.
bool AnotherWindowsRunWhileShown(QWidget* window)
{
    const QString library = Config::GetUserUwlPath();
    auto* other = new ForkedHolder([library] {
        new LibraryTurn(library);  // held until the child ends
        return QByteArray("held");
    });
    if (other->report() != "held") {
        delete other;
        return false;
    }
    QObject::connect(window, &QObject::destroyed, [other] { delete other; });
    return true;
}

QLabel* ShownWaitLine(QWidget* page, const QString& begin)
{
    auto* wait = page->findChild<QLabel*>(QStringLiteral("wait_label"));
    (void)QTest::qWaitFor([wait, begin] { return wait && wait->isVisible() && wait->text().startsWith(begin); }, 15000);
    return wait;
}

// Asks for an import of typed words on the add-words page, and goes back
// to the list.
WordlibAddWidget* ImportTypedWords(QWidget* window)
{
    if (auto* add = window->findChild<QPushButton*>(QStringLiteral("add_word_push_button")))
        add->click();
    auto* page = window->findChild<WordlibAddWidget*>();
    if (!page)
        return nullptr;
    page->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("你好\n世界\n"));
    page->findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    return page;
}

} // namespace

// The list page while the clear waits for the import this window asked for
// before it (which waits for another program): the line says that the
// library is cleared once that import is over, and names no other program.
QUILLON_GALLERY_SHOT(wordlib_page_clear_after_import, [] {
    return WordlibPage([](QWidget* window) {
        auto* list = window->findChild<WordlibShowWidget*>();
        if (!list || !HoldUserLibraryWhileShown(window))
            return;
        WordlibAddWidget* add = ImportTypedWords(window);
        if (!add)
            return;
        add->findChild<QPushButton*>(QStringLiteral("return_push_button"))->click();
        list->StartClear();
        ShownWaitLine(list, QStringLiteral("本窗口"));
    });
});

// The add-words page while the import waits for the clear this window was
// asked for before it (which waits for another program).
QUILLON_GALLERY_SHOT(wordlib_add_page_import_after_clear, [] {
    return WordlibPage([](QWidget* window) {
        auto* list = window->findChild<WordlibShowWidget*>();
        if (!list || !HoldUserLibraryWhileShown(window))
            return;
        list->StartClear();
        if (WordlibAddWidget* add = ImportTypedWords(window))
            ShownWaitLine(add, QStringLiteral("本窗口"));
    });
});

// The list page while the clear waits for a run another settings window
// asked for before (a window closed since, whose process still carries it
// out): the line names that window's run, not another program, and the
// bound of the wait.
QUILLON_GALLERY_SHOT(wordlib_page_clear_waiting_for_another_window, [] {
    return WordlibPage([](QWidget* window) {
        auto* list = window->findChild<WordlibShowWidget*>();
        if (!list || !AnotherWindowsRunWhileShown(window))
            return;
        list->StartClear();
        ShownWaitLine(list, WordlibTool::WaitingForAnotherWindowText());
    });
});

// ... and the notices when that run kept its turn for the whole wait: of a
// clear, and of an import.
QUILLON_GALLERY_SHOT(wordlib_clear_another_window_notice, [] {
    WordlibClear::Result busy;
    busy.library.lockFailure = LibraryLock::Failure::Busy;
    busy.keptByAnotherWindow = true;
    return AddPageNotice(WordlibClear::FailureText(busy));
});
QUILLON_GALLERY_SHOT(wordlib_add_another_window_notice, [] {
    return AddPageNotice(WordlibTool::AnotherWindowKeptText(QStringLiteral("未导入任何词, 请稍后再试！")));
});

// ... and its notice when the library could not be removed (here a folder
// stands in its place).
QUILLON_GALLERY_SHOT(wordlib_clear_failed_notice, [] {
    WordlibClear::Result failed;
    failed.library.notRemoved = QStringLiteral("/home/user/.config/fcitx-quillon/wordlib/user.uwl");
    failed.library.removeError = EISDIR;
    return AddPageNotice(WordlibClear::FailureText(failed));
});

// A download that finds no usable work folder (here a file stands where
// it would be): the red line names the folder and says why; what does not
// fit its room scrolls inside it.
QUILLON_GALLERY_SHOT(wordlib_page_download_no_work_folder, [] {
    return WordlibPage([](QWidget* window) {
        const bool cacheSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        const QString base = TestEnv::root() + QStringLiteral("/gallery-cache-with-a-file");
        if (!TestEnv::writeFile(base + QStringLiteral("/quillon"), "not a folder"))
            return;
        qputenv("XDG_CACHE_HOME", QFile::encodeName(base));
        for (WordlibCellWidget* cell : window->findChildren<WordlibCellWidget*>()) {
            if (cell->Info().fileName == QLatin1String("cooking.uwl")) {
                if (auto* download = cell->findChild<QPushButton*>(QStringLiteral("download_push_button")))
                    download->click();
            }
        }
        auto* tip = window->findChild<QLabel*>(QStringLiteral("server_list_tip_label"));
        (void)QTest::qWaitFor([tip] { return tip && tip->isVisible(); }, 15000);
        if (cacheSet)
            qputenv("XDG_CACHE_HOME", cache);
        else
            qunsetenv("XDG_CACHE_HOME");
    });
});

namespace {

// A file import that refused a line while the box held typed words: the
// typed words stay, the file's refused line follows under a line naming
// the file.
void ShowFileRefusedAfterTypedWords(QWidget* window)
{
    auto* page = window->findChild<WordlibAddWidget*>();
    auto* box = page ? page->findChild<QTextEdit*>(QStringLiteral("textEdit")) : nullptr;
    if (!box)
        return;
    box->setPlainText(WordlibAddWidget::WithFileRefusedLines(
        QStringLiteral("电脑\n世界\n快乐每一天"), QStringLiteral("/home/user/词库/我的词条.txt"),
        QStringLiteral("好\n#第2行是单个汉字,不能作为词存入词库!\n")));
}

} // namespace

QUILLON_GALLERY_SHOT(wordlib_add_page_file_refused_after_typed, [] {
    return WordlibPage([](QWidget* window) {
        if (auto* add = window->findChild<QPushButton*>(QStringLiteral("add_word_push_button")))
            add->click();
        ShowFileRefusedAfterTypedWords(window);
    });
});

// ... and its notice.
QUILLON_GALLERY_SHOT(wordlib_add_file_refused_after_typed_notice, [] {
    return AddPageNotice(QStringLiteral("导入1个词, 1行未能导入！\n导入的是文件“/home/user/词库/我的词条.txt”中的词, "
                                        "输入框中原有的词未导入, 仍保留在框中; 文件中未能导入的行列在其后。"));
});
