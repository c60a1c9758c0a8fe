// Every way of adding words, through the add-words page offscreen and the
// real word-library tool, then the same input given to the tool itself: the
// words in the library afterwards, what the user is told, what the box
// holds, the tool's status and its error file. A table of rows, each once
// with a fresh profile and once with a user library, split into functions
// that each take a part of the time a test function may take.
#include "config.h"
#include "modalanswerer.h"
#include "processrunner.h"
#include "testenv.h"
#include "uwlfixture.h"
#include "wordlibaddwidget.h"
#include "wordlibpagetest.h"
#include "wordlibtool.h"

#include <QDir>
#include <QPushButton>
#include <QTextCodec>
#include <QTextEdit>
#include <QtTest>

using namespace wordlibpagetest;

namespace {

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

void AddColumns()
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
}

// The table of imports: every row once with a fresh profile and once with a
// user library. `many` picks the rows of a long list, else all others.
void AddRows(bool library, bool many)
{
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
    for (const Row& row : rows) {
        if ((row.count >= 0) != many)
            continue;
        QTest::addRow("%s, %s", row.name, library ? "with user.uwl" : "fresh profile")
            << row.typed << row.content << library << row.added << row.count << row.notice << row.box << row.status
            << row.errorFile;
    }
}

} // namespace

class TestWordlibAddWords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_env.SetUp(); }
    void init() { m_env.Reset(); }
    void cleanup() { WordlibTool::SetProgramForTests(QString()); }

    void addWordsToAFreshProfile_data()
    {
        AddColumns();
        AddRows(false, false);
    }
    void addWordsToAFreshProfile() { AddWords(); }
    void addWordsToALibrary_data()
    {
        AddColumns();
        AddRows(true, false);
    }
    void addWordsToALibrary() { AddWords(); }
    void addManyWords_data()
    {
        AddColumns();
        AddRows(false, true);
        AddRows(true, true);
    }
    void addManyWords() { AddWords(); }

private:
    void AddWords();

    PageTestEnv m_env;
};

// Each row through the page and the real tool, then the same input given to
// the tool directly: the words in the library afterwards, what the user is
// told, what the box holds, the tool's status and its error file.
void TestWordlibAddWords::AddWords()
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

QTEST_MAIN(TestWordlibAddWords)
#include "tst_wordlibaddwords.moc"
