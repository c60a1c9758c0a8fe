/*
 * Runs the quillon-wl-tool program as a child process and checks its exit codes, printed text and
 * the files it leaves or must not leave. Each test gets a fresh temporary folder from init, which
 * is also the run's working folder, so relative paths in arguments land there. Library bytes are
 * compared against PyBuild output and read back with PyWords and PyCheck from wltestutil. Some
 * tests set XDG_CACHE_HOME and TMPDIR to private folders so anything the tool creates or sweeps
 * becomes visible.
 */
#include "workdir.h"
#include "programrun.h"
#include "testenv.h"
#include "wltestutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QtTest>

using namespace wltest;

namespace {

// A valid import text: three header lines, a blank line, then five word lines; 524287 is the value
// importGolden shows larger frequencies clamped to.
const QByteArray kText = "名称=自定义词库\n作者=Tessel拼音输入法\n编辑=1\n\n你好 ni'hao 3000\n中国 zhong'guo 20\n"
                         "西安 xi'an 0\n绿色 lv'se 7\n长城 chang'cheng 524287\n";

}  // namespace

class TestWlCli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void exitStatus_data();
    void exitStatus();
    void runThatDoesNothingTouchesNoFile_data();
    void runThatDoesNothingTouchesNoFile();
    void importWithoutWorkFolder_data();
    void importWithoutWorkFolder();
    void importExportRoundTrip();
    void importGolden();
    void reports();
    void damagedLibraryExportsNothing();
    void wildcardWordDoesNotHang();
    void installedUnderFrameName();

private:
    // Both overloads use m_dir as the working folder; the first keeps the caller's environment,
    // the second takes one with cache or temporary folders redirected.
    ProgramRun run(const QStringList& args, const QString& program = QStringLiteral("quillon-wl-tool"));
    ProgramRun run(const QStringList& args, const QProcessEnvironment& env);
    // Replaced by init before each test; deleting the old QTemporaryDir removes its folder.
    QTemporaryDir* m_tmp = nullptr;
    // The folder path with a trailing slash, so file names can be appended directly.
    QString m_dir;
};

ProgramRun TestWlCli::run(const QStringList& args, const QString& program)
{
    return runProgram(TestEnv::program(program), args, QProcessEnvironment::systemEnvironment(), 60000, {}, m_dir);
}

ProgramRun TestWlCli::run(const QStringList& args, const QProcessEnvironment& env)
{
    return runProgram(TestEnv::program(QStringLiteral("quillon-wl-tool")), args, env, 60000, {}, m_dir);
}

void TestWlCli::init()
{
    // Dropping the previous test's folder first means each test starts with an empty folder.
    delete m_tmp;
    m_tmp = new QTemporaryDir(TestEnv::tmpDir() + "/cli-XXXXXX");
    m_dir = m_tmp->path() + "/";
}

void TestWlCli::exitStatus_data()
{
    // Status depends on the command, not only on the outcome: -export ends with 0 even for a
    // missing library, import failures give 255, and a wrong argument count gives 1 for most
    // commands but 255 for -combine-uwl-text and -append-txt-to-uwl.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("created");  // files the run leaves in its directory
    QTest::newRow("no argument") << QStringList{} << 0 << QStringList{};
    // Options are matched case-sensitively; unknown ones, upper-case ones included, end with 0 and
    // create nothing.
    QTest::newRow("unknown option") << QStringList{"-help"} << 0 << QStringList{};
    QTest::newRow("upper case") << QStringList{"-APPEND", "w.txt", "lib.uwl"} << 0 << QStringList{};
    QTest::newRow("append, too few") << QStringList{"-append", "w.txt"} << 1 << QStringList{};
    QTest::newRow("append, too many") << QStringList{"-append", "w.txt", "lib.uwl", "x"} << 1 << QStringList{};
    QTest::newRow("create, too few") << QStringList{"-create", "w.txt", "lib.uwl", "name"} << 1 << QStringList{};
    QTest::newRow("export") << QStringList{"-export", "words.uwl", "out.txt"} << 0 << QStringList{"out.txt"};
    QTest::newRow("export, missing library") << QStringList{"-export", "none.uwl", "out.txt"} << 0 << QStringList{};
    QTest::newRow("export, no paths") << QStringList{"-export"} << 0 << QStringList{};
    QTest::newRow("export without header") << QStringList{"-export-without-header", "words.uwl", "out.txt"} << 0
                                           << QStringList{"out.txt"};
    QTest::newRow("export without header, missing library")
        << QStringList{"-export-without-header", "none.uwl", "out.txt"} << 0 << QStringList{};
    QTest::newRow("import") << QStringList{"-import", "words.txt", "new.uwl"} << 0 << QStringList{"new.uwl"};
    // plain.txt has no header lines, and the import refuses it.
    QTest::newRow("import, no header") << QStringList{"-import", "plain.txt", "new.uwl"} << 255 << QStringList{};
    QTest::newRow("import, missing text") << QStringList{"-import", "none.txt", "new.uwl"} << 255 << QStringList{};
    QTest::newRow("import, too few") << QStringList{"-import", "words.txt"} << 1 << QStringList{};
    QTest::newRow("export only word, too few") << QStringList{"-export-only-word", "words.uwl"} << 1 << QStringList{};
    QTest::newRow("export only word, missing library")
        << QStringList{"-export-only-word", "none.uwl", "out.txt"} << 255 << QStringList{};
    QTest::newRow("to import format") << QStringList{"-to-import-format", "none.txt", "out.txt"} << 1 << QStringList{};
    QTest::newRow("remove duplicates") << QStringList{"-remove-dumplicate", "none.uwl"} << 1 << QStringList{};
    QTest::newRow("combine, too few") << QStringList{"-combine-uwl-text", "words.txt"} << 255 << QStringList{};
    QTest::newRow("append text, too few") << QStringList{"-append-txt-to-uwl", "words.txt"} << 255 << QStringList{};
}

void TestWlCli::exitStatus()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QStringList, created);
    // Fixture files are written anew for each row; words.uwl must come out byte for byte unchanged
    // whatever the command.
    QVERIFY(WriteAll(m_dir + "words.txt", kText));
    QVERIFY(WriteAll(m_dir + "plain.txt", "你好 ni'hao 1\n"));
    QVERIFY(WriteAll(m_dir + "words.uwl", PyBuild("a", "b", 1, QJsonArray{QJsonArray{"你好", "ni'hao", 1}})));
    const QStringList before = QDir(m_dir).entryList(QDir::Files);
    const ProgramRun r = run(args);
    QVERIFY2(r.finishedNormally(), qPrintable(r.errorString + r.err));
    QCOMPARE(r.exitCode, status);
    // Only names that are new after the run remain, in QDir's sorted order.
    QStringList after = QDir(m_dir).entryList(QDir::Files);
    for (const QString& name : before)
        after.removeOne(name);
    QCOMPARE(after, created);
    QCOMPARE(ReadAll(m_dir + "words.uwl"),
             PyBuild("a", "b", 1, QJsonArray{QJsonArray{"你好", "ni'hao", 1}}));  // never written
}

void TestWlCli::runThatDoesNothingTouchesNoFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("before");  // what the cache folder holds before (folders)
    QTest::newRow("no argument") << QStringList{} << QStringList{};
    QTest::newRow("-help") << QStringList{"-help"} << QStringList{};
    QTest::newRow("upper case") << QStringList{"-APPEND", "w.txt", "lib.uwl"} << QStringList{};
    // A leftover wltool- folder must survive a run that does nothing.
    QTest::newRow("-help, a killed run's folder there")
        << QStringList{"-help"} << QStringList{"quillon", "quillon/wltool-dead01"};
}

// A run that does nothing ends with 0 and leaves the cache and temporary
// folders as they were: no work folder made, nothing swept, nothing logged.
void TestWlCli::runThatDoesNothingTouchesNoFile()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, before);
    // Private cache and temporary folders, passed via XDG_CACHE_HOME and TMPDIR, make any file the
    // tool creates or removes show up below.
    const QString cache = m_dir + "cache";
    const QString tmp = m_dir + "tmp";
    QVERIFY(QDir().mkpath(cache) && QDir().mkpath(tmp));
    for (const QString& dir : before)
        QVERIFY(QDir().mkdir(cache + "/" + dir));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache);
    env.insert("TMPDIR", tmp);
    // Lists every entry below dir, hidden and system ones included, as sorted relative paths, so
    // the before column can name nested folders such as quillon/wltool-dead01.
    const auto entries = [](const QString& dir) {
        QStringList names;
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(dir).relativeFilePath(it.next());
        names.sort();
        return names;
    };
    const ProgramRun r = run(args, env);
    QVERIFY2(r.finishedNormally(), qPrintable(r.errorString + r.err));
    QCOMPARE(r.exitCode, 0);
    // A run that does nothing prints nothing on standard output either.
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(entries(cache), before);
    QCOMPARE(entries(tmp), QStringList());
}

void TestWlCli::importWithoutWorkFolder_data()
{
    QTest::addColumn<QString>("folder");   // what stands where the work folder would be
    QTest::addColumn<QString>("text");     // the text imported
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("printed");
    const QString done = "创建成功, 成功词条数目:5, 失败词条数目:0\n";
    QTest::newRow("a file") << "file" << "words.txt" << 0 << done;
    QTest::newRow("a link") << "link" << "words.txt" << 0 << done;
    QTest::newRow("a link, text without header") << "link" << "plain.txt" << 255 << "创建失败, 导库失败！\n";
}

// The import builds the library beside itself and needs no work folder:
// without a usable one it still runs. A failure names no error file, as
// none could be written.
void TestWlCli::importWithoutWorkFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QString, printed);
    const QString cache = m_dir + "cache";
    QVERIFY(QDir().mkpath(cache) && QDir().mkpath(m_dir + "mine"));
    // Where the work folder would go, cache/quillon is either a plain file or a link to the empty
    // mine folder.
    if (folder == "file")
        QVERIFY(WriteAll(cache + "/quillon", "not a folder"));
    else
        QVERIFY(QFile::link(m_dir + "mine", cache + "/quillon"));
    QVERIFY(WriteAll(m_dir + "words.txt", kText));
    QVERIFY(WriteAll(m_dir + "plain.txt", "你好 ni'hao 1\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache);
    const ProgramRun r = run({"-import", text, "new.uwl"}, env);
    QVERIFY2(r.finishedNormally(), qPrintable(r.errorString + r.err));
    QCOMPARE(QString::fromUtf8(r.out), printed);
    QCOMPARE(r.exitCode, status);
    QCOMPARE(QFileInfo::exists(m_dir + "new.uwl"), status == 0);
    if (status == 0)
        QCOMPARE(PyWords(m_dir + "new.uwl").size(), 5);
    // Nothing may be written through the link into mine.
    QCOMPARE(QDir(m_dir + "mine").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The file or link at cache/quillon is left in place.
    QCOMPARE(QFileInfo(cache + "/quillon").isSymLink(), folder == "link");
}

void TestWlCli::importExportRoundTrip()
{
    QVERIFY(WriteAll(m_dir + "words.txt", kText));
    // The import creates the missing parent folders of the output path.
    ProgramRun r = run({"-import", "words.txt", "sub/dir/words.uwl"});
    QCOMPARE(r.exitCode, 0);
    const QString uwl = m_dir + "sub/dir/words.uwl";
    QVERIFY(PyCheck(uwl));
    // The word lines of kText: empty parts are skipped, then the three header lines are dropped.
    const QStringList lines = QString::fromUtf8(kText).split('\n', Qt::SkipEmptyParts).mid(3);
    QCOMPARE(PyWords(uwl), lines);
    QJsonArray words;
    for (const QString& line : lines) {
        const QStringList f = line.split(' ');
        words.append(QJsonArray{f[0], f[1], f[2].toInt()});
    }
    // The header's name and author and the edit value 1 go into PyBuild in that order.
    QCOMPARE(ReadAll(uwl), PyBuild("自定义词库", "Tessel拼音输入法", 1, words));

    r = run({"-export", uwl, "out.txt"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(ReadAll(m_dir + "out.txt"), kText.chopped(1));  // no line feed after the last word
    r = run({"-export-without-header", uwl, "plain.txt"});
    QCOMPARE(r.exitCode, 0);
    // The export without header starts after the blank line and, unlike -export, ends with a line
    // feed.
    QCOMPARE(ReadAll(m_dir + "plain.txt"), kText.mid(kText.indexOf("\n\n") + 2));

    // The exported text imports to the same bytes.
    r = run({"-import", "out.txt", "again.uwl"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(ReadAll(m_dir + "again.uwl"), ReadAll(uwl));
}

// Bytes worked out by hand from the layout, not from either writer: tone bits
// kept in the codes, two chains sharing a first syllable, frequencies clamped
// and wrapped, 4 and 32 syllables, a chain whose first page is filled to the
// last byte by 14 items of 72 bytes before the 15th opens a linked page, and
// lines that are refused or silently dropped. A cleared valid flag hides the
// word from the export; duplicate removal folds the 15 equal words and places
// the hidden one again as a valid item.
void TestWlCli::importGolden()
{
    // ni#hao# is exported as ni'hao, and both 600000 and -1 come back as 524287.
    QByteArray text = "名称=测试库\n作者=某人\n编辑=1\n\n你好 ni#hao# 3000\n你们 ni'men 10\n南海 nan'hai 600000\n"
                      "美国 mei'guo -1\n中华人民 zhong'hua'ren'min 9\n";
    QByteArray a32 = "a";
    for (int i = 1; i < 32; ++i)
        a32 += "'a";
    // A 32-character word with 32 syllables, the longest case listed above.
    text += QString(32, QChar(0x554A)).toUtf8() + ' ' + a32 + " 2\n";
    for (int i = 0; i < 15; ++i)
        text += QString(32, QChar(0x5929)).toUtf8() + " tian'tian " + QByteArray::number(i) + '\n';
    // Between them these two lines give the one counted failure and one line dropped without a
    // count.
    text += "中 zhong 5\n中国人 zhong'guo'ren'min\n";
    QVERIFY(WriteAll(m_dir + "g.txt", text));
    ProgramRun r = run({"-import", "g.txt", "g.uwl"});
    QCOMPARE(r.out, QByteArray("创建成功, 成功词条数目:21, 失败词条数目:1\n"));
    const auto md5 = [](const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex(); };
    QByteArray lib = ReadAll(m_dir + "g.uwl");
    // 3072 bytes before the pages, then seven pages of 1024 bytes.
    QCOMPARE(lib.size(), 3072 + 7 * 1024);
    QCOMPARE(md5(lib), QByteArray("688001a3fa17ff48bdadbe1908ae246f"));
    QCOMPARE(lib.mid(3072 + 16, 12).toHex(), QByteArray("050177016c21a720604f7d59"));  // 你好, tone bit 4 on both codes

    r = run({"-export", "g.uwl", "g.out"});
    QCOMPARE(r.out, QByteArray("导出成功, 词条数目:21\n"));
    const QByteArray exported = ReadAll(m_dir + "g.out");
    // Words come out in stored order, not input order: 南海 precedes 你们.
    QVERIFY(exported.startsWith("名称=测试库\n作者=某人\n编辑=1\n\n你好 ni'hao 3000\n南海 nan'hai 524287\n你们 ni'men 10\n"
                                "美国 mei'guo 524287\n"));
    QCOMPARE(md5(exported), QByteArray("23a32a82b01e5f2eee307119e2b61aea"));
    r = run({"-export-without-header", "g.uwl", "g.plain"});
    QCOMPARE(md5(ReadAll(m_dir + "g.plain")), QByteArray("915db26e4d209e639e64e7676a4dd85d"));

    // Clear the valid flag of 南海 (second item of page 0) and count it out.
    const int head = 3072 + 16 + 12;
    // Bit 0 of that byte is the valid flag, and the byte at offset 68 is lowered by one so the
    // stored count agrees.
    lib[head] = char(lib[head] & ~1);
    lib[68] = char(lib[68] - 1);
    QVERIFY(WriteAll(m_dir + "g.uwl", lib));
    r = run({"-export-without-header", "g.uwl", "g.hidden"});
    QCOMPARE(r.out, QByteArray("导出成功, 词条数目:20\n"));
    const QByteArray hidden = ReadAll(m_dir + "g.hidden");
    QVERIFY(hidden.startsWith("你好 ni'hao 3000\n你们 ni'men 10\n"));
    QCOMPARE(md5(hidden), QByteArray("b09f0b2d93e1ec299b2f843595ae224d"));
    // Duplicate removal rewrites the library in place and ends with 1; here the result is one page
    // shorter.
    r = run({"-remove-dumplicate", "g.uwl"});
    QCOMPARE(r.exitCode, 1);
    lib = ReadAll(m_dir + "g.uwl");
    QCOMPARE(lib.size(), 3072 + 6 * 1024);
    QCOMPARE(md5(lib), QByteArray("39e856f5092bd8d5547432542963598c"));
}

void TestWlCli::reports()
{
    // The two extra lines add one failure; the other is dropped without being counted.
    QVERIFY(WriteAll(m_dir + "words.txt", kText + "abc zhong\n中 zhong 1\n"));
    ProgramRun r = run({"-import", "words.txt", "w.uwl"});
    QCOMPARE(r.out, QByteArray("创建成功, 成功词条数目:5, 失败词条数目:1\n"));
    r = run({"-import", m_dir + "none.txt", "w2.uwl"});
    // A failure names the error file, which holds the reason.
    const QString errorFile = WorkDir::defaultPath() + "wordlib_file_error_info.txt";
    const QString missing = QStringLiteral("文件不存在或无法读取[%1]").arg(m_dir + "none.txt");
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("创建失败, %1, 请阅读%2文件\n").arg(missing, errorFile));
    // The error file holds only the reason, as one # line.
    QCOMPARE(ReadAll(errorFile), ("#" + missing + "\n").toUtf8());
    QCOMPARE(r.exitCode, 255);
    // A text that gives no library: the import's own reason.
    QVERIFY(WriteAll(m_dir + "nohead.txt", "你好 ni'hao 1\n"));
    r = run({"-import", "nohead.txt", "w2.uwl"});
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("创建失败, 导库失败！, 请阅读%1文件\n").arg(errorFile));
    QCOMPARE(ReadAll(errorFile), QStringLiteral("#导库失败！\n").toUtf8());
    r = run({"-export", "w.uwl", "out.txt"});
    QCOMPARE(r.out, QByteArray("导出成功, 词条数目:5\n"));
    r = run({"-export", "none.uwl", "out2.txt"});
    // An export failure points to err.log instead of the error file and still ends with 0.
    QCOMPARE(r.out, QByteArray("导出失败, 请阅读err.log文件\n"));
    QCOMPARE(r.exitCode, 0);
}

void TestWlCli::damagedLibraryExportsNothing()
{
    QByteArray bytes = PyBuild("a", "b", 1, QJsonArray{QJsonArray{"你好", "ni'hao", 1}});
    bytes[3072 + 12] = char(0xF0);  // data length 1008 + ...
    bytes[3072 + 13] = char(0x07);
    QVERIFY(WriteAll(m_dir + "bad.uwl", bytes));
    // The damaged length must stop the export before any output file is made, and the process must
    // finish normally.
    const ProgramRun r = run({"-export", "bad.uwl", "out.txt"});
    QVERIFY(r.finishedNormally());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!QFile::exists(m_dir + "out.txt"));
}

void TestWlCli::wildcardWordDoesNotHang()
{
    // zhong'* and the overlong pinyin are both refused, giving two failures; the run must still
    // finish and keep the one good word.
    QVERIFY(WriteAll(m_dir + "w.txt", "名称=a\n作者=b\n编辑=1\n中国 zhong'*\n"
                                      "中国 zha'izhazhazhazhazhazhazhazhazhazhazhazhazhazhazhazhazhazhazhaz 1\n"
                                      "你好 ni'hao 1\n"));
    const ProgramRun r = run({"-import", "w.txt", "w.uwl"});
    QVERIFY(r.finishedNormally());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("创建成功, 成功词条数目:1, 失败词条数目:2\n"));
    QCOMPARE(PyWords(m_dir + "w.uwl"), QStringList{"你好 ni'hao 1"});
}

void TestWlCli::installedUnderFrameName()
{
    QVERIFY(WriteAll(m_dir + "w.uwl", PyBuild("a", "b", 1, QJsonArray{QJsonArray{"你好", "ni'hao", 1}})));
    // The same tool started under the -fcitx name behaves the same, and the export ends without a
    // final line feed.
    const ProgramRun r = run({"-export", "w.uwl", "out.txt"}, QStringLiteral("quillon-wl-tool-fcitx"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(ReadAll(m_dir + "out.txt"), QByteArray("名称=a\n作者=b\n编辑=1\n\n你好 ni'hao 1"));
}

QTEST_APPLESS_MAIN(TestWlCli)
#include "tst_wlcli.moc"
