// The text commands of quillon-wl-tool, run as a program: exit status,
// standard output, the error file the settings tool shows after a failure,
// and the libraries left behind (read back with the independent reader).
#include "notafile.h"
#include "programrun.h"
#include "takenworkfolder.h"
#include "testenv.h"
#include "wltestutil.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

using namespace wltest;

namespace {

// Written into the error file before every test; a row that still expects this text afterwards
// shows that the command left the error file alone.
const QByteArray kStale = "stale text of an earlier run\n";
// Marker in an expected map meaning the path must not exist. A QVariant made from a const char*
// holds a QString, which is how commands() tells it apart from byte contents.
const char* const kAbsent = "<absent>";

// One word entry as a JSON array of word, pinyin and frequency, the shape that the word lists
// given to PyBuild and UserLibrary take.
QJsonValue W(const QString& word, const QString& pinyin, int frequency)
{
    return QJsonArray{word, pinyin, frequency};
}

// Wraps a literal in a QByteArray so that file contents sit in the maps as bytes, apart from the
// QString kAbsent marker and the QStringList word lists that commands() checks by type.
QByteArray Utf8(const char* text) { return QByteArray(text); }

// The library the tool builds for words it adds: name 用户词库 unless the
// library had one, frequency 10000.
QByteArray UserLibrary(const QJsonArray& words) { return PyBuild("用户词库", "Tessel拼音输入法", 1, words); }

}  // namespace

// Each test function gets a fresh temporary directory (m_dir). run() starts quillon-wl-tool there
// with XDG_CACHE_HOME redirected below it, so the tool's work folder is workDir(). The work-folder
// tests call runProgram themselves to keep the real environment.
class TestWlTextCli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commands_data();
    void commands();
    void appendKeepsLibraryWhenRebuildFails();
    void appendReplacesOnlyTheNewestBackup();
    void combineLeavesWorkLibrary();
    void refusedLinesBesideAnotherUsersWorkFolder();
    void noWorkFolder_data();
    void noWorkFolder();
    void exportWithoutWorkFolder();
    void inputNotAFile_data();
    void inputNotAFile();

private:
    // Turns the $W and $D placeholders of a row into real paths, for both the arguments and the
    // expected texts.
    QString expand(QString text) const;
    // Runs the tool with XDG_CACHE_HOME under m_dir, so the error file and work libraries land in
    // workDir(). Arguments are expanded first.
    ProgramRun run(const QStringList& args);
    // Ends in a slash, so names append directly: "$Wwordlib_file_error_info.txt" expands to m_dir
    // + "cache/quillon/wordlib_file_error_info.txt".
    QString workDir() const { return m_dir + "cache/quillon/"; }
    // Owned here. It is made in init() and deleted in cleanup(), which removes the directory
    // together with everything the runs left in it.
    QTemporaryDir* m_tmp = nullptr;
    // m_tmp's path with a trailing slash, so row keys such as "sub/user.uwl" are simply appended.
    QString m_dir;
};

// Runs before every test function. Each test therefore starts with an empty directory that holds
// only the work folder and its stale error file.
void TestWlTextCli::init()
{
    TestEnv::requireIsolation();
    // QTemporaryDir replaces the XXXXXX with a unique part, so tests never share a directory.
    m_tmp = new QTemporaryDir(TestEnv::tmpDir() + "/text-XXXXXX");
    m_dir = m_tmp->path() + "/";
    // Writing the stale error file also brings the work folder into being, since WriteAll makes
    // missing parent folders, as the "d/x" row also relies on.
    QVERIFY(WriteAll(workDir() + "wordlib_file_error_info.txt", kStale));
    // Sets the work folder to owner read, write and search only, so every run starts from the same
    // mode whatever the umask gave the new folder.
    QFile::setPermissions(m_dir + "cache/quillon", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestWlTextCli::cleanup()
{
    // Deleting the QTemporaryDir removes the directory tree; the pointer is reset so that a stray
    // second cleanup does nothing.
    delete m_tmp;
    m_tmp = nullptr;
}

QString TestWlTextCli::expand(QString text) const
{
    // Takes its argument by value and edits that copy. For example, "$Duser.uwl" becomes m_dir +
    // "user.uwl".
    return text.replace("$W", workDir()).replace("$D", m_dir);
}

ProgramRun TestWlTextCli::run(const QStringList& args)
{
    // Starts from the whole system environment and overrides only XDG_CACHE_HOME.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", m_dir + "cache");
    QStringList expanded;
    for (const QString& arg : args)
        expanded << expand(arg);
    // The working directory is m_dir, so relative names in the arguments resolve below it. A run
    // that takes longer than 60000 ms ends unfinished, which commands() reports through
    // finishedNormally().
    return runProgram(TestEnv::program("quillon-wl-tool"), expanded, env, 60000, {}, m_dir);
}

void TestWlTextCli::commands_data()
{
    QTest::addColumn<QVariantMap>("files");     // name below the run's directory -> bytes
    QTest::addColumn<QStringList>("args");      // $D: the run's directory, $W: the work directory
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");           // standard output
    QTest::addColumn<QString>("errorFile");     // the error file afterwards
    QTest::addColumn<QVariantMap>("expected");  // name -> bytes, or words (QStringList), or <absent>

    // A copy of kStale, written as the errorFile column of rows where the command must not touch
    // the error file.
    const QByteArray stale = kStale;
    // A two-word library with frequencies 77 and 5. Rows use it to show that words the library
    // already holds keep their own frequency.
    const QByteArray lib2 = PyBuild("我的词库", "我", 1, {W("中国", "zhong'guo", 77), W("西安", "xi'an", 5)});
    // The success line. Its count is the number of words in the resulting library, not the number
    // of lines read: five lines with 西安 twice give arg(4).
    const QString created = "创建成功, 成功词条数目:%1, 失败词条数目:0\n";

    // ---- -create
    QTest::newRow("create, every line accepted")
        << QVariantMap{{"src.txt", Utf8("银行hang\n西安\n西安\n没mei精打采\n中华人民共和国万岁\n")}}
        << QStringList{"-create", "src.txt", "new.uwl", "名字", "作者"} << 0 << created.arg(4) << QString(stale)
        << QVariantMap{{"new.uwl", PyBuild("名字", "作者", 1,
                                           {W("银行", "yin'hang", 10000), W("西安", "xi'an", 10000),
                                            W("没精打采", "mei'jing'da'cai", 10000),
                                            W("中华人民共和国万", "zhong'hua'ren'min'gong'he'guo'wan", 10000)})},
                       {"new.uwl.bak", kAbsent}};
    QTest::newRow("create, some lines refused")
        << QVariantMap{{"src.txt", Utf8("中国\n银行\n# 注释\nabc\n你好\n")}}
        << QStringList{"-create", "src.txt", "new.uwl", "名字", "作者"} << 255 << "部分导入, 失败行数:2, 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "银行\n#第2行[ 行 ]是多音字，请在[ xing,hang,heng ]里选择一个读音标注！\n"
           "abc\n#第4行拼音前没有汉字\n"
        << QVariantMap{{"new.uwl", QStringList{"中国 zhong'guo 10000", "你好 ni'hao 10000"}}};
    // Nothing usable: no library is written, and the outcome names the number of lines refused.
    // One line can gather several reasons, each on its own # line under the line itself.
    QTest::newRow("create, every line refused")
        << QVariantMap{{"src.txt", Utf8("中\n中国1\n")}} << QStringList{"-create", "src.txt", "new.uwl", "a", "b"}
        << 255 << "创建失败, 2行未能导入, 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "中\n#第1行是单个汉字,不能作为词存入词库!\n中国1\n#第2行含有非法字符，请验证！\n#第2行是单个汉字,不能作为词存入词库!\n"
        << QVariantMap{{"new.uwl", kAbsent}};
    // With an empty library path, the library is written as wordlib.uwl in the work folder.
    QTest::newRow("create, no library path") << QVariantMap{{"src.txt", Utf8("中国\n")}}
                                             << QStringList{"-create", "src.txt", "", "a", "b"} << 0 << created.arg(1)
                                             << QString(stale)
                                             << QVariantMap{{"cache/quillon/wordlib.uwl",
                                                             QStringList{"中国 zhong'guo 10000"}}};
    // The source name is reported as it was given, relative. The error file is rewritten with only
    // the reason.
    QTest::newRow("create, missing source")
        << QVariantMap{} << QStringList{"-create", "none.txt", "new.uwl", "a", "b"} << 255
        << "创建失败, 文件不存在或无法读取[none.txt], 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "#文件不存在或无法读取[none.txt]\n"
        << QVariantMap{{"new.uwl", kAbsent}};
    // A line feed in the library name makes the tool fail with its generic import error, and no
    // library file is left.
    QTest::newRow("create, name that breaks the header")
        << QVariantMap{{"src.txt", Utf8("中国\n")}} << QStringList{"-create", "src.txt", "new.uwl", "a\nb", "c"}
        << 255 << "创建失败, 导库失败！, 请阅读$Wwordlib_file_error_info.txt文件\n" << "#导库失败！\n"
        << QVariantMap{{"new.uwl", kAbsent}};

    // ---- -append
    QTest::newRow("append to a missing library")
        << QVariantMap{{"add.txt", Utf8("中国\n银行hang\n")}} << QStringList{"-append", "add.txt", "sub/user.uwl"}
        << 0 << created.arg(2) << QString(stale)
        << QVariantMap{{"sub/user.uwl", UserLibrary({W("中国", "zhong'guo", 10000), W("银行", "yin'hang", 10000)})},
                       {"sub/user.uwl.bak", kAbsent}};
    // 西安 and 中国 keep 5 and 77, 你好 gets 10000, and the old library becomes user.uwl.bak byte for
    // byte. The count is 3, the library's total.
    QTest::newRow("append new and known words")
        << QVariantMap{{"add.txt", Utf8("西安\n你好\n中国\n西安\n")}, {"user.uwl", lib2}}
        << QStringList{"-append", "add.txt", "user.uwl"} << 0 << created.arg(3)
        << QString(stale)
        << QVariantMap{{"user.uwl", PyBuild("我的词库", "我", 1,
                                            {W("中国", "zhong'guo", 77), W("西安", "xi'an", 5),
                                             W("你好", "ni'hao", 10000)})},
                       {"user.uwl.bak", lib2}};
    // Nothing new: the library stays byte-identical, yet the backup is still written. The count 2
    // is the library's total.
    QTest::newRow("append only known words")
        << QVariantMap{{"add.txt", Utf8("中国\n")}, {"user.uwl", lib2}} << QStringList{"-append", "add.txt", "user.uwl"}
        << 0 << created.arg(2) << QString(stale)
        << QVariantMap{{"user.uwl", lib2}, {"user.uwl.bak", lib2}};
    // The marked line 长chang城 supplies the reading chang'cheng, while the unmarked 长城 is refused.
    // Status is 255 even though the library changed and was backed up.
    QTest::newRow("append with refused lines")
        << QVariantMap{{"add.txt", Utf8("长城\n长chang城\n")}, {"user.uwl", lib2}}
        << QStringList{"-append", "add.txt", "user.uwl"} << 255
        << "部分导入, 失败行数:1, 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "长城\n#第1行[ 长 ]是多音字，请在[ zhang,chang ]里选择一个读音标注！\n"
        << QVariantMap{{"user.uwl", QStringList{"中国 zhong'guo 77", "西安 xi'an 5", "长城 chang'cheng 10000"}},
                       {"user.uwl.bak", lib2}};
    // One line of 40 identical characters without a final line feed: the stored word is cut to 8
    // characters, each given its reading.
    QTest::newRow("append long words")
        << QVariantMap{{"add.txt", QString(40, QChar(0x4E00)).toUtf8()}} << QStringList{"-append", "add.txt", "u.uwl"}
        << 0 << created.arg(1) << QString(stale)
        << QVariantMap{{"u.uwl", QStringList{QString(8, QChar(0x4E00)) + " yi'yi'yi'yi'yi'yi'yi'yi 10000"}}};
    // The library path is given with $D, so the message shows it expanded. The unparsable library
    // is left as it was, and no backup is made.
    QTest::newRow("append to an unreadable library")
        << QVariantMap{{"add.txt", Utf8("你好\n")}, {"user.uwl", QByteArray(5000, 'x')}}
        << QStringList{"-append", "add.txt", "$Duser.uwl"} << 255
        << "创建失败, 解析[$Duser.uwl]失败!, 请阅读$Wwordlib_file_error_info.txt文件\n" << "#解析[$Duser.uwl]失败!\n"
        << QVariantMap{{"user.uwl", QByteArray(5000, 'x')}, {"user.uwl.bak", kAbsent}};
    // Only a comment and a blank line: success with count 2. Here the error file is emptied rather
    // than left stale.
    QTest::newRow("append, nothing to add")
        << QVariantMap{{"add.txt", Utf8("# 只有注释\n\n")}, {"user.uwl", lib2}}
        << QStringList{"-append", "add.txt", "user.uwl"} << 0 << created.arg(2) << ""
        << QVariantMap{{"user.uwl", lib2}, {"user.uwl.bak", kAbsent}};
    // The library's folder is a regular file. The message names that folder as an absolute path,
    // and the file itself stays untouched.
    QTest::newRow("append beside a regular file")
        << QVariantMap{{"add.txt", Utf8("你好\n")}, {"file", Utf8("x")}} << QStringList{"-append", "add.txt", "file/user.uwl"}
        << 255 << "创建失败, 词库所在目录不可写[$Dfile], 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "#词库所在目录不可写[$Dfile]\n" << QVariantMap{{"file", Utf8("x")}};

    // ---- -export-only-word
    const QByteArray words = PyBuild("a", "b", 1, {W("银行", "yin'hang", 1), W("中国", "zhong'guo", 2),
                                                   W("中国", "zhong'guo", 3), W("长城", "chang'cheng", 4)});
    // Only the words are written, a reading mark after each polyphonic character, duplicates kept.
    // The text is compared byte for byte, so the order shown, which differs from the build order,
    // is checked too. There is no outcome line and the error file stays stale.
    QTest::newRow("word-only export") << QVariantMap{{"w.uwl", words}} << QStringList{"-export-only-word", "w.uwl", "o.txt"}
                                      << 0 << "" << QString(stale)
                                      << QVariantMap{{"o.txt", Utf8("中国\n中国\n银行hang\n长chang城\n")}};
    // No library to read: 255, no text, and no line on standard output.
    QTest::newRow("word-only export, missing library")
        << QVariantMap{} << QStringList{"-export-only-word", "w.uwl", "o.txt"} << 255 << "" << QString(stale)
        << QVariantMap{{"o.txt", kAbsent}};
    // The output would have to go below a regular file, so writing fails with 255 and the library
    // stays as it was.
    QTest::newRow("word-only export, unwritable text")
        << QVariantMap{{"w.uwl", words}} << QStringList{"-export-only-word", "w.uwl", "w.uwl/o.txt"} << 255 << ""
        << QString(stale) << QVariantMap{{"w.uwl", words}};

    // ---- -to-import-format
    QTest::newRow("import form")
        << QVariantMap{{"p.txt", Utf8("\xEF\xBB\xBF中国1000\n银行 100000\r\n中国999\n儯儯5000\n\n西安\n")}}
        << QStringList{"-to-import-format", "p.txt", "o.txt"} << 1 << "" << QString(stale)
        << QVariantMap{{"o.txt", Utf8("中国 zhong'guo 1000\n银行 yin'xing,hang,heng 100000\n")}};
    // -to-import-format ends with 1 whether or not it wrote a text. In the row above, only lines
    // ending in a number became word, pinyin and frequency lines, and a polyphonic character got
    // all of its readings joined by commas.
    QTest::newRow("import form, missing source")
        << QVariantMap{} << QStringList{"-to-import-format", "p.txt", "o.txt"} << 1 << "" << QString(stale)
        << QVariantMap{{"o.txt", kAbsent}};

    // ---- -remove-dumplicate
    QTest::newRow("duplicate removal")
        << QVariantMap{{"d.uwl", PyBuild("a", "b", 1, {W("中国", "zhong'guo", 1), W("中国", "zhong'guo", 2)})}}
        << QStringList{"-remove-dumplicate", "d.uwl"} << 1 << "" << QString(stale)
        << QVariantMap{{"d.uwl", PyBuild("a", "b", 1, {W("中国", "zhong'guo", 1)})}};
    // Without a library argument the command ends with 1 and makes nothing. The row above shows
    // that duplicates collapse to the first one, frequency 1.
    QTest::newRow("duplicate removal, no library") << QVariantMap{} << QStringList{"-remove-dumplicate"} << 1 << ""
                                                   << QString(stale) << QVariantMap{};

    // ---- -combine-uwl-text
    const QByteArray text = "名称=导入\n作者=某人\n编辑=0\n\n中国 zhong'guo 100\n长城 chang'cheng 9\nab a'b 1\n";
    QTest::newRow("combine")
        << QVariantMap{{"t.txt", text}, {"user.uwl", lib2}} << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"}
        << 255 << "部分导入, 失败行数:1, 请阅读$Wwordlib_file_error_info.txt文件\n" << "aba'b1\n#第7行拼音前没有汉字\n"
        << QVariantMap{{"user.uwl", PyBuild("导入", "某人", 0,
                                            {W("中国", "zhong'guo", 100), W("长城", "chang'cheng", 9),
                                             W("西安", "xi'an", 5)})},
                       {"cache/quillon/tmp_user.uwl",
                        PyBuild("导入", "某人", 0, {W("中国", "zhong'guo", 100), W("长城", "chang'cheng", 9)})}};
    // Without a header, the library keeps 中国 at 77, where the header row above gave 100; the count
    // is 2.
    QTest::newRow("combine, text without header")
        << QVariantMap{{"t.txt", Utf8("中国 zhong'guo 100\n")}, {"user.uwl", lib2}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 0 << created.arg(2)
        << QString(stale) << QVariantMap{{"user.uwl", QStringList{"中国 zhong'guo 77", "西安 xi'an 5"}}};
    QTest::newRow("combine, missing library")
        << QVariantMap{{"t.txt", text}} << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 255
        << "部分导入, 失败行数:1, 请阅读$Wwordlib_file_error_info.txt文件\n" << "aba'b1\n#第7行拼音前没有汉字\n"
        << QVariantMap{{"user.uwl", PyBuild("导入", "某人", 0, {W("中国", "zhong'guo", 100), W("长城", "chang'cheng", 9)})}};
    // ---- -append-txt-to-uwl (the converters have their own tests)
    QTest::newRow("append text")
        << QVariantMap{{"at.txt", Utf8("中国 zhong'guo 100\n你好 ni'hao 5\n女儿 nv'er 3\n")}, {"user.uwl", lib2}}
        << QStringList{"-append-txt-to-uwl", "at.txt", "user.uwl"} << 0
        << created.arg(4) << "#导入成功[3]条!\n#导入失败[0]条!\n"
        << QVariantMap{{"user.uwl", QStringList{"中国 zhong'guo 77", "西安 xi'an 5", "你好 ni'hao 5", "女儿 nv'er 3"}}};
    // An empty source is taken as a format or encoding failure, and the library keeps its bytes.
    // In the row above, this command writes its import counts into the error file even on success.
    QTest::newRow("append text, empty source")
        << QVariantMap{{"at.txt", QByteArray()}, {"user.uwl", lib2}}
        << QStringList{"-append-txt-to-uwl", "at.txt", "user.uwl"} << 255 << "创建失败, 请检查文件格式及编码！, 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "#请检查文件格式及编码！\n" << QVariantMap{{"user.uwl", lib2}};

    // ---- how a text brought as a file is read: each line by its own shape
    const QString partial = "部分导入, 失败行数:%1, 请阅读$Wwordlib_file_error_info.txt文件\n";
    // Word-and-pinyin lines with no frequency get 10000, and a library that is missing is made
    // with UserLibrary's name.
    QTest::newRow("combine, word and pinyin without frequency")
        << QVariantMap{{"t.txt", Utf8("北京 bei'jing\n上海 shang'hai\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 0 << created.arg(2) << QString(stale)
        << QVariantMap{{"user.uwl", UserLibrary({W("北京", "bei'jing", 10000), W("上海", "shang'hai", 10000)})}};
    // Each line is read by its own shape: beijing is split into bei'jing, and the plain word after
    // it gets its reading. The count 4 includes lib2's two words.
    QTest::newRow("combine, pinyin without apostrophes, then plain words")
        << QVariantMap{{"t.txt", Utf8("北京 beijing\n你好\n")}, {"user.uwl", lib2}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 0 << created.arg(4) << QString(stale)
        << QVariantMap{{"user.uwl", QStringList{"中国 zhong'guo 77", "西安 xi'an 5", "北京 bei'jing 10000",
                                                "你好 ni'hao 10000"}}};
    // 世界 3000 is read as a word with a frequency, and shanghai is split into shang'hai.
    QTest::newRow("combine, plain words, then word and pinyin")
        << QVariantMap{{"t.txt", Utf8("你好\n世界 3000\n北京 bei'jing 5\n上海 shanghai\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 0 << created.arg(4) << QString(stale)
        << QVariantMap{{"user.uwl", QStringList{"你好 ni'hao 10000", "世界 shi'jie 3000", "北京 bei'jing 5",
                                                "上海 shang'hai 10000"}}};
    // CR LF line ends are accepted; the CR is not kept in the word or frequency.
    QTest::newRow("combine, word and pinyin, then plain words")
        << QVariantMap{{"t.txt", Utf8("北京 bei'jing 5\r\n你好\r\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 0 << created.arg(2) << QString(stale)
        << QVariantMap{{"user.uwl", QStringList{"北京 bei'jing 5", "你好 ni'hao 10000"}}};
    // A lower-case ASCII first line is not taken as a header: it is refused as a line with no
    // Chinese, and the words after it still go in.
    QTest::newRow("combine, lower-case first line")
        << QVariantMap{{"t.txt", Utf8("my words\n你好\n中国\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 255 << partial.arg(1)
        << "mywords\n#第1行拼音前没有汉字\n"
        << QVariantMap{{"user.uwl", QStringList{"你好 ni'hao 10000", "中国 zhong'guo 10000"}}};
    // A number at the end of a line is read as a frequency; a refused line is
    // still listed whole, only its white space removed.
    QTest::newRow("combine, refused lines ending in digits")
        << QVariantMap{{"t.txt", Utf8("你好\nbadline0\nbadline1\nbad line 22\n长城 1000\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 255 << partial.arg(4)
        << "badline0\n#第2行拼音前没有汉字\nbadline1\n#第3行拼音前没有汉字\nbadline22\n#第4行拼音前没有汉字\n"
           "长城1000\n#第5行[ 长 ]是多音字，请在[ zhang,chang ]里选择一个读音标注！\n"
        << QVariantMap{{"user.uwl", QStringList{"你好 ni'hao 10000"}}};
    // ok ok is refused with its space removed. 西安 is already in lib2, so the library's words stay
    // as they were.
    QTest::newRow("combine, ASCII words only on the first line")
        << QVariantMap{{"t.txt", Utf8("ok ok\n西安\n")}, {"user.uwl", lib2}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 255 << partial.arg(1)
        << "okok\n#第1行拼音前没有汉字\n" << QVariantMap{{"user.uwl", QStringList{"中国 zhong'guo 77", "西安 xi'an 5"}}};
    // A 19-character word with its full pinyin and frequency 30 is kept as its first 8 characters
    // and the same 8 syllables, still at 30.
    QTest::newRow("combine, a word over the first line's old window")
        << QVariantMap{{"t.txt", Utf8("中华人民共和国中央人民政府国务院办公厅 "
                                      "zhong'hua'ren'min'gong'he'guo'zhong'yang'ren'min'zheng'fu'guo'wu'yuan'ban'gong'ting"
                                      " 30\n北京 bei'jing 20\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 0 << created.arg(2) << QString(stale)
        << QVariantMap{{"user.uwl", QStringList{"中华人民共和国中 zhong'hua'ren'min'gong'he'guo'zhong 30",
                                                "北京 bei'jing 20"}}};
    // xian cannot be split into one syllable for each of 西安's two characters, so the line is
    // refused. 北京 still goes in.
    QTest::newRow("combine, pinyin that is not one syllable a character")
        << QVariantMap{{"t.txt", Utf8("西安 xian\n北京 bei'jing\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 255 << partial.arg(1)
        << "西安xian\n#第1行[ xian ]不能读成每个汉字一个音节,不能作为词存入词库!\n"
        << QVariantMap{{"user.uwl", QStringList{"北京 bei'jing 10000"}}};
    // Lines made of a pinyin with a leading apostrophe followed by the word are taken as entries
    // at 100000. The error file gets the import counts.
    QTest::newRow("combine, Sogou export")
        << QVariantMap{{"t.txt", Utf8("'zhong'guo 中国\n'ni'hao 你好\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 0 << created.arg(2)
        << "#导入成功[2]条!\n#导入失败[0]条!\n"
        << QVariantMap{{"user.uwl", QStringList{"中国 zhong'guo 100000", "你好 ni'hao 100000"}}};
    // A title line before such entries is skipped and counted as one failure, so the status is
    // 255, while the entries still go in.
    QTest::newRow("combine, Sogou export after a title line")
        << QVariantMap{{"t.txt", Utf8("Sogou export\n'zhong'guo 中国\n'ni'hao 你好\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 255 << partial.arg(1)
        << "Sogou export\n#第1行不是词条,已跳过\n"
        << QVariantMap{{"user.uwl", QStringList{"中国 zhong'guo 100000", "你好 ni'hao 100000"}}};
    // Lines of word, number and space-separated syllables give entries at 100000, not at their own
    // number. 中国 keeps lib2's 77, so the count is 3.
    QTest::newRow("combine, Google export")
        << QVariantMap{{"t.txt", Utf8("中国 5 zhong guo\n你好 7 ni hao\n")}, {"user.uwl", lib2}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 0 << created.arg(3)
        << "#导入成功[2]条!\n#导入失败[0]条!\n"
        << QVariantMap{{"user.uwl", QStringList{"中国 zhong'guo 77", "西安 xi'an 5", "你好 ni'hao 100000"}}};
    // Plain words and word-with-frequency lines mixed: 你好 gets 10000 and 中国 keeps its 3000.
    QTest::newRow("combine, plain list")
        << QVariantMap{{"t.txt", Utf8("\xEF\xBB\xBF你好\n中国 3000\n")}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl"} << 0 << created.arg(2) << QString(stale)
        << QVariantMap{{"user.uwl", QStringList{"你好 ni'hao 10000", "中国 zhong'guo 3000"}}};
    // A missing source stops combining before anything is written: the library keeps its bytes and
    // no backup appears.
    QTest::newRow("combine, missing source")
        << QVariantMap{{"user.uwl", lib2}} << QStringList{"-combine-uwl-text", "none.txt", "user.uwl"} << 255
        << "创建失败, 文件不存在或无法读取[none.txt], 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "#文件不存在或无法读取[none.txt]\n" << QVariantMap{{"user.uwl", lib2}, {"user.uwl.bak", kAbsent}};
    // A directory given as the source gets the same message as a missing file, and no library is
    // created.
    QTest::newRow("combine, source is a directory")
        << QVariantMap{{"d/x", Utf8("x")}} << QStringList{"-combine-uwl-text", "d", "user.uwl"} << 255
        << "创建失败, 文件不存在或无法读取[d], 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "#文件不存在或无法读取[d]\n" << QVariantMap{{"user.uwl", kAbsent}};
    // -append with a missing source also leaves the library and its absence of a backup as they
    // were.
    QTest::newRow("append, missing source")
        << QVariantMap{{"user.uwl", lib2}} << QStringList{"-append", "none.txt", "user.uwl"} << 255
        << "创建失败, 文件不存在或无法读取[none.txt], 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "#文件不存在或无法读取[none.txt]\n" << QVariantMap{{"user.uwl", lib2}, {"user.uwl.bak", kAbsent}};
    const QString longest = QString(237, 'a') + ".uwl";  // 241 bytes: the longest name that fits
    // One character longer than the longest name above, 242 bytes in all.
    const QString tooLong = QString(238, 'a') + ".uwl";
    QTest::newRow("append, longest library name")
        << QVariantMap{{"add.txt", Utf8("你好\n")}} << QStringList{"-append", "add.txt", longest} << 0 << created.arg(1)
        << QString(stale) << QVariantMap{{longest, QStringList{"你好 ni'hao 10000"}}};
    // A name that is too long is refused before any file is made, and the outcome quotes the name.
    QTest::newRow("append, library name too long")
        << QVariantMap{{"add.txt", Utf8("你好\n")}} << QStringList{"-append", "add.txt", tooLong} << 255
        << "创建失败, 词库文件名太长[" + tooLong + "], 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "#词库文件名太长[" + tooLong + "]\n" << QVariantMap{{tooLong, kAbsent}};
    // -combine-uwl-text applies the same length limit to the library name.
    QTest::newRow("combine, library name too long")
        << QVariantMap{{"t.txt", text}} << QStringList{"-combine-uwl-text", "t.txt", tooLong} << 255
        << "创建失败, 词库文件名太长[" + tooLong + "], 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "#词库文件名太长[" + tooLong + "]\n" << QVariantMap{{tooLong, kAbsent}};
    // As for -append, a library path below a regular file is refused with that folder's absolute
    // path.
    QTest::newRow("combine, library beside a regular file")
        << QVariantMap{{"t.txt", text}, {"file", Utf8("x")}} << QStringList{"-combine-uwl-text", "t.txt", "file/user.uwl"}
        << 255 << "创建失败, 词库所在目录不可写[$Dfile], 请阅读$Wwordlib_file_error_info.txt文件\n"
        << "#词库所在目录不可写[$Dfile]\n" << QVariantMap{{"file", Utf8("x")}};

    // An extra argument ends the command with 255, with no outcome line, no error file change and
    // no library change.
    QTest::newRow("combine, too many arguments")
        << QVariantMap{{"t.txt", text}, {"user.uwl", lib2}}
        << QStringList{"-combine-uwl-text", "t.txt", "user.uwl", "x"} << 255 << "" << QString(stale)
        << QVariantMap{{"user.uwl", lib2}};
}

void TestWlTextCli::commands()
{
    QFETCH(QVariantMap, files);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, errorFile);
    QFETCH(QVariantMap, expected);
    // Lays out the row's files below m_dir before the run, parent folders included.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY(WriteAll(m_dir + it.key(), it.value().toByteArray()));

    const ProgramRun r = run(args);
    // The tool must end on its own, not by a crash or the 60-second limit; on failure, the process
    // error and standard error are shown.
    QVERIFY2(r.finishedNormally(), qPrintable(r.errorString + r.err));
    // The exit status is checked with a message that shows what the tool printed, so a wrong
    // status can be read off at once.
    QVERIFY2(r.exitCode == status, qPrintable(QString("exit %1, printed: %2").arg(r.exitCode).arg(QString::fromUtf8(r.out))));
    QCOMPARE(QString::fromUtf8(r.out), expand(out));
    // One outcome line, and it agrees with the status.
    if (!out.isEmpty()) {
        // A printed outcome is one line, and it starts with 创建成功 exactly when the status is 0. For
        // example, 部分导入 goes with 255.
        QCOMPARE(r.out.count('\n'), 1);
        QCOMPARE(r.out.startsWith(QString("创建成功").toUtf8()), status == 0);
    }
    // An exact comparison: kStale means the tool never wrote the error file, and "" means it
    // emptied the file.
    QCOMPARE(QString::fromUtf8(ReadAll(workDir() + "wordlib_file_error_info.txt")), expand(errorFile));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Keys are relative to m_dir, like those of the files column.
        const QString path = m_dir + it.key();
        // The marker is the only QString value in expected maps; byte contents are QByteArray, so
        // they never match it.
        if (it.value().type() == QVariant::String && it.value().toString() == kAbsent)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        else if (it.value().type() == QVariant::StringList) {
            // The words, whatever pages the placement put them on.
            QStringList words = PyWords(path);
            // Both lists are sorted, so the check covers which words, readings and frequencies
            // appear, duplicates included, but not their order.
            QStringList expectedWords = it.value().toStringList();
            words.sort();
            expectedWords.sort();
            QCOMPARE(words, expectedWords);
        }
        else {
            // An empty expected byte value is refused, so each byte comparison checks real
            // contents rather than an empty read.
            QVERIFY2(!it.value().toByteArray().isEmpty(), qPrintable(it.key()));
            QCOMPARE(ReadAll(path), it.value().toByteArray());
        }
    }
    // The rebuilds leave no private run directories behind.
    QCOMPARE(QDir(workDir()).entryList({"rebuild-*"}, QDir::Dirs), QStringList());
}

// A library whose name holds a line feed cannot be rebuilt from its own
// export: the user's library and its backup stay as they were.
void TestWlTextCli::appendKeepsLibraryWhenRebuildFails()
{
    // The line feed in the library's own name is what makes the rebuild from its export fail.
    const QByteArray library = PyBuild("a\nb", "c", 1, {W("中国", "zhong'guo", 5)});
    // A backup whose contents differ from the library, so the check can tell it was neither
    // replaced nor rewritten.
    const QByteArray backup = PyBuild("old", "c", 1, {W("西安", "xi'an", 5)});
    QVERIFY(WriteAll(m_dir + "user.uwl", library));
    QVERIFY(WriteAll(m_dir + "user.uwl.bak", backup));
    QVERIFY(WriteAll(m_dir + "add.txt", "你好\n"));
    const ProgramRun r = run({"-append", "add.txt", "user.uwl"});
    // The run fails with the generic import error before the library or its backup is touched.
    QCOMPARE(r.exitCode, 255);
    QCOMPARE(QString::fromUtf8(r.out),
             QString("创建失败, 导库失败！, 请阅读%1wordlib_file_error_info.txt文件\n").arg(workDir()));
    QCOMPARE(ReadAll(m_dir + "user.uwl"), library);
    QCOMPARE(ReadAll(m_dir + "user.uwl.bak"), backup);
    QCOMPARE(ReadAll(workDir() + "wordlib_file_error_info.txt"), QString("#导库失败！\n").toUtf8());
}

void TestWlTextCli::appendReplacesOnlyTheNewestBackup()
{
    QVERIFY(WriteAll(m_dir + "add.txt", "你好\n"));
    // The first append makes the library, and there is nothing to back up yet.
    QCOMPARE(run({"-append", "add.txt", "user.uwl"}).exitCode, 0);
    const QByteArray first = ReadAll(m_dir + "user.uwl");
    QVERIFY(!QFile::exists(m_dir + "user.uwl.bak"));
    QVERIFY(WriteAll(m_dir + "add.txt", "西安\n"));
    QCOMPARE(run({"-append", "add.txt", "user.uwl"}).exitCode, 0);
    // The second append backs up exactly what the first one wrote, so there is a single backup
    // level holding the newest earlier library.
    QCOMPARE(ReadAll(m_dir + "user.uwl.bak"), first);
    // Compared unsorted: the newly added 西安 follows the existing 你好.
    QCOMPARE(PyWords(m_dir + "user.uwl"), (QStringList{"你好 ni'hao 10000", "西安 xi'an 10000"}));
    // The library is rebuilt in memory: no work file holds its words, and
    // none is left behind empty.
    QVERIFY(!QFileInfo::exists(workDir() + "wordlib_middle_file.txt"));
}

void TestWlTextCli::combineLeavesWorkLibrary()
{
    // A second run overwrites the work library of the first.
    QVERIFY(WriteAll(m_dir + "user.uwl", PyBuild("a", "b", 1, {W("西安", "xi'an", 5)})));
    QVERIFY(WriteAll(m_dir + "t.txt", "名称=甲\n作者=乙\n编辑=1\n中国 zhong'guo 1\n"));
    // The first run adds 中国; its text's header sets the name, author and third field.
    QCOMPARE(run({"-combine-uwl-text", "t.txt", "user.uwl"}).exitCode, 0);
    QVERIFY(WriteAll(m_dir + "t.txt", "名称=甲\n作者=乙\n编辑=1\n你好 ni'hao 1\n"));
    QCOMPARE(run({"-combine-uwl-text", "t.txt", "user.uwl"}).exitCode, 0);
    // The second run's work library holds only that run's text, so the first run's tmp_user.uwl
    // was overwritten, not added to.
    QCOMPARE(PyWords(workDir() + "tmp_user.uwl"), QStringList{"你好 ni'hao 1"});
    // Compared unsorted: the latest text's word comes first, then the first run's 中国, then the
    // original 西安.
    QCOMPARE(PyWords(m_dir + "user.uwl"), (QStringList{"你好 ni'hao 1", "中国 zhong'guo 1", "西安 xi'an 5"}));
}

// Another user made the shared work folder first: the tool works in this
// user's own fallback, where the error file it names can be read, and logs
// there too.
void TestWlTextCli::refusedLinesBesideAnotherUsersWorkFolder()
{
    // Handing a folder to another user needs privileges, so the test is skipped without them.
    if (!TakenWorkFolder::possible())
        QSKIP("needs root to give the work folder to another user");
    TakenWorkFolder taken;
    // The setup of the taken folders must have worked, or the run would test something else.
    QVERIFY2(taken.error().isEmpty(), qPrintable(taken.error()));
    // A run that died there before leaves its run folder, which the tool
    // sweeps and logs.
    const QString dead = TakenWorkFolder::fallback() + "wltool-dead01";
    // A leftover run folder in the fallback, standing for a run that died there.
    QVERIFY(QDir().mkpath(dead));
    // Gives the fallback owner-only permissions before the run.
    QVERIFY(QFile::setPermissions(TakenWorkFolder::fallback(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The second line is a single character, so one line is refused and the error file has
    // something to show.
    QVERIFY(WriteAll(m_dir + "add.txt", "你好\n好\n"));
    // The system environment is passed unchanged, so the tool looks at the shared work folder,
    // finds it taken and uses the fallback.
    const ProgramRun r = runProgram(TestEnv::program("quillon-wl-tool"), {"-append", "add.txt", "user.uwl"},
                                    QProcessEnvironment::systemEnvironment(), 60000, {}, m_dir);
    QCOMPARE(r.exitCode, 255);
    const QString errorFile = TakenWorkFolder::fallback() + "wordlib_file_error_info.txt";
    // The outcome names the fallback's error file, the one this user can read.
    QCOMPARE(QString::fromUtf8(r.out), QString("部分导入, 失败行数:1, 请阅读%1文件\n").arg(errorFile));
    QCOMPARE(QString::fromUtf8(ReadAll(errorFile)), QString("好\n#第2行是单个汉字,不能作为词存入词库!\n"));
    QCOMPARE(PyWords(m_dir + "user.uwl"), QStringList{"你好 ni'hao 10000"});
    // The dead run folder is swept away by this run and its name is logged in the fallback's log.
    QVERIFY(!QFileInfo::exists(dead));
    QVERIFY(ReadAll(TakenWorkFolder::fallback() + "wl-tools-log.txt").contains("wltool-dead01"));
    // Nothing was written into the other user's shared folder.
    QCOMPARE(TakenWorkFolder::sharedEntries(), QStringList());
}

void TestWlTextCli::noWorkFolder_data()
{
    QTest::addColumn<int>("fallback");     // TakenWorkFolder::Fallback
    QTest::addColumn<QString>("why");      // what the outcome line says of it
    QTest::addColumn<QString>("logged");   // what standard error says of it
    QTest::addColumn<QStringList>("args");
    using F = TakenWorkFolder::Fallback;
    // Each row pairs a way the fallback is unusable with the Chinese reason on the outcome line
    // and the English one on standard error, over four commands that need a work folder.
    QTest::newRow("append, fallback of another user")
        << int(F::OtherUsers) << "属于其他用户" << "belongs to another user"
        << QStringList{"-append", "add.txt", "user.uwl"};
    QTest::newRow("combine, fallback a link")
        << int(F::Link) << "是一个符号链接" << "is a symbolic link"
        << QStringList{"-combine-uwl-text", "add.txt", "user.uwl"};
    QTest::newRow("create, fallback a file")
        << int(F::File) << "不是文件夹" << "is not a directory"
        << QStringList{"-create", "add.txt", "new.uwl", "名称", "作者"};
    QTest::newRow("text append, fallback of another user")
        << int(F::OtherUsers) << "属于其他用户" << "belongs to another user"
        << QStringList{"-append-txt-to-uwl", "add.txt", "user.uwl"};
}

// The shared work folder and this user's own fallback are both taken: the
// command says that no work folder can be used, which one and why, on its
// outcome line and on standard error, names no error file (there is
// none), changes no library and leaves both folders as they were.
void TestWlTextCli::noWorkFolder()
{
    QFETCH(int, fallback);
    QFETCH(QString, why);
    QFETCH(QString, logged);
    QFETCH(QStringList, args);
    if (!TakenWorkFolder::possible())
        QSKIP("needs root to give the work folders to another user");
    // Both folders are taken; the row's int is cast back to the Fallback kind that says how the
    // fallback is spoiled.
    TakenWorkFolder taken{TakenWorkFolder::Fallback(fallback)};
    QVERIFY2(taken.error().isEmpty(), qPrintable(taken.error()));
    // A library and a list with a refused line, so any run that got as far as importing would
    // change a file or need an error file.
    const QByteArray library = UserLibrary({W("西安", "xi'an", 10000)});
    QVERIFY(WriteAll(m_dir + "user.uwl", library));
    QVERIFY(WriteAll(m_dir + "add.txt", "你好\n好\n"));
    // cleanPath drops the trailing slash of fallback(), so the snapshot describes the named entry
    // itself, for example a link rather than what it points to.
    const QFileInfo before(QDir::cleanPath(TakenWorkFolder::fallback()));

    const ProgramRun r = runProgram(TestEnv::program("quillon-wl-tool"), args,
                                    QProcessEnvironment::systemEnvironment(), 60000, {}, m_dir);
    QCOMPARE(r.exitCode, 255);
    // The outcome names the fallback with its reason and suggests setting XDG_CACHE_HOME to one's
    // own folder.
    QCOMPARE(QString::fromUtf8(r.out),
             QString("创建失败, 没有可用的工作文件夹: [%1]%2, 可将环境变量XDG_CACHE_HOME设为自己的文件夹后再试\n")
                 .arg(TakenWorkFolder::fallback(), why));
    const QString err = QString::fromUtf8(r.err);
    // Standard error must name the cleaned fallback path and give the English reason.
    QVERIFY2(err.contains(QDir::cleanPath(TakenWorkFolder::fallback())) && err.contains(logged), qPrintable(err));
    // The library keeps its bytes, and no new library or backup appears.
    QCOMPARE(ReadAll(m_dir + "user.uwl"), library);
    QVERIFY(!QFileInfo::exists(m_dir + "new.uwl"));
    QVERIFY(!QFileInfo::exists(m_dir + "user.uwl.bak"));
    QCOMPARE(TakenWorkFolder::sharedEntries(), QStringList());
    const QFileInfo after(QDir::cleanPath(TakenWorkFolder::fallback()));
    // The fallback keeps its kind, size and owner.
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.ownerId(), before.ownerId());
    // If the fallback is a folder, or a link to one, it must still be empty, hidden entries
    // included.
    const QString inside = after.isSymLink() ? after.symLinkTarget() : after.absoluteFilePath();
    if (QFileInfo(inside).isDir())
        QCOMPARE(QDir(inside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The daemon judges a downloaded library by its export, which needs no
// work folder.
void TestWlTextCli::exportWithoutWorkFolder()
{
    if (!TakenWorkFolder::possible())
        QSKIP("needs root to give the work folders to another user");
    // Only the fallback of another user is set up; the export runs with the real environment.
    TakenWorkFolder taken(TakenWorkFolder::Fallback::OtherUsers);
    QVERIFY2(taken.error().isEmpty(), qPrintable(taken.error()));
    QVERIFY(WriteAll(m_dir + "user.uwl", UserLibrary({W("西安", "xi'an", 10000)})));
    const ProgramRun r = runProgram(TestEnv::program("quillon-wl-tool"), {"-export", "user.uwl", "user.txt"},
                                    QProcessEnvironment::systemEnvironment(), 60000, {}, m_dir);
    // The export succeeds with both folders taken, and its text holds the library's word.
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(ReadAll(m_dir + "user.txt").contains("西安 xi'an 10000"), r.out.constData());
    // The export put nothing into the shared work folder.
    QCOMPARE(TakenWorkFolder::sharedEntries(), QStringList());
}

void TestWlTextCli::inputNotAFile_data()
{
    QTest::addColumn<QString>("name");       // below the run's directory: what is no regular file
    QTest::addColumn<QString>("kind");       // see notafile.h
    QTest::addColumn<QStringList>("args");   // $D, $W as in commands()
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");        // standard output
    QTest::addColumn<QString>("errorFile");  // the error file afterwards

    // The message for a list or library that is not a regular file, with %1 the name as given.
    const QString refused = "创建失败, 文件已被其他东西占用, 不是普通文件[%1], 请阅读$Wwordlib_file_error_info.txt文件\n";
    const QString listed = "#文件已被其他东西占用, 不是普通文件[%1]\n";
    // The stale text as a QString, for rows where the command must not write the error file.
    const QString stale = QString::fromUtf8(kStale);
    // The list to import.
    QTest::newRow("append, the list a FIFO") << "add.txt" << "FIFO" << QStringList{"-append", "add.txt", "user.uwl"}
                                           << 255 << refused.arg("add.txt") << listed.arg("add.txt");
    QTest::newRow("create, the list a link to a FIFO")
        << "add.txt" << "link to a FIFO" << QStringList{"-create", "add.txt", "new.uwl", "a", "b"} << 255
        << refused.arg("add.txt") << listed.arg("add.txt");
    QTest::newRow("import, the list a device") << "add.txt" << "device" << QStringList{"-import", "add.txt", "new.uwl"}
                                             << 255 << refused.arg("add.txt") << listed.arg("add.txt");
    QTest::newRow("combine, the list a FIFO") << "add.txt" << "FIFO"
                                            << QStringList{"-combine-uwl-text", "add.txt", "user.uwl"} << 255
                                            << refused.arg("add.txt") << listed.arg("add.txt");
    QTest::newRow("text append, the list a socket")
        << "add.txt" << "socket" << QStringList{"-append-txt-to-uwl", "add.txt", "user.uwl"} << 255
        << refused.arg("add.txt") << listed.arg("add.txt");
    // -to-import-format ends with 1 and leaves the error file stale, as it does for a missing
    // source.
    QTest::newRow("import form, the list a FIFO") << "add.txt" << "FIFO"
                                                << QStringList{"-to-import-format", "add.txt", "o.txt"} << 1 << ""
                                                << stale;
    // The library.
    QTest::newRow("append, the library a FIFO") << "user.uwl" << "FIFO" << QStringList{"-append", "add.txt", "user.uwl"}
                                              << 255 << refused.arg("user.uwl") << listed.arg("user.uwl");
    QTest::newRow("combine, the library a link to a FIFO")
        << "user.uwl" << "link to a FIFO" << QStringList{"-combine-uwl-text", "add.txt", "user.uwl"} << 255
        << refused.arg("user.uwl") << listed.arg("user.uwl");
    // Both export commands end with 0 yet print a failure line that points to err.log, and they do
    // not touch the error file.
    QTest::newRow("export, the library a FIFO") << "user.uwl" << "FIFO" << QStringList{"-export", "user.uwl", "o.txt"}
                                              << 0 << "导出失败, 请阅读err.log文件\n" << stale;
    QTest::newRow("export, the library a device") << "user.uwl" << "device"
                                                << QStringList{"-export-without-header", "user.uwl", "o.txt"} << 0
                                                << "导出失败, 请阅读err.log文件\n" << stale;
    // The word-only export and the duplicate removal fail quietly, with 255 and 1, and no outcome
    // line.
    QTest::newRow("word-only export, the library a FIFO")
        << "user.uwl" << "FIFO" << QStringList{"-export-only-word", "user.uwl", "o.txt"} << 255 << "" << stale;
    QTest::newRow("duplicate removal, the library a FIFO")
        << "user.uwl" << "FIFO" << QStringList{"-remove-dumplicate", "user.uwl"} << 1 << "" << stale;
}

// Something that is no regular file stands where a command reads its list or
// its library: the command never waits on it (a FIFO nobody writes into, a
// device that never ends), says why where it reports an input it cannot
// read, ends with the status it has for one, and leaves everything as it
// was.
void TestWlTextCli::inputNotAFile()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, errorFile);
    const QByteArray list = "你好\n";
    // When the special entry is the library, a real list is written, so only the library can be
    // the cause of the refusal.
    if (name != "add.txt")
        QVERIFY(WriteAll(m_dir + "add.txt", list));
    // Puts the row's kind of entry, such as a FIFO or a device, at that name.
    QVERIFY(notafile::Make(m_dir + name, kind));

    const ProgramRun r = run(args);
    // A command that blocked on a FIFO or read from a device without end would run past 60 seconds
    // and fail here.
    QVERIFY2(r.finishedNormally(), qPrintable(r.errorString + r.err));
    QVERIFY2(r.exitCode == status, qPrintable(QString("exit %1, printed: %2").arg(r.exitCode).arg(QString::fromUtf8(r.out))));
    QCOMPARE(QString::fromUtf8(r.out), expand(out));
    QCOMPARE(QString::fromUtf8(ReadAll(workDir() + "wordlib_file_error_info.txt")), expand(errorFile));
    // The entry is still the same kind afterwards: the tool neither replaced nor removed it.
    QCOMPARE(notafile::What(m_dir + name), kind);
    if (name != "add.txt")
        QCOMPARE(ReadAll(m_dir + "add.txt"), list);
    // No output, library or backup may appear, except the special entry itself when it stands at
    // one of these names.
    for (const char* made : {"user.uwl", "new.uwl", "o.txt", "user.uwl.bak"}) {
        if (name != QLatin1String(made))
            QVERIFY2(!QFileInfo::exists(m_dir + made), made);
    }
}

// The tests need no QApplication, since they only start processes and read files.
QTEST_APPLESS_MAIN(TestWlTextCli)
#include "tst_wltextcli.moc"
