// quillon-merge-wordlib as its callers run it: the three command forms, their
// exit statuses and standard output, and the written files checked against
// the independent reader and writer of the test tree.

#include "mergefixture.h"
#include "notafile.h"
#include "programrun.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace mergetest;

namespace {

// The tool under test, located through TestEnv.
QString Tool() { return TestEnv::program(QStringLiteral("quillon-merge-wordlib")); }
// The Python reader and writer used to check the tool's output independently.
QString Uwl() { return TestEnv::sourceDir() + QStringLiteral("/pyuwl/uwl.py"); }

// Compared byte for byte with standard output, including the two phrases that share one line.
const char* const kIncrementOut =
    "------------------getIncrement---------------\n"
    "get wordlib1 length start\n"
    "get wordlib2 length start\n"
    "RecordAllCandidate startPageCount is 1RecordAllCandidate endnew wordlib page count is: 2\n"
    "merge wordlib finished\n";

}  // namespace

class TstMergeCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before every test function and every data row, so each row starts from fresh old.uwl
    // and new.uwl and no out.uwl.
    void init();
    void commandForms_data();
    void commandForms();
    void mergeMatchesIndependentWriter();
    void mergeOfUnreadableInputWritesNothing_data();
    void mergeOfUnreadableInputWritesNothing();

private:
    QString path(const QString& name) const { return m_dir->path() + "/" + name; }
    QByteArray pyBuild(const QJsonArray& words);

    // Replaced in each init. The previous QTemporaryDir removes its directory when destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstMergeCli::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY2(QFileInfo(Tool()).isExecutable(), qPrintable(Tool()));
}

void TstMergeCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>(TestEnv::tmpDir() + "/cli-XXXXXX");
    QVERIFY(m_dir->isValid());
    // old: one word; new: that word again, another, and one twice.
    WriteFile(path("old.uwl"), BuildLibrary({MakeWord("你好", "ni'hao", 10)}));
    WriteFile(path("new.uwl"), BuildLibrary({MakeWord("你好", "ni'hao", 20), MakeWord("中国", "zhong'guo", 30),
                                             MakeWord("中国", "zhong'guo", 40)}));
}

// Builds a library from a word list with uwl.py through a JSON spec. A failed build only warns,
// and the empty or stale py.uwl then fails the caller's comparison.
QByteArray TstMergeCli::pyBuild(const QJsonArray& words)
{
    const QJsonObject spec{{"name", "测试词库"}, {"author", "测试"}, {"editable", 1}, {"words", words}};
    const QString specPath = path("spec.json");
    WriteFile(specPath, QJsonDocument(spec).toJson());
    const ProgramRun run = runProgram(QStringLiteral(QUILLON_TEST_PYTHON), {Uwl(), "build", specPath, path("py.uwl")});
    if (!run.finishedNormally() || run.exitCode != 0)
        qWarning() << run.err;
    return ReadFile(path("py.uwl"));
}

void TstMergeCli::commandForms_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QStringList>("words");  // of "out.uwl"; empty: not written
    QTest::addColumn<QString>("err");        // a line standard error must hold
    // Fewer than three paths end with status 255 and no output.
    QTest::newRow("no arguments") << QStringList() << 255 << QByteArray() << QStringList() << QString();
    QTest::newRow("two arguments") << QStringList{"old.uwl", "new.uwl"} << 255 << QByteArray() << QStringList()
                                   << QString();
    QTest::newRow("increment, two paths")
        << QStringList{"-getIncrement", "old.uwl", "new.uwl"} << 255 << QByteArray() << QStringList() << QString();
    // The option is matched regardless of case and the fifth argument is ignored. Only 中国 is new
    // to old.uwl, and its first entry, at 30, is the one kept.
    QTest::newRow("increment") << QStringList{"-GETincrement", "old.uwl", "new.uwl", "out.uwl", "ignored"} << 0
                               << QByteArray(kIncrementOut) << QStringList{"中国 zhong'guo 30"} << QString();
    // A missing old library still exits 0, but output stops after the first length line and
    // nothing is written.
    QTest::newRow("increment, old missing")
        << QStringList{"-getIncrement", "none.uwl", "new.uwl", "out.uwl"} << 0
        << QByteArray("------------------getIncrement---------------\nget wordlib1 length start\n") << QStringList()
        << "文件长度太短！";
    // Duplicate removal exits 1 and keeps the first 中国, at 30, dropping the one at 40.
    QTest::newRow("duplicate removal") << QStringList{"-REMOVE-DUMPLICATE", "new.uwl", "out.uwl"} << 1 << QByteArray()
                                       << QStringList{"你好 ni'hao 20", "中国 zhong'guo 30"} << QString();
    QTest::newRow("duplicate removal, source missing")
        << QStringList{"-remove-dumplicate", "none.uwl", "out.uwl"} << 0 << QByteArray() << QStringList()
        << "文件长度太短！";
    // 你好 already exists, so it reports that and takes the new frequency 20. 中国 is added once, at
    // 30.
    QTest::newRow("merge") << QStringList{"old.uwl", "new.uwl", "out.uwl"} << 1 << QByteArray()
                           << QStringList{"你好 ni'hao 20", "中国 zhong'guo 30"} << "[  \"你好\"  ] 在词库中已经存在!";
    QTest::newRow("merge, second missing") << QStringList{"old.uwl", "none.uwl", "out.uwl"} << 1 << QByteArray()
                                           << QStringList() << "文件长度太短！";
}

void TstMergeCli::commandForms()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QStringList, words);
    QFETCH(QString, err);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Runs inside the temporary directory so that the relative paths in args resolve there, with a
    // 30-second limit.
    const ProgramRun run = runProgram(Tool(), args, env, 30000, {}, m_dir->path());
    QVERIFY(run.finishedNormally());
    QCOMPARE(run.exitCode, status);
    QCOMPARE(run.out, out);
    if (!err.isEmpty())
        QVERIFY2(QString::fromUtf8(run.err).split('\n').contains(err), run.err.constData());
    // out.uwl must exist exactly when the row expects words.
    QCOMPARE(QFileInfo::exists(path("out.uwl")), !words.isEmpty());
    if (words.isEmpty())
        return;
    // The independent reader prints one "hz pinyin frequency" line per word.
    const ProgramRun read = runProgram(QStringLiteral(QUILLON_TEST_PYTHON), {Uwl(), "words", path("out.uwl")});
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(QString::fromUtf8(read.out).split('\n', Qt::SkipEmptyParts), words);
}

// The merge as the daemon runs it (first input = destination) gives the very
// bytes that an independent writer gives for the expected word order.
void TstMergeCli::mergeMatchesIndependentWriter()
{
    const QJsonArray first{QJsonArray{"你好", "ni'hao", 10}, QJsonArray{"中国", "zhong'guo", 90},
                           QJsonArray{"南海", "nan'hai", 5}};
    const QJsonArray second{QJsonArray{"中国", "zhong'guo", 40}, QJsonArray{"银行", "yin'hang", 7},
                            QJsonArray{"你好", "ni'hao", 50}, QJsonArray{"西安", "xi'an", 600000}};
    WriteFile(path("sys.uwl"), pyBuild(first));
    WriteFile(path("block.uwl"), pyBuild(second));
    // The first input is also the destination, so sys.uwl is overwritten in place.
    const ProgramRun run = runProgram(Tool(), {path("sys.uwl"), path("block.uwl"), path("sys.uwl")});
    QCOMPARE(run.exitCode, 1);
    // Existing words keep their place and the higher frequency (你好 rises to 50, 中国 keeps 90).
    // Words new to sys.uwl follow in the order of block.uwl.
    const QJsonArray expected{QJsonArray{"你好", "ni'hao", 50}, QJsonArray{"中国", "zhong'guo", 90},
                              QJsonArray{"南海", "nan'hai", 5}, QJsonArray{"银行", "yin'hang", 7},
                              QJsonArray{"西安", "xi'an", 600000}};
    // Hex strings make a mismatch readable in the failure message.
    QCOMPARE(ReadFile(path("sys.uwl")).toHex(), pyBuild(expected).toHex());
}

void TstMergeCli::mergeOfUnreadableInputWritesNothing_data()
{
    QTest::addColumn<QByteArray>("second");
    // Something that is no regular file in the second library's place (see
    // notafile.h); empty for `second` as a file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QByteArray loop = BuildLibrary({MakeWord("你好", "ni'hao", 1)});
    // Page 0 now names itself as the next page, so its chain never ends.
    Lib(loop)->page(0)->next_page_no = 0;
    QTest::newRow("chain loops") << loop << QString() << "词库文件非V66版本！";
    QByteArray magic = BuildLibrary({MakeWord("你好", "ni'hao", 1)});
    // Zeroing byte 3 gives a header the tool rejects as the wrong version.
    magic[3] = 0;
    QTest::newRow("wrong magic") << magic << QString() << "词库文件非V66版本！";
    QTest::newRow("empty file") << QByteArray() << QString() << "文件长度太短！";
    // Never waited on: an open() of a FIFO nobody writes into, or a read of
    // a device that never ends, would hold the tool for good.
    for (const char* kind : {"FIFO", "link to a FIFO", "device"})
        QTest::addRow("a %s", kind) << QByteArray() << QString::fromLatin1(kind) << "文件已被其他东西占用，不是普通文件！";
}

void TstMergeCli::mergeOfUnreadableInputWritesNothing()
{
    QFETCH(QByteArray, second);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Taken before the run, so the destination can be checked for being left untouched.
    const QByteArray before = ReadFile(path("old.uwl"));
    if (kind.isEmpty())
        WriteFile(path("second.uwl"), second);
    else
        QVERIFY(notafile::Make(path("second.uwl"), kind));
    const ProgramRun run = runProgram(Tool(), {path("old.uwl"), path("second.uwl"), path("old.uwl")});
    QVERIFY2(run.finishedNormally(), qPrintable(run.errorString));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(QString::fromUtf8(run.err).split('\n').contains(message), run.err.constData());
    QCOMPARE(ReadFile(path("old.uwl")), before);
    if (!kind.isEmpty())
        QCOMPARE(notafile::What(path("second.uwl")), kind);
}

QTEST_GUILESS_MAIN(TstMergeCli)
#include "tst_mergecli.moc"
