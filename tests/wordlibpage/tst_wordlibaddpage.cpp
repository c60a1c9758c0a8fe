// The add-words page offscreen, on its own session bus, with the real
// word-library tool or fakes of it: the import button, typed words and
// files, the engine's messages around every run, what the user is told when
// a run fails, when the library or the work folder cannot be had, and what
// the box shows afterwards. Every failed import must leave the user library
// byte for byte as it was.
#include "config.h"
#include "corereasontext.h"
#include "envoverride.h"
#include "forkedholder.h"
#include "generalstyledefiner.h"
#include "importerrorfile.h"
#include "librarylock.h"
#include "modalanswerer.h"
#include "notafile.h"
#include "processrunner.h"
#include "takenworkfolder.h"
#include "testenv.h"
#include "utils.h"
#include "uwlfixture.h"
#include "wordlibaddwidget.h"
#include "wordlibpagetest.h"
#include "wordlibtool.h"
#include "workdir.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wordlibpagetest;

class TestWordlibAddPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_env.SetUp(); }
    void init() { m_env.Reset(); }
    void cleanup()
    {
        WordlibTool::SetProgramForTests(QString());
        WordlibTool::SetLockWaitForTests(0);
    }

    void importButtonFollowsTheText_data();
    void importButtonFollowsTheText();
    void templateDialogShowsTheFormat();
    void importTypedWords();
    void failedImportKeepsTheUserLibrary_data();
    void failedImportKeepsTheUserLibrary();
    void importFromTheFirstChosenFile();
    void notAFileIsNeverWaitedOn_data();
    void notAFileIsNeverWaitedOn();
    void unusableLockIsSaid_data();
    void unusableLockIsSaid();
    void busyLibraryIsWaitedForInSight_data();
    void busyLibraryIsWaitedForInSight();
    void importButtonIsOffDuringItsRun_data();
    void importButtonIsOffDuringItsRun();
    void engineIsReleasedBeforeTheNotice_data();
    void engineIsReleasedBeforeTheNotice();
    void noWorkFolderIsSaid_data();
    void noWorkFolderIsSaid();
    void importBesideAnotherUsersWorkFolder();
    void closingDuringAnImportReleasesTheEngine_data();
    void closingDuringAnImportReleasesTheEngine();
    void leavingCarriesAWaitingImportOut_data();
    void leavingCarriesAWaitingImportOut();
    void importsOverlap_data();
    void importsOverlap();
    void boxShowsWhatTheImportLeft();
    void typedWordsOutliveAFileImport_data();
    void typedWordsOutliveAFileImport();
    void typingDuringAnImportIsNotLost_data();
    void typingDuringAnImportIsNotLost();
    void longRefusedListIsShownInPart();
    void somethingElseAtTheErrorFilePath_data();
    void somethingElseAtTheErrorFilePath();
    void noTextTouchesAnother_data();
    void noTextTouchesAnother();
    void nothingMovesWhileALibraryIsAwaited_data();
    void nothingMovesWhileALibraryIsAwaited();

private:
    QStringList Messages() { return m_env.Messages(); }

    PageTestEnv m_env;
};

void TestWordlibAddPage::importButtonFollowsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    QTest::newRow("spaces, tabs and line breaks") << QStringLiteral("  \n\t \r\n") << false;
    // What a Chinese input method types as a space.
    QTest::newRow("ideographic spaces") << QStringLiteral("\u3000\u3000\n\u3000") << false;
    QTest::newRow("no-break and other Unicode spaces")
        << QStringLiteral("\u00A0\u1680\u2002\u2003\u2009\u200A\u202F\u205F") << false;
    QTest::newRow("line and paragraph separators") << QStringLiteral("\u2028\u2029\u0085\u000B\u000C") << false;
    QTest::newRow("one character among spaces") << QStringLiteral(" \n\u3000好\u3000\n") << true;
    QTest::newRow("a full-width letter") << QStringLiteral("\u3000\uFF21") << true;
}

// "导入" is on while the box holds anything but white space of any kind;
// with nothing else, the import does nothing even when asked directly.
void TestWordlibAddPage::importButtonFollowsTheText()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    WordlibAddWidget page;
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto* ok = page.findChild<QPushButton*>(QStringLiteral("import_push_button"));
    QVERIFY(!ok->isEnabled());
    box->setPlainText(text);
    const QString shown = box->toPlainText();
    QCOMPARE(ok->isEnabled(), on);
    if (!on) {
        ModalAnswerer answerer;
        page.OnImportButtonClicked();
        QVERIFY(!page.IsBusy());
        QCOMPARE(Messages(), QStringList{});
        QCOMPARE(answerer.Notices(), QStringList{});
        QCOMPARE(box->toPlainText(), shown);
    }
    page.findChild<QPushButton*>(QStringLiteral("return_push_button"))->click();
    QVERIFY(box->toPlainText().isEmpty());
    QVERIFY(!ok->isEnabled());
}

void TestWordlibAddPage::templateDialogShowsTheFormat()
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

void TestWordlibAddPage::importTypedWords()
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

void TestWordlibAddPage::failedImportKeepsTheUserLibrary_data()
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
    // Past the limit the tool's save fails as a save fails, and says so and
    // why (a notice starting with "^" is a pattern).
    QTest::newRow("file size limit") << QStringLiteral("ulimit -f 1; exec \"%1\" \"$@\"").arg(TestEnv::program("quillon-wl-tool-fcitx"))
                                     << "你好\n世界\n"
                                     << "^导库失败！\n无法完整写入“[^”]+”，超出了系统对文件大小的限制$" << "你好";
    QTest::newRow("tool missing") << "<missing>" << "你好\n"
                                  << "找不到导库工具, 导入失败！" + TestEnv::root() + "/no-such-tool" << "你好";
    QTest::newRow("tool cannot start") << "<not executable>" << "你好\n" << "找不到导库工具, 导入失败！" << "你好";
}

void TestWordlibAddPage::failedImportKeepsTheUserLibrary()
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
        if (notice.startsWith(QLatin1Char('^'))) {
            QCOMPARE(answerer.Notices().size(), 1);
            QVERIFY2(QRegularExpression(notice).match(answerer.Notices().first()).hasMatch(),
                     qPrintable(answerer.Notices().first()));
        } else {
            QCOMPARE(answerer.Notices(), QStringList{notice});
        }
    }
    QVERIFY2(text->toPlainText().contains(shown), qPrintable(text->toPlainText()));
    QVERIFY(!page.IsBusy());
    const QStringList messages = Messages();
    QCOMPARE(messages.mid(0, 2), (QStringList{kSave, kHold}));
    QCOMPARE(messages.mid(messages.size() - 2), (QStringList{kLoad, kRelease}));
    QVERIFY(TestEnv::readFile(user) == before);
    QVERIFY(!QFile::exists(user + ".bak"));
}

void TestWordlibAddPage::importFromTheFirstChosenFile()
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

void TestWordlibAddPage::notAFileIsNeverWaitedOn_data()
{
    // "list": the file chosen to import; "library": the user library, as
    // typed words are imported.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"FIFO", "link to a FIFO", "device"})
        QTest::addRow("list: a %s", kind) << "list" << QString::fromLatin1(kind);
    // (A link to a device would be locked where it leads.)
    for (const char* kind : {"FIFO", "link to a FIFO"})
        QTest::addRow("library: a %s", kind) << "library" << QString::fromLatin1(kind);
}

// Something that is no regular file stands where an import reads (a FIFO
// nobody writes into, a link to one, a device that never ends): the import
// never waits on it, says what stands there, releases the engine, and
// leaves the library, the list and the typed words as they were.
void TestWordlibAddPage::notAFileIsNeverWaitedOn()
{
    QFETCH(QString, place);
    QFETCH(QString, kind);
    const QString user = Config::GetUserUwlPath();
    const QString list = TestEnv::home() + QStringLiteral("/lists/words.txt");
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    QVERIFY(TestEnv::writeFile(list, QStringLiteral("你好\n").toUtf8()));
    const QString path = place == QLatin1String("list") ? list : user;
    const QByteArray before = TestEnv::readFile(place == QLatin1String("list") ? user : list);
    const notafile::InPlace standing(path, kind);
    QVERIFY(standing.made());

    WordlibAddWidget page;
    auto* text = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    ModalAnswerer answerer;
    if (place == QLatin1String("list")) {
        answerer.OnFileDialog([&list](QFileDialog* dialog) {
            dialog->setDirectory(QFileInfo(list).absolutePath());
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(list).fileName());
            static_cast<QDialog*>(dialog)->accept();
        });
        page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    } else {
        text->setPlainText(QStringLiteral("世界"));
        page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    }
    QVERIFY(answerer.WaitForNotices(1));
    QCOMPARE(answerer.Notices().size(), 1);
    // The library is named where its links lead.
    const QRegularExpression said(place == QLatin1String("list")
                                      ? QRegularExpression::escape(
                                          QStringLiteral("文件已被其他东西占用, 不是普通文件[%1]").arg(list))
                                      : QStringLiteral("^导入失败！\n“[^”]+”已被其他东西占用，不是普通文件$"));
    QVERIFY2(said.match(answerer.Notices().first()).hasMatch(), qPrintable(answerer.Notices().first()));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    if (place == QLatin1String("library"))
        QCOMPARE(text->toPlainText(), QStringLiteral("世界"));
    const QStringList messages = Messages();
    QCOMPARE(messages.mid(messages.size() - 2), (QStringList{kLoad, kRelease}));
    QCOMPARE(notafile::What(path), kind);
    QCOMPARE(TestEnv::readFile(place == QLatin1String("list") ? user : list), before);
    QVERIFY(!QFile::exists(user + ".bak"));
}

void TestWordlibAddPage::unusableLockIsSaid_data()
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
void TestWordlibAddPage::unusableLockIsSaid()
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

namespace {

QString WithoutSlash(QString dir)
{
    dir.chop(1);
    return dir;
}

} // namespace

void TestWordlibAddPage::noWorkFolderIsSaid_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("why");  // what the notice says of the folder it names
    for (bool typed : {true, false}) {
        const char* how = typed ? "typed words" : "text file";
        QTest::addRow("%s, a file where the work folder would be", how) << typed << "file" << "不是文件夹";
        QTest::addRow("%s, a link at the shared folder, a file at the user's own", how)
            << typed << "link and file" << "不是文件夹";
        QTest::addRow("%s, both folders another user's", how) << typed << "other user" << "属于其他用户";
    }
}

// No work folder can be used: the page says so at once, in Chinese, with
// the folder it could not use and precisely why (in the word-library tool's
// words), asks nothing of the engine and leaves the words, the library and
// the folders as they were.
void TestWordlibAddPage::noWorkFolderIsSaid()
{
    QFETCH(bool, typed);
    QFETCH(QString, fault);
    QFETCH(QString, why);
    const QString list = TestEnv::home() + QStringLiteral("/lists/a.txt");
    QVERIFY(TestEnv::writeFile(list, QStringLiteral("名称=a\n作者=b\n编辑=1\n\n你好 ni'hao 3000\n").toUtf8()));
    QVERIFY(uwlfixture::Write(Config::GetUserUwlPath(), QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QByteArray before = TestEnv::readFile(Config::GetUserUwlPath());

    const EnvOverride cache("XDG_CACHE_HOME");
    std::unique_ptr<TakenWorkFolder> taken;
    QString refused;  // the folder the notice names
    QString shared;
    if (fault == "file") {
        refused = WithoutSlash(WorkDir::defaultPath());
        QVERIFY(QDir(refused).removeRecursively());
        QVERIFY(TestEnv::writeFile(refused, "not a folder"));
    } else if (fault == "link and file") {
        // As on a desktop without XDG_CACHE_HOME: the shared folder in the
        // temporary directory, then the user's own beside it.
        qunsetenv("XDG_CACHE_HOME");
        shared = WithoutSlash(TakenWorkFolder::shared());
        refused = WithoutSlash(TakenWorkFolder::fallback());
        QDir(shared).removeRecursively();
        QVERIFY(QDir().mkpath(TestEnv::root() + QStringLiteral("/elsewhere")));
        QVERIFY(QFile::link(TestEnv::root() + QStringLiteral("/elsewhere"), shared));
        QVERIFY(TestEnv::writeFile(refused, "not a folder"));
    } else {
        if (!TakenWorkFolder::possible())
            QSKIP("needs root to give both work folders to another user");
        taken = std::make_unique<TakenWorkFolder>();
        QVERIFY2(taken->error().isEmpty(), qPrintable(taken->error()));
        refused = WithoutSlash(TakenWorkFolder::fallback());
        QVERIFY(QDir().mkpath(refused));
        QVERIFY(::chown(QFile::encodeName(refused).constData(), 65534, 65534) == 0);
    }
    const auto restore = qScopeGuard([&] {
        QFile::remove(refused);
        if (!shared.isEmpty())
            QFile::remove(shared);
    });
    QCOMPARE(WithoutSlash(WorkDir::defaultPath()), refused);

    WordlibAddWidget page;
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    box->setPlainText(QStringLiteral("你好\n"));
    ModalAnswerer answerer;
    if (typed) {
        page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    } else {
        ChoosePath(answerer, list);
        page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    }
    QVERIFY(answerer.WaitForNotices(1));
    const QStringList notices = answerer.Notices();
    QCOMPARE(notices.size(), 1);
    const QStringList lines = notices.first().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("没有可用的临时文件夹, 导入失败！"));
    const QString quoted = QStringLiteral("“%1”").arg(refused);
    QVERIFY2(lines.size() == 2, qPrintable(notices.first()));
    QCOMPARE(lines.last(), quoted + why);
    QVERIFY(!page.IsBusy());
    QCOMPARE(Messages(), QStringList{});
    QCOMPARE(box->toPlainText(), QStringLiteral("你好\n"));
    QCOMPARE(TestEnv::readFile(Config::GetUserUwlPath()), before);
    if (fault == "other user") {
        QCOMPARE(TakenWorkFolder::sharedEntries(), QStringList());
        QVERIFY(QDir(refused).isEmpty());
    } else {
        QCOMPARE(TestEnv::readFile(refused), QByteArray("not a folder"));
    }
    if (!shared.isEmpty())
        QVERIFY(QDir(TestEnv::root() + QStringLiteral("/elsewhere")).isEmpty());
}

// Another user made the shared work folder first: the page and the tool it
// starts both work in this user's fallback, so imports go through and the
// refused lines the box shows are the ones the tool listed.
void TestWordlibAddPage::importBesideAnotherUsersWorkFolder()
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

void TestWordlibAddPage::closingDuringAnImportReleasesTheEngine_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("during the wait for the engine") << "engine";
    QTest::newRow("while another program holds the library") << "lock";
    QTest::newRow("while the tool runs") << "tool";
}

// The page goes during an import: the engine may save again once nothing
// of the import touches the library any more, which the page waits for only
// while the tool runs.
void TestWordlibAddPage::closingDuringAnImportReleasesTheEngine()
{
    QFETCH(QString, when);
    const QString started = TestEnv::root() + QStringLiteral("/slow-tool-started");
    QFile::remove(started);
    WordlibTool::SetProgramForTests(FakeTool("wl-tool-slow", QStringLiteral("touch '%1'; sleep 1; exit 3").arg(started)));
    std::unique_ptr<ForkedHolder> other;
    if (when == "lock") {
        const QString user = Config::GetUserUwlPath();
        other = ForkedHolder::HoldingLibraryLock(user);
        QCOMPARE(other->report(), QByteArray("held"));
    }
    auto* page = new WordlibAddWidget;
    page->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("你好"));
    page->findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(page->IsBusy());
    if (when == "tool")
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(started); }, kWaitMs));
    if (when == "lock")
        QVERIFY(QTest::qWaitFor([&] { return page->findChild<QLabel*>(QStringLiteral("wait_label"))->isVisibleTo(page); },
                                kWaitMs));
    delete page;
    // With no user library yet the engine also hears "loadWordlib" before the tool starts.
    const QStringList expected = when == "tool" ? QStringList{kSave, kHold, kLoad, kLoad, kRelease}
                                                : QStringList{kSave, kHold, kLoad, kRelease};
    QCOMPARE(Messages(), expected);
    QCOMPARE(QFileInfo::exists(started), when == "tool");
    const QStringList left = QDir(WorkDir::defaultPath()).entryList({"wordlib-add-*"}, QDir::Dirs);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

void TestWordlibAddPage::leavingCarriesAWaitingImportOut_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("sessionEnds");
    QTest::newRow("typed words, the user leaves") << true << false;
    QTest::newRow("a file, the user leaves") << false << false;
    QTest::newRow("typed words, the session ends") << true << true;
    QTest::newRow("a file, the session ends") << false << true;
}

// The program goes (its way out) while an import is still in the engine's
// time to save: the user leaving has it carried out first, the end of the
// session gives it up; either way the log says what became of it, as no
// window shows it any more.
void TestWordlibAddPage::leavingCarriesAWaitingImportOut()
{
    QFETCH(bool, typed);
    QFETCH(bool, sessionEnds);
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QString list = TestEnv::home() + QStringLiteral("/words.txt");
    QVERIFY(TestEnv::writeFile(list, QStringLiteral("名称=a\n作者=b\n编辑=1\n\n世界 shi'jie 3000\n").toUtf8()));
    const QString log = Utils::GetConfigDirPath() + QStringLiteral("config_tools.log");
    QFile::remove(log);

    auto* page = new WordlibAddWidget;
    ModalAnswerer answerer;
    ChoosePath(answerer, list);
    if (typed) {
        page->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("世界"));
        page->findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    } else {
        page->findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    }
    QVERIFY(page->IsBusy());
    page->EndStepsUnderWay(sessionEnds);
    delete page;

    QCOMPARE(answerer.Notices(), QStringList());
    QCOMPARE(Messages(), (QStringList{kSave, kHold, kLoad, kRelease}));
    const QStringList words = WordsOf(user);
    const QStringList expected =
        sessionEnds ? QStringList{"快乐 kuai'le"} : QStringList{"世界 shi'jie", "快乐 kuai'le"};
    QCOMPARE(words, expected);
    const QString what = typed ? QStringLiteral("the typed words") : QStringLiteral("the file ") + list;
    const QString outcome = sessionEnds ? QStringLiteral("import of %1 not done: given up as the session ended")
                                        : QStringLiteral("import of %1 done: 1 word(s) added");
    const QString written = QString::fromUtf8(TestEnv::readFile(log));
    QVERIFY2(written.contains(outcome.arg(what)), qPrintable(written));
}

void TestWordlibAddPage::busyLibraryIsWaitedForInSight_data()
{
    QTest::addColumn<bool>("typed");
    // What holds the library: another settings window's run, which has its
    // turn (a window closed since, whose process carries the run out), or
    // else another program, which has the lock.
    QTest::addColumn<bool>("anotherWindow");
    QTest::newRow("typed words") << true << false;
    QTest::newRow("text file") << false << false;
    QTest::newRow("typed words, another settings window's run") << true << true;
}

// Another program holds the user library's lock (here a second process
// that took it), or another settings window's run its turn: the page says
// at once that it waits for it (naming a settings window as such), stays
// responsive, gives up after its bound with a notice that nothing was
// imported, and keeps what the user typed. Once the other program lets go,
// also by dying (SIGKILL), the same import goes through.
void TestWordlibAddPage::busyLibraryIsWaitedForInSight()
{
    QFETCH(bool, typed);
    QFETCH(bool, anotherWindow);
    WordlibTool::SetLockWaitForTests(3000);
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QByteArray before = TestEnv::readFile(user);
    const QString list = TestEnv::home() + QStringLiteral("/lists/a.txt");
    QVERIFY(TestEnv::writeFile(list, QStringLiteral("名称=a\n作者=b\n编辑=1\n\n世界 shi'jie 3000\n").toUtf8()));
    const std::unique_ptr<ForkedHolder> other =
        anotherWindow ? AnotherWindowsRun(user) : ForkedHolder::HoldingLibraryLock(user);
    QCOMPARE(other->report(), QByteArray("held"));

    WordlibAddWidget page;
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto* wait = page.findChild<QLabel*>(QStringLiteral("wait_label"));
    QVERIFY(wait && !wait->isVisibleTo(&page));
    box->setPlainText(QStringLiteral("你好\n"));
    ModalAnswerer answerer;
    ChoosePath(answerer, list);
    const auto import = [&] {
        const char* button = typed ? "import_push_button" : "import_from_file_push_button";
        page.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    };
    import();
    QVERIFY(QTest::qWaitFor([&] { return wait->isVisibleTo(&page); }, kWaitMs));
    const QString waiting = anotherWindow ? QStringLiteral("另一设置窗口的词库操作仍在进行, 等待中（最多3秒）")
                                          : QStringLiteral("其他程序正在使用用户词库, 等待中（最多3秒）");
    QCOMPARE(wait->text(), typed ? waiting + QStringLiteral("\n导入结束前输入框不能修改") : waiting);
    QVERIFY(page.IsBusy());
    QCOMPARE(answerer.Notices(), QStringList{});
    // The window goes on answering: the user can type meanwhile, except
    // into a box whose words are being imported.
    QTest::keyClicks(box, QStringLiteral("abc"));
    QCOMPARE(box->toPlainText().contains(QStringLiteral("abc")), !typed);
    box->setPlainText(QStringLiteral("你好\n"));

    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QCOMPARE(answerer.Notices(),
             QStringList{anotherWindow
                             ? QStringLiteral("另一设置窗口的词库操作等待3秒后仍未结束, 未导入任何词, 请稍后再试！")
                             : QStringLiteral("其他程序正在使用用户词库, 等待3秒后仍未结束, 未导入任何词, 请稍后再试！")});
    QVERIFY(!wait->isVisibleTo(&page));
    QCOMPARE(box->toPlainText(), QStringLiteral("你好\n"));
    QCOMPARE(TestEnv::readFile(user), before);
    QVERIFY(!QFile::exists(user + ".bak"));
    QCOMPARE(Messages(), (QStringList{kSave, kHold, kLoad, kRelease}));

    // The other program ends (killed: what it held is the kernel's to let
    // go): the same import now goes through.
    QVERIFY(other->kill());
    import();
    QVERIFY(answerer.WaitForNotices(2));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QCOMPARE(answerer.Notices().at(1), QStringLiteral("导入成功！"));
    QVERIFY(!wait->isVisibleTo(&page));
    QCOMPARE(WordsOf(user), (QStringList{typed ? "你好 ni'hao" : "世界 shi'jie", "快乐 kuai'le"}));
    // Typed words are in the library now; a file import leaves the box.
    QCOMPARE(box->toPlainText(), typed ? QString() : QStringLiteral("你好\n"));
}

void TestWordlibAddPage::importButtonIsOffDuringItsRun_data()
{
    QTest::addColumn<bool>("typed");    // the run adds typed words, else a file's
    QTest::addColumn<QString>("words"); // what the run adds
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("onAfter");  // 导入 once the outcome has been shown
    QTest::newRow("typed words, added: the box is emptied") << true << "你好\n" << "导入成功！" << false;
    QTest::newRow("typed words, refused: the refused lines are in the box")
        << true << "好\n" << "导入0个词, 1行未能导入！" << true;
    QTest::newRow("a file, added: what was typed meanwhile stays") << false << "你好 ni'hao 3000\n" << "导入成功！"
                                                                   << true;
}

// From the start of an import until its outcome has been shown, "导入" is
// off and looks it (a press would do nothing), also when the box changes
// meanwhile; afterwards it follows the box again.
void TestWordlibAddPage::importButtonIsOffDuringItsRun()
{
    QFETCH(bool, typed);
    QFETCH(QString, words);
    QFETCH(QString, notice);
    QFETCH(bool, onAfter);
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    GeneralStyleDefiner::InitResources();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
    WordlibTool::SetLockWaitForTests(kWaitMs);
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QString list = TestEnv::home() + QStringLiteral("/lists/a.txt");
    QVERIFY(TestEnv::writeFile(list, (QStringLiteral("名称=a\n作者=b\n编辑=1\n\n") + words).toUtf8()));

    WordlibAddWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto* ok = page.findChild<QPushButton*>(QStringLiteral("import_push_button"));
    const QImage offLook = ok->grab().toImage();
    box->setPlainText(typed ? words : QStringLiteral("电脑\n"));
    QVERIFY(ok->isEnabled());
    const QImage onLook = ok->grab().toImage();
    QVERIFY2(onLook != offLook, "导入 looks the same on as off");

    const std::unique_ptr<ForkedHolder> other = ForkedHolder::HoldingLibraryLock(user);
    QCOMPARE(other->report(), QByteArray("held"));
    ModalAnswerer answerer;
    ChoosePath(answerer, list);
    bool onAtNotice = true;
    answerer.AnswerNextBy([&](QWidget* box) {
        onAtNotice = ok->isEnabled();
        box->findChild<QPushButton*>(QStringLiteral("ok_push_button"))->click();
    });
    page.findChild<QPushButton*>(QLatin1String(typed ? "import_push_button" : "import_from_file_push_button"))->click();
    QVERIFY(QTest::qWaitFor([&] { return page.findChild<QLabel*>(QStringLiteral("wait_label"))->isVisibleTo(&page); },
                            kWaitMs));
    QVERIFY(page.IsBusy());
    QVERIFY(!ok->isEnabled());
    QCOMPARE(ok->grab().toImage(), offLook);
    if (!typed) {
        // The box of a file's run takes typing; what is typed does not
        // turn the button on while the run lasts.
        QTest::keyClicks(box, QStringLiteral("abc"));
        QVERIFY(box->toPlainText().contains(QStringLiteral("abc")));
        QVERIFY(!ok->isEnabled());
        QCOMPARE(ok->grab().toImage(), offLook);
    }
    QCOMPARE(answerer.Notices(), QStringList{});

    QVERIFY(other->kill());
    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QCOMPARE(answerer.Notices(), QStringList{notice});
    QVERIFY2(!onAtNotice, "导入 came back while the outcome was shown");
    QCOMPARE(ok->isEnabled(), onAfter);
    QCOMPARE(ok->isEnabled(), WordlibAddWidget::HasWords(box->toPlainText()));
    QCOMPARE(ok->grab().toImage(), onAfter ? onLook : offLook);
    QCOMPARE(Messages(), (QStringList{kSave, kHold, kLoad, kRelease}));
}

void TestWordlibAddPage::engineIsReleasedBeforeTheNotice_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("tool");    // a fake tool's script; empty: the real tool
    QTest::addColumn<QString>("words");   // typed, or the file's words
    QTest::addColumn<QString>("notice");  // a notice starting with "^" is a pattern
    QTest::addColumn<bool>("busy");       // another program holds the library all the while
    QTest::newRow("typed words added") << true << QString() << "你好\n" << "导入成功！" << false;
    QTest::newRow("a file's words added") << false << QString() << "你好 ni'hao 3000\n" << "导入成功！" << false;
    QTest::newRow("typed words refused") << true << QString() << "好\n" << "导入0个词, 1行未能导入！" << false;
    QTest::newRow("no result of the tool") << true << "exit 3" << "你好\n"
                                           << "^无法获取导入结果, 导入失败！" << false;
    QTest::newRow("the library stays busy") << true << QString() << "你好\n"
                                            << "其他程序正在使用用户词库, 等待1秒后仍未结束, 未导入任何词, 请稍后再试！"
                                            << true;
    QTest::newRow("the tool is missing") << true << "<missing>" << "你好\n" << "^找不到导库工具, 导入失败！" << false;
    QTest::newRow("a file, the tool is missing") << false << "<missing>" << "你好 ni'hao 3000\n"
                                                 << "^找不到导库工具, 导入失败！" << false;
}

// When a run ends, the engine hears "loadWordlib" and "userWordlibCanSave" 1
// before the run's notice opens, and nothing once it is closed: however long
// the user leaves the notice open, the engine saves its words meanwhile.
void TestWordlibAddPage::engineIsReleasedBeforeTheNotice()
{
    QFETCH(bool, typed);
    QFETCH(QString, tool);
    QFETCH(QString, words);
    QFETCH(QString, notice);
    QFETCH(bool, busy);
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QString list = TestEnv::home() + QStringLiteral("/lists/a.txt");
    QVERIFY(TestEnv::writeFile(list, (QStringLiteral("名称=a\n作者=b\n编辑=1\n\n") + words).toUtf8()));
    if (tool == "<missing>")
        WordlibTool::SetProgramForTests(TestEnv::root() + "/no-such-tool");
    else if (!tool.isEmpty())
        WordlibTool::SetProgramForTests(FakeTool("wl-tool-fault", tool));
    std::unique_ptr<ForkedHolder> other;
    if (busy) {
        WordlibTool::SetLockWaitForTests(1000);
        other = ForkedHolder::HoldingLibraryLock(user);
        QCOMPARE(other->report(), QByteArray("held"));
    }

    WordlibAddWidget page;
    page.findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(typed ? words : QStringLiteral("电脑\n"));
    ModalAnswerer answerer;
    ChoosePath(answerer, list);
    QStringList heardAtNotice;
    answerer.AnswerNextBy([&](QWidget* box) {
        heardAtNotice = Messages();
        box->findChild<QPushButton*>(QStringLiteral("ok_push_button"))->click();
    });
    page.findChild<QPushButton*>(QLatin1String(typed ? "import_push_button" : "import_from_file_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QCOMPARE(answerer.Notices().size(), 1);
    if (notice.startsWith(QLatin1Char('^')))
        QVERIFY2(QRegularExpression(notice).match(answerer.Notices().first()).hasMatch(),
                 qPrintable(answerer.Notices().first()));
    else
        QCOMPARE(answerer.Notices().first(), notice);
    QCOMPARE(heardAtNotice, (QStringList{kSave, kHold, kLoad, kRelease}));
    QCOMPARE(Messages(), QStringList{});
}

void TestWordlibAddPage::importsOverlap_data()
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
void TestWordlibAddPage::importsOverlap()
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

// The box changes only by an import's result: the words that a typed
// import added go, and the lines it refused take the box's place. A file
// import never takes what the user typed: its refused lines follow it, and
// with nothing to show, because it succeeded or because its result cannot
// be had, it leaves the box as it was; an error file that run did not write
// is never shown as its result.
void TestWordlibAddPage::boxShowsWhatTheImportLeft()
{
    WordlibAddWidget page;
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    ModalAnswerer answerer;
    const auto fileImport = [&](const QString& file) {
        ChoosePath(answerer, file);
        const int before = answerer.Notices().size();
        page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
        return answerer.WaitForNotices(before + 1) && QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs);
    };

    // A typed import with a refused line leaves it in the box.
    box->setPlainText(QStringLiteral("你好\n好\n"));
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    const QString earlier = box->toPlainText();
    QVERIFY2(earlier.contains(QStringLiteral("#第2行")), qPrintable(earlier));
    QCOMPARE(QString::fromUtf8(TestEnv::readFile(WordlibAddWidget::ErrorFilePath())), earlier);

    // The user types again, then imports a file with a tool that dies and
    // writes no error file: the one left by the import above is not this
    // run's result, and the typed words stay.
    box->setPlainText(QStringLiteral("电脑\n"));
    const QString good = TestEnv::home() + QStringLiteral("/lists/good.txt");
    QVERIFY(TestEnv::writeFile(good, QStringLiteral("世界 shi'jie 3000\n").toUtf8()));
    WordlibTool::SetProgramForTests(FakeTool("wl-tool-dies", "kill -9 $$"));
    QVERIFY(fileImport(good));
    QCOMPARE(answerer.Notices().at(1),
             QStringLiteral("无法获取导入结果, 导入失败！[%1]").arg(WordlibAddWidget::ErrorFilePath()));
    QCOMPARE(box->toPlainText(), QStringLiteral("电脑\n"));
    QCOMPARE(QString::fromUtf8(TestEnv::readFile(WordlibAddWidget::ErrorFilePath())), earlier);

    // A file import that goes through has nothing to show either.
    WordlibTool::SetProgramForTests(QString());
    QVERIFY(fileImport(good));
    QCOMPARE(answerer.Notices().at(2), QStringLiteral("导入成功！"));
    QCOMPARE(box->toPlainText(), QStringLiteral("电脑\n"));
    QVERIFY(WordsOf(Config::GetUserUwlPath()).contains(QStringLiteral("世界 shi'jie")));

    // A template-form file whose plain word lines and a single character
    // may be refused: the box shows this run's list.
    const QString file = TestEnv::home() + QStringLiteral("/lists/template.txt");
    QVERIFY(TestEnv::writeFile(file, QStringLiteral("名称=自定义词库\n作者=Tessel拼音输入法\n编辑=1\n\n"
                                                    "你好 ni'hao 3000\n世界\n好\n").toUtf8()));
    QVERIFY(fileImport(file));
    const QString notice = answerer.Notices().at(3);
    const QString errorFile = QString::fromUtf8(TestEnv::readFile(WordlibAddWidget::ErrorFilePath()));
    // The error file is this run's: its count is the one the user is told.
    QVERIFY2(notice.contains(QStringLiteral("行未能导入")), qPrintable(notice));
    QVERIFY2(errorFile != earlier, qPrintable(errorFile));
    // The plain word lands; the single character is listed with its
    // reason, and that list is what the box shows after the typed words.
    const QStringList listed = errorFile.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(listed.size() == 2 && listed.at(0) == QStringLiteral("好") && listed.at(1).startsWith(QLatin1Char('#')),
             qPrintable(errorFile));
    QVERIFY2(box->toPlainText().startsWith(QStringLiteral("电脑\n#")), qPrintable(box->toPlainText()));
    QVERIFY2(box->toPlainText().endsWith(QLatin1Char('\n') + errorFile), qPrintable(box->toPlainText()));

    // With nothing typed, a file's refused lines are what the box shows.
    box->clear();
    QVERIFY(fileImport(file));
    QCOMPARE(box->toPlainText(), QString::fromUtf8(TestEnv::readFile(WordlibAddWidget::ErrorFilePath())));
}

void TestWordlibAddPage::typedWordsOutliveAFileImport_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("ending with a line break") << QStringLiteral("电脑\n世界\n");
    QTest::newRow("without a last line break") << QStringLiteral("电脑\n世界");
    QTest::newRow("typed after an earlier import's refused lines")
        << QStringLiteral("好\n#第2行是单个汉字,不能作为词存入词库!\n电脑\n世界\n");
}

// Words typed into the box, then a file import that refuses a line: the
// file's words go in, and the typed words, which no import read, stay as
// they are, with the file's refused lines after them under a line that
// names the file; the notice says what went in and what did not. An import
// of the box then adds the typed words and skips that line.
void TestWordlibAddPage::typedWordsOutliveAFileImport()
{
    QFETCH(QString, typed);
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QString list = TestEnv::home() + QStringLiteral("/lists/one refused.txt");
    QVERIFY(TestEnv::writeFile(list, QStringLiteral("你好\n好\n").toUtf8()));

    WordlibAddWidget page;
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    box->setPlainText(typed);
    ModalAnswerer answerer;
    ChoosePath(answerer, list);
    page.findChild<QPushButton*>(QStringLiteral("import_from_file_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QCOMPARE(WordsOf(user), (QStringList{"你好 ni'hao", "快乐 kuai'le"}));
    QCOMPARE(Messages(), (QStringList{kSave, kHold, kLoad, kRelease}));

    // The box: the typed text, whole, then one comment line naming the
    // file, then this run's refused lines as the tool listed them.
    const QString refused = QString::fromUtf8(TestEnv::readFile(WordlibAddWidget::ErrorFilePath()));
    QVERIFY2(refused.startsWith(QStringLiteral("好\n#")), qPrintable(refused));
    const QString shown = box->toPlainText();
    QVERIFY2(shown.startsWith(typed), qPrintable(shown));
    QString rest = shown.mid(typed.size());
    if (!typed.endsWith(QLatin1Char('\n'))) {
        QVERIFY2(rest.startsWith(QLatin1Char('\n')), qPrintable(shown));
        rest.remove(0, 1);
    }
    const QString marker = rest.section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(marker.startsWith(QLatin1Char('#')) && marker.contains(QStringLiteral("“%1”").arg(list)),
             qPrintable(marker));
    QCOMPARE(rest.mid(marker.size() + 1), refused);

    // The notice: the file's one word went in, one of its lines did not,
    // and the box's words were not imported.
    const QStringList lines = answerer.Notices().first().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("导入1个词, 1行未能导入！"));
    QVERIFY2(lines.size() == 2 && lines.last().contains(QStringLiteral("“%1”").arg(list))
                 && lines.last().contains(QStringLiteral("输入框中原有的词未导入")),
             qPrintable(answerer.Notices().first()));

    // The box as it stands is imported: the typed words go in, the comment
    // lines are skipped, the refused single characters are refused again.
    page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->click();
    QVERIFY(answerer.WaitForNotices(2));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    const int refusedAgain = typed.startsWith(QStringLiteral("好")) ? 2 : 1;
    QCOMPARE(answerer.Notices().at(1), QStringLiteral("导入2个词, %1行未能导入！").arg(refusedAgain));
    QCOMPARE(WordsOf(user), (QStringList{"世界 shi'jie", "你好 ni'hao", "快乐 kuai'le", "电脑 dian'nao"}));
}

namespace {

// Text as an input method hands it to the box: a key press that carries it,
// at the end of what the box holds.
void Type(QTextEdit* box, const QString& text)
{
    box->moveCursor(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
}

} // namespace

void TestWordlibAddPage::typingDuringAnImportIsNotLost_data()
{
    QTest::addColumn<bool>("typed");      // the import takes the box's words, else a file's
    QTest::addColumn<QString>("when");    // "wait": another program holds the library; "run": the tool runs
    QTest::addColumn<QString>("words");   // what is imported
    QTest::addColumn<QStringList>("library");  // the library's words afterwards
    const QString two = QStringLiteral("你好\n世界\n");
    const QString oneRefused = QStringLiteral("你好\n好\n");
    const QStringList twoIn{"世界 shi'jie", "你好 ni'hao", "快乐 kuai'le"};
    const QStringList oneIn{"你好 ni'hao", "快乐 kuai'le"};
    QTest::newRow("typed words, typing during the wait") << true << "wait" << two << twoIn;
    QTest::newRow("typed words, typing during the run") << true << "run" << two << twoIn;
    QTest::newRow("typed words with a refused line, typing during the wait") << true << "wait" << oneRefused << oneIn;
    QTest::newRow("typed words with a refused line, typing during the run") << true << "run" << oneRefused << oneIn;
    QTest::newRow("text file, typing during the wait") << false << "wait" << two << twoIn;
    QTest::newRow("text file, typing during the run") << false << "run" << two << twoIn;
    QTest::newRow("text file with a refused line, typing during the wait") << false << "wait" << oneRefused << oneIn;
    QTest::newRow("text file with a refused line, typing during the run") << false << "run" << oneRefused << oneIn;
}

// The user types while an import waits for another program's hold on the
// library, or while the tool runs. A box whose words are being imported
// takes no typing until the import's end is in it (the wait line says so),
// so its end never takes anything typed with it; a file's import leaves
// the box to the user, and what was typed stays, before the file's refused
// lines. Nothing typed reaches the library.
void TestWordlibAddPage::typingDuringAnImportIsNotLost()
{
    QFETCH(bool, typed);
    QFETCH(QString, when);
    QFETCH(QString, words);
    QFETCH(QStringList, library);
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QString list = TestEnv::home() + QStringLiteral("/lists/words.txt");
    QVERIFY(TestEnv::writeFile(list, words.toUtf8()));

    std::unique_ptr<ForkedHolder> other;
    if (when == "wait") {
        other = ForkedHolder::HoldingLibraryLock(user);
        QCOMPARE(other->report(), QByteArray("held"));
    }
    // The run holds at the tool's start until the test has typed.
    std::atomic<bool> atTool{false};
    std::atomic<bool> typedIn{false};
    if (when == "run") {
        WordlibTool::SetStepHookForTests([&](WordlibTool::Step step) {
            if (step != WordlibTool::Step::Run)
                return;
            atTool = true;
            const QDeadlineTimer bound(kWaitMs);
            while (!typedIn && !bound.hasExpired())
                QThread::msleep(5);
        });
    }
    const auto unhook = qScopeGuard([] { WordlibTool::SetStepHookForTests({}); });

    WordlibAddWidget page;
    // A run held at the tool goes on before the page waits for it to end.
    const auto letRunGoOn = qScopeGuard([&] { typedIn = true; });
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto* wait = page.findChild<QLabel*>(QStringLiteral("wait_label"));
    // A file's import finds words the user typed before it.
    const QString before = typed ? words : QStringLiteral("苹果\n");
    box->setPlainText(before);
    ModalAnswerer answerer;
    ChoosePath(answerer, list);
    page.findChild<QPushButton*>(QString::fromLatin1(typed ? "import_push_button" : "import_from_file_push_button"))
        ->click();
    if (when == "wait") {
        QVERIFY(QTest::qWaitFor([&] { return wait->isVisibleTo(&page); }, kWaitMs));
        const QString waiting = WordlibTool::WaitingText();
        QCOMPARE(wait->text(), typed ? waiting + QStringLiteral("\n导入结束前输入框不能修改") : waiting);
    } else {
        QVERIFY(QTest::qWaitFor([&] { return atTool.load(); }, kWaitMs));
    }
    QVERIFY(page.IsBusy());
    Type(box, QStringLiteral("香蕉"));
    const QString meanwhile = typed ? before : before + QStringLiteral("香蕉");
    QCOMPARE(box->toPlainText(), meanwhile);
    typedIn = true;
    if (other)
        QVERIFY(other->kill());

    QVERIFY(answerer.WaitForNotices(1));
    QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
    QCOMPARE(WordsOf(user), library);
    QCOMPARE(Messages(), (QStringList{kSave, kHold, kLoad, kRelease}));
    const bool refused = words != QStringLiteral("你好\n世界\n");
    const QString notice = answerer.Notices().first();
    QVERIFY2(notice.startsWith(refused ? QStringLiteral("导入1个词, 1行未能导入！") : QStringLiteral("导入成功！")),
             qPrintable(notice));
    const QString errorFile = QString::fromUtf8(TestEnv::readFile(WordlibAddWidget::ErrorFilePath()));
    QString after;
    if (typed)
        after = refused ? errorFile : QString();
    else
        after = refused ? WordlibAddWidget::WithFileRefusedLines(meanwhile, list, errorFile) : meanwhile;
    if (refused)
        QVERIFY2(errorFile.startsWith(QStringLiteral("好\n#")), qPrintable(errorFile));
    QCOMPARE(box->toPlainText(), after);

    // The box takes typing again.
    Type(box, QStringLiteral("橘子"));
    QCOMPARE(box->toPlainText(), after + QStringLiteral("橘子"));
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
void TestWordlibAddPage::longRefusedListIsShownInPart()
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

void TestWordlibAddPage::somethingElseAtTheErrorFilePath_data()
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
void TestWordlibAddPage::somethingElseAtTheErrorFilePath()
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

namespace {

// Where a text is drawn on the page.
struct TextBox {
    QString text;
    QRect rect;
};

QString WithoutTrailingSpaces(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// The pixels a text covers when drawn with its baseline's left end at
// `origin` of `widget`, in the page's coordinates.
TextBox Ink(const QString& text, const QFontMetrics& metrics, QWidget* widget, const QPoint& origin, QWidget* page)
{
    return {text, metrics.tightBoundingRect(text).translated(widget->mapTo(page, origin))};
}

// The lines of a label's plain text (the page's labels are aligned top
// left and not wrapped).
QList<TextBox> LabelLines(QLabel* label, QWidget* page)
{
    QList<TextBox> boxes;
    const QFontMetrics metrics = label->fontMetrics();
    const int margin = label->margin();
    const QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = WithoutTrailingSpaces(lines.at(i));
        if (!line.isEmpty()) {
            const QPoint baseline(area.left(), area.top() + i * metrics.lineSpacing() + metrics.ascent());
            boxes.append(Ink(line, metrics, label, baseline, page));
        }
    }
    return boxes;
}

// The room a button's style leaves for its text, inside border and padding.
QRect ButtonContents(QPushButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}

// A button's text, where its style puts it.
TextBox ButtonText(QPushButton* button, QWidget* page, Qt::Alignment alignment)
{
    const QRect contents = ButtonContents(button);
    const QFontMetrics metrics = button->fontMetrics();
    const QRect line = QStyle::alignedRect(button->layoutDirection(), alignment | Qt::AlignVCenter,
                                           QSize(metrics.horizontalAdvance(button->text()), metrics.height()), contents);
    return Ink(button->text(), metrics, button, QPoint(line.left(), line.top() + metrics.ascent()), page);
}

} // namespace

void TestWordlibAddPage::noTextTouchesAnother_data()
{
    QTest::addColumn<bool>("styledFirst");  // the application's style sheet is set before the page is made
    QTest::addColumn<int>("fontPixels");    // the desktop's font before the style sheet's; 0: Qt's own
    QTest::newRow("style sheet first") << true << 0;
    QTest::newRow("style sheet after the page is made") << false << 0;
    QTest::newRow("small desktop font") << true << 11;
    QTest::newRow("large desktop font") << true << 20;
    QTest::newRow("large desktop font, style sheet after the page") << false << 20;
}

// The page as the settings tool shows it, whatever font the desktop gave
// before the tool's style sheet: no text touches another, and "示例" sits on
// the line "1." of the import hint, after it, wholly inside the hint.
void TestWordlibAddPage::noTextTouchesAnother()
{
    QFETCH(bool, styledFirst);
    QFETCH(int, fontPixels);
    const QFont desktopFont = QApplication::font();
    const auto restore = qScopeGuard([&] {
        qApp->setStyleSheet(QString());
        QApplication::setFont(desktopFont);
    });
    if (fontPixels > 0) {
        QFont font = desktopFont;
        font.setPixelSize(fontPixels);
        QApplication::setFont(font);
    }
    GeneralStyleDefiner::InitResources();
    if (styledFirst)
        qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
    WordlibAddWidget page;
    if (!styledFirst)
        qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QList<TextBox> boxes;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&page))
            boxes += LabelLines(label, &page);
    }
    auto* link = page.findChild<QPushButton*>(QStringLiteral("template_btn"));
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->isVisibleTo(&page) && !button->text().isEmpty())
            boxes += ButtonText(button, &page, button == link ? Qt::AlignLeft : Qt::AlignHCenter);
    }
    const auto where = [](const TextBox& box) {
        return QStringLiteral("\"%1\" at %2,%3 %4x%5")
            .arg(box.text)
            .arg(box.rect.x())
            .arg(box.rect.y())
            .arg(box.rect.width())
            .arg(box.rect.height());
    };
    for (int i = 0; i < boxes.size(); ++i) {
        for (int j = i + 1; j < boxes.size(); ++j) {
            QVERIFY2(!boxes.at(i).rect.intersects(boxes.at(j).rect),
                     qPrintable(where(boxes.at(i)) + QStringLiteral(" touches ") + where(boxes.at(j))));
        }
    }

    auto* hint = page.findChild<QLabel*>(QStringLiteral("lable_export_by_file"));
    const QList<TextBox> lines = LabelLines(hint, &page);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1).text, QStringLiteral("1."));
    const TextBox shown = ButtonText(link, &page, Qt::AlignLeft);
    const int middle = shown.rect.center().y();
    QVERIFY2(middle >= lines.at(1).rect.top() && middle <= lines.at(1).rect.bottom(),
             qPrintable(where(shown) + QStringLiteral(" is not on the line of ") + where(lines.at(1))));
    QVERIFY2(shown.rect.left() > lines.at(1).rect.right(), qPrintable(where(shown)));
    QVERIFY2(hint->rect().contains(link->geometry()), "the link is cut off by the hint");
    // The buttons below stay together at the right while the line beside
    // them is hidden.
    const QRect ok = page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->geometry();
    const QRect back = page.findChild<QPushButton*>(QStringLiteral("return_push_button"))->geometry();
    QCOMPARE(back.left() - ok.right() - 1, 12);
    QVERIFY2(back.right() >= page.findChild<QTextEdit*>(QStringLiteral("textEdit"))->geometry().right() + 250,
             qPrintable(QStringLiteral("返回 ends at %1").arg(back.right())));
    // "文本导入" is as large as the two buttons below, and its text has
    // room inside its border and padding, as theirs has.
    for (const char* name : {"import_from_file_push_button", "import_push_button", "return_push_button"}) {
        auto* button = page.findChild<QPushButton*>(QString::fromLatin1(name));
        QCOMPARE(button->size(), QSize(75, 30));
        const int need = button->fontMetrics().horizontalAdvance(button->text());
        const int room = ButtonContents(button).width();
        QVERIFY2(need <= room, qPrintable(QStringLiteral("%1 needs %2 px, has %3").arg(button->text()).arg(need).arg(room)));
    }
}

void TestWordlibAddPage::nothingMovesWhileALibraryIsAwaited_data()
{
    // The imports, one after the other, each waiting for another program;
    // what is added to the tool's style sheet, and the page's width.
    QTest::addColumn<QStringList>("imports");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("width");
    QTest::newRow("typed words twice") << QStringList{"typed", "typed"} << QString() << 570;
    QTest::newRow("typed words, then a file") << QStringList{"typed", "file"} << QString() << 570;
    QTest::newRow("a file, then typed words") << QStringList{"file", "typed"} << QString() << 570;
    QTest::newRow("larger text") << QStringList{"typed", "file"}
                                 << QStringLiteral("QLabel, QPushButton { font-size: 20px; }") << 570;
    QTest::newRow("smaller text, a wide page") << QStringList{"file", "typed"}
                                               << QStringLiteral("QLabel, QPushButton { font-size: 11px; }") << 800;
}

namespace {

// The box, the import hint with its link and the three buttons.
QStringList Placement(QWidget* page)
{
    return wordlibpagetest::Placement(page, {"textEdit", "lable_export_by_file", "template_btn",
                                             "import_from_file_push_button", "import_push_button",
                                             "return_push_button"});
}

} // namespace

// The page as the settings tool shows it, while another program holds the
// user library during an import and after it has let go: the line that
// says so appears and goes, on the first wait and on later ones, with one
// line or two, at several fonts and widths, and nothing else on the page
// moves or changes its size. The line's text has room for all of it.
void TestWordlibAddPage::nothingMovesWhileALibraryIsAwaited()
{
    QFETCH(QStringList, imports);
    QFETCH(QString, sheet);
    QFETCH(int, width);
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    GeneralStyleDefiner::InitResources();
    qApp->setStyleSheet(GeneralStyleDefiner::ApplicationStyleSheet() + sheet);
    const QString user = Config::GetUserUwlPath();
    QVERIFY(uwlfixture::Write(user, QStringLiteral("用户词库"), {{"快乐", "kuai'le"}}));
    const QString list = TestEnv::home() + QStringLiteral("/lists/a.txt");
    QVERIFY(TestEnv::writeFile(list, QStringLiteral("名称=a\n作者=b\n编辑=1\n\n世界 shi'jie 3000\n").toUtf8()));

    WordlibAddWidget page;
    page.resize(width, page.height());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* box = page.findChild<QTextEdit*>(QStringLiteral("textEdit"));
    auto* wait = page.findChild<QLabel*>(QStringLiteral("wait_label"));
    QVERIFY(!wait->isVisibleTo(&page));
    const QStringList before = Placement(&page);
    ModalAnswerer answerer;
    ChoosePath(answerer, list);
    for (int i = 0; i < imports.size(); ++i) {
        const bool typed = imports.at(i) == QLatin1String("typed");
        const std::unique_ptr<ForkedHolder> other = ForkedHolder::HoldingLibraryLock(user);
        QCOMPARE(other->report(), QByteArray("held"));
        if (typed)
            box->setPlainText(QStringLiteral("你好\n"));
        const char* button = typed ? "import_push_button" : "import_from_file_push_button";
        page.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        QVERIFY(QTest::qWaitFor([&] { return wait->isVisibleTo(&page); }, kWaitMs));
        QCOMPARE(wait->text().count(QLatin1Char('\n')) + 1, typed ? 2 : 1);
        QCOMPARE(Placement(&page), before);
        QVERIFY2(wait->heightForWidth(wait->width()) <= wait->height(),
                 qPrintable(QStringLiteral("the wait line needs %1 px, has %2")
                                .arg(wait->heightForWidth(wait->width()))
                                .arg(wait->height())));
        const QRect line = wait->geometry();
        QVERIFY(!line.intersects(box->geometry()));
        QVERIFY(!line.intersects(page.findChild<QPushButton*>(QStringLiteral("import_push_button"))->geometry()));

        QVERIFY(other->kill());
        QVERIFY(answerer.WaitForNotices(i + 1));
        QVERIFY(QTest::qWaitFor([&] { return !page.IsBusy(); }, kWaitMs));
        QCOMPARE(answerer.Notices().last(), QStringLiteral("导入成功！"));
        QVERIFY(!wait->isVisibleTo(&page));
        QCOMPARE(Placement(&page), before);
    }
}

QTEST_MAIN(TestWordlibAddPage)
#include "tst_wordlibaddpage.moc"
