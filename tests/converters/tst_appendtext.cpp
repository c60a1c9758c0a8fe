// The text-append command of quillon-wl-tool: a text word list or another
// input method's export is added to a library, which is read back with the
// independent reader (tests/pyuwl/uwl.py).

#include "programrun.h"
#include "testenv.h"
#include "wltestutil.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace wltest;

namespace {

// This is the exact content of the error file whenever a source's form is not recognised, compared
// byte for byte.
const char* const kUnreadable = "#请检查文件格式及编码！\n";

// Builds the two-line report the tool writes after an append: the count of lines imported and of
// lines refused. Counts(2, 2), for example, means two words added and two lines rejected.
QByteArray Counts(int imported, int failed)
{
    return QStringLiteral("#导入成功[%1]条!\n#导入失败[%2]条!\n").arg(imported).arg(failed).toUtf8();
}

// This two-entry XML export selects the XML reader through its declaration line. Its tone-numbered
// syllables come back as apostrophe-joined pinyin without tones.
QByteArray Xml()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ns1:UserDictionary xmlns:ns1=\"http://www.example.com/ime/dctx\">\n"
           "<ns1:DictionaryEntry><ns1:InputString>zhong1 guo2</ns1:InputString>"
           "<ns1:OutputString>中国</ns1:OutputString><ns1:Exist>1</ns1:Exist></ns1:DictionaryEntry>\n"
           "<ns1:DictionaryEntry><ns1:InputString>bei3 jing1</ns1:InputString>"
           "<ns1:OutputString>北京</ns1:OutputString><ns1:Exist>1</ns1:Exist></ns1:DictionaryEntry>\n"
           "</ns1:UserDictionary>\n";
}

// The library's word order is not relied on, so both sides are sorted before comparing.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

}  // namespace

class TestAppendText : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addsEachForm_data();
    void addsEachForm();
    void refusesUnknownForms_data();
    void refusesUnknownForms();
    void missingLibraryStartsFresh();
    void damagedLibraryIsLeftAlone();
    void readsOwnLinesWhateverTheirEnds_data();
    void readsOwnLinesWhateverTheirEnds();
    void failedRebuildIsReported();
    void wordAlreadyStoredIsKeptOnce();
    void sourceInTempDirIsKept_data();
    void sourceInTempDirIsKept();

private:
    ProgramRun run(const QString& source, const QString& library);
    QString write(const QString& name, const QByteArray& bytes);
    QByteArray errorFile() const;
    QString library() const { return m_dir + QStringLiteral("user.uwl"); }

    // Replaced in init for every test function and data row, after any earlier one is deleted, so
    // each case starts in an empty directory.
    QTemporaryDir* m_tmp = nullptr;
    QString m_dir;
    // Kept so refused runs can be checked to leave the library byte-identical to how it started.
    QByteArray m_library;  // bytes of the starting library
};

void TestAppendText::init()
{
    TestEnv::requireIsolation();
    delete m_tmp;
    m_tmp = new QTemporaryDir(TestEnv::tmpDir() + QStringLiteral("/append-XXXXXX"));
    QVERIFY(m_tmp->isValid());
    m_dir = m_tmp->path() + QLatin1Char('/');
    // The starting library comes from the independent Python writer and holds the single word 你好
    // ni'hao 3000, which every expected word list includes.
    m_library = PyBuild(QStringLiteral("我的词库"), QStringLiteral("我"), 1,
                        QJsonArray{QJsonArray{QStringLiteral("你好"), QStringLiteral("ni'hao"), 3000}});
    QVERIFY(!m_library.isEmpty());
    QVERIFY(WriteAll(library(), m_library));
    // The error file lives in the shared cache directory, not in the temporary one. It is removed
    // here, or a check could read the report of an earlier test.
    QFile::remove(TestEnv::cacheHome() + QStringLiteral("/quillon/wordlib_file_error_info.txt"));
}

void TestAppendText::cleanup()
{
    delete m_tmp;
    m_tmp = nullptr;
}

ProgramRun TestAppendText::run(const QString& source, const QString& library)
{
    // Every run passes the command, the source and then the library, with the test process's own
    // environment.
    return runProgram(TestEnv::program(QStringLiteral("quillon-wl-tool")),
                      {QStringLiteral("-append-txt-to-uwl"), source, library}, QProcessEnvironment::systemEnvironment(),
                      60000, {}, m_dir);
}

QString TestAppendText::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir + name;
    // A fixture that cannot be written would make every later check test the wrong bytes, so the
    // whole run stops.
    if (!WriteAll(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray TestAppendText::errorFile() const
{
    return ReadAll(TestEnv::cacheHome() + QStringLiteral("/quillon/wordlib_file_error_info.txt"));
}

void TestAppendText::addsEachForm_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QByteArray>("report");

    // A converted export's words always come back with frequency 100000 and apostrophe-joined
    // pinyin, whatever frequency the export gave.
    const QStringList converted{QStringLiteral("中国 zhong'guo 100000"), QStringLiteral("北京 bei'jing 100000")};
    // A converted file starts with its header and an empty line: no lost words.
    const QByteArray convertedReport = Counts(2, 0);

    // 中国 with 100 is added, and 北京 without a frequency is stored with 0. The third and fourth
    // lines are refused, which gives Counts(2, 2); the trailing empty line counts as neither.
    QTest::newRow("own word lines, read directly")
        << QByteArray("中国 zhong'guo 100\n北京 bei'jing\n坏 huai 1\n中国  zhong'guo 5\n\n")
        << QStringList{QStringLiteral("中国 zhong'guo 100"), QStringLiteral("北京 bei'jing 0")} << Counts(2, 2);
    // These export forms are accepted only with a byte-order mark or as UTF-16LE. The same text
    // without a mark is refused in refusesUnknownForms.
    QTest::newRow("baidu, utf-8 with mark") << Bom() + "中国 zhong'guo' 100\r\n北京 bei'jing' 5\r\n" << converted
                                            << convertedReport;
    QTest::newRow("baidu, utf-16le")
        << Utf16Le(QStringLiteral("中国 zhong'guo' 100\r\n北京 bei'jing' 5\r\n")) << converted << convertedReport;
    QTest::newRow("google, no mark") << QByteArray("中国 100 zhong guo\n北京 5 bei jing\n") << converted
                                     << convertedReport;
    QTest::newRow("sogou, no mark") << QByteArray("'zhong'guo 中国\n'bei'jing 北京\n") << converted << convertedReport;
    QTest::newRow("qq, utf-8 with mark") << Bom() + "zhong'guo 中国 100\nbei'jing 北京 5\n" << converted
                                         << convertedReport;
    QTest::newRow("xml") << Xml() << converted << convertedReport;
    // Our own list with its header is re-encoded; its header is no word line.
    QTest::newRow("own list, utf-8 with mark")
        << Bom() + "名称=别的\n作者=他\n编辑=0\n\n中国 zhong'guo 7\n" << QStringList{QStringLiteral("中国 zhong'guo 7")}
        << Counts(1, 0);
    // In UTF-16LE the own list is accepted even without the blank line after its header.
    QTest::newRow("own list, utf-16le")
        << Utf16Le(QStringLiteral("名称=别的\r\n作者=他\r\n编辑=0\r\n中国 zhong'guo 7\r\n"))
        << QStringList{QStringLiteral("中国 zhong'guo 7")} << Counts(1, 0);
}

void TestAppendText::addsEachForm()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, added);
    QFETCH(QByteArray, report);

    const QString source = write(QStringLiteral("export.txt"), content);
    const ProgramRun result = run(source, library());
    // If the tool does not finish normally, its standard error becomes the failure message.
    QVERIFY2(result.finishedNormally(), result.err.constData());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(Sorted(PyWords(library())), Sorted(QStringList{QStringLiteral("你好 ni'hao 3000")} + added));
    QCOMPARE(errorFile(), report);
    // The source must be left exactly as written, even though the tool works on a converted or
    // re-encoded copy.
    QCOMPARE(ReadAll(source), content);

    // The library keeps its own header.
    const Py dump = RunPy({QStringLiteral("dump"), library()});
    // The independent reader's dump must still show the starting library's name, 我的词库, so
    // appending kept the original header.
    QVERIFY(dump.ok);
    QVERIFY2(QString::fromUtf8(dump.out).contains(QStringLiteral("我的词库")), dump.out.constData());
}

void TestAppendText::refusesUnknownForms_data()
{
    QTest::addColumn<QByteArray>("content");
    // Every row must end with exit code 255, the unreadable-form report and the library left
    // exactly as it was.
    QTest::newRow("baidu without mark") << QByteArray("中国 zhong'guo' 100\n");
    QTest::newRow("qq without mark") << QByteArray("zhong'guo 中国 100\n");
    QTest::newRow("own list without mark") << QByteArray("名称=别的\n作者=他\n编辑=1\n\n中国 zhong'guo 7\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("binary") << QByteArray("\x01\x02\x03\n", 4);
    // The first-line check does not recognise these binary bytes, so a cell library is refused
    // like any other unknown form.
    QTest::newRow("cell library") << QByteArray("\x40\x15\x00\x00\x44\x43\x53\x01", 8) + QByteArray(10000, '\0');
    // Cut after 200 bytes, the declaration still selects the XML reader, but the document no
    // longer parses.
    QTest::newRow("broken xml") << Xml().left(200);
}

void TestAppendText::refusesUnknownForms()
{
    QFETCH(QByteArray, content);
    const QString source = write(QStringLiteral("export.txt"), content);
    ProgramRun result = run(source, library());
    QVERIFY(result.finishedNormally());
    QCOMPARE(result.exitCode, 255);
    QCOMPARE(errorFile(), QByteArray(kUnreadable));
    QCOMPARE(ReadAll(library()), m_library);

    // A source that is not there says so.
    result = run(m_dir + QStringLiteral("missing.txt"), library());
    // A missing source also exits with 255, but with its own report naming the path it could not
    // read.
    QCOMPARE(result.exitCode, 255);
    QCOMPARE(QString::fromUtf8(errorFile()),
             QStringLiteral("#文件不存在或无法读取[%1]\n").arg(m_dir + QStringLiteral("missing.txt")));
    QCOMPARE(ReadAll(library()), m_library);
}

// A library that does not exist yet is made with the default header and the
// new words only, never with what an earlier run left in the work file.
void TestAppendText::missingLibraryStartsFresh()
{
    // First, one ordinary append to the regular library, so the tool has already run once before
    // the fresh library is made.
    const QString first = write(QStringLiteral("first.txt"), QByteArray("长城 chang'cheng 9\n"));
    QCOMPARE(run(first, library()).exitCode, 0);
    QVERIFY(PyWords(library()).contains(QStringLiteral("长城 chang'cheng 9")));

    const QString fresh = m_dir + QStringLiteral("fresh.uwl");
    const QString second = write(QStringLiteral("second.txt"), QByteArray("中国 zhong'guo 100\n"));
    const ProgramRun result = run(second, fresh);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(PyWords(fresh), QStringList{QStringLiteral("中国 zhong'guo 100")});
    const Py dump = RunPy({QStringLiteral("dump"), fresh});
    QVERIFY(dump.ok);
    // The fresh library carries the default name 用户词库 instead of the starting library's 我的词库.
    QVERIFY2(QString::fromUtf8(dump.out).contains(QStringLiteral("用户词库")), dump.out.constData());
    QCOMPARE(errorFile(), Counts(1, 0));
}

// A library that cannot be read is not replaced by the new words alone.
void TestAppendText::damagedLibraryIsLeftAlone()
{
    const QString first = write(QStringLiteral("first.txt"), QByteArray("长城 chang'cheng 9\n"));
    QCOMPARE(run(first, library()).exitCode, 0);

    // These are only the first 2000 bytes of the starting library, which the tool cannot parse. It
    // must refuse the append and keep these bytes unchanged.
    const QByteArray damaged = m_library.left(2000);
    QVERIFY(WriteAll(library(), damaged));
    const QString source = write(QStringLiteral("export.txt"), QByteArray("中国 zhong'guo 100\n"));
    const ProgramRun result = run(source, library());
    QCOMPARE(result.exitCode, 255);
    QCOMPARE(ReadAll(library()), damaged);
    // The report names the library path that failed to parse, not the source.
    QCOMPARE(QString::fromUtf8(errorFile()), QStringLiteral("#解析[%1]失败!\n").arg(library()));
}

// Our own word lines are read as they are also after a blank first line and
// with CR LF line ends: the form is decided from the first line that could
// hold a word, and every line by its own shape.
void TestAppendText::readsOwnLinesWhateverTheirEnds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("CR LF") << QByteArray("中国 zhong'guo 100\r\n");
    QTest::newRow("blank first line") << QByteArray("\n中国 zhong'guo 100\n");
}

void TestAppendText::readsOwnLinesWhateverTheirEnds()
{
    QFETCH(QByteArray, content);
    const ProgramRun result = run(write(QStringLiteral("own.txt"), content), library());
    QVERIFY2(result.exitCode == 0, result.out.constData());
    QCOMPARE(Sorted(PyWords(library())), Sorted({QStringLiteral("你好 ni'hao 3000"), QStringLiteral("中国 zhong'guo 100")}));
}

void TestAppendText::failedRebuildIsReported()
{
    // The library's directory is a regular file: nothing can be written
    // there, which is found before any work.
    write(QStringLiteral("notadir"), QByteArray("x"));
    const QString source = write(QStringLiteral("export.txt"), QByteArray("中国 zhong'guo 100\n"));
    const ProgramRun result = run(source, m_dir + QStringLiteral("notadir/user.uwl"));
    QCOMPARE(result.exitCode, 255);
    // The report names the directory that cannot be written, not the library file inside it.
    QCOMPARE(QString::fromUtf8(errorFile()), QStringLiteral("#词库所在目录不可写[%1notadir]\n").arg(m_dir));
}

void TestAppendText::wordAlreadyStoredIsKeptOnce()
{
    // 你好 is already in the library with 3000, and 中国 appears twice in the source. Each word is
    // stored once, yet all three lines count as imported: Counts(3, 0).
    const QString source = write(QStringLiteral("export.txt"), QByteArray("你好 ni'hao 5\n中国 zhong'guo 100\n中国 zhong'guo 100\n"));
    QCOMPARE(run(source, library()).exitCode, 0);
    const QStringList words = PyWords(library());
    QCOMPARE(words.filter(QStringLiteral("你好")).size(), 1);
    QCOMPARE(words.filter(QStringLiteral("中国")).size(), 1);
    QCOMPARE(errorFile(), Counts(3, 0));
}

// An export lying in the temporary or the work directory under a plain name
// is read, not overwritten by its conversion, and nothing of the conversion
// is left in either place.
void TestAppendText::sourceInTempDirIsKept_data()
{
    QTest::addColumn<QString>("dir");
    QTest::newRow("temporary directory") << QDir::tempPath();
    QTest::newRow("work directory") << TestEnv::cacheHome() + QStringLiteral("/quillon");
}

void TestAppendText::sourceInTempDirIsKept()
{
    QFETCH(QString, dir);
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray content = Bom() + "中国 zhong'guo' 100\n";
    const QString source = dir + QStringLiteral("/export.txt");
    QVERIFY(WriteAll(source, content));
    QCOMPARE(run(source, library()).exitCode, 0);
    QCOMPARE(ReadAll(source), content);
    // Because the export carries a mark, it is converted: the word gets the converter's frequency
    // 100000, and the trailing apostrophe is dropped.
    QVERIFY(PyWords(library()).contains(QStringLiteral("中国 zhong'guo 100000")));
    QFile::remove(source);
    // Once the source is removed, neither place may hold any entry whose name contains export or
    // convert. This covers both a copy of the source and a conversion directory.
    for (const QString& place : {QDir::tempPath(), TestEnv::cacheHome() + QStringLiteral("/quillon")}) {
        const QStringList left = QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(left.filter(QStringLiteral("export")), QStringList());
        QCOMPARE(left.filter(QStringLiteral("convert")), QStringList());
    }
}

QTEST_GUILESS_MAIN(TestAppendText)
#include "tst_appendtext.moc"
