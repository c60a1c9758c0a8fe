// What quillon-wl-tool reports of its own run, for sources a user may really
// bring: the words that land, exactly one outcome line, the exit status and
// the refused lines the error file lists. The real program runs; its files
// are read back afterwards.
#include "librarylock.h"
#include "log.h"
#include "programrun.h"
#include "signalprocess.h"
#include "testenv.h"
#include "wltestutil.h"
#include "workdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <csignal>

using namespace wltest;

namespace {

const QByteArray kStale = "stale text of an earlier run\n";
const char* const kErrorFile = "wordlib_file_error_info.txt";

QByteArray Utf8(const char* text) { return QByteArray(text); }

// Bytes with NULs among them.
template <int N>
QByteArray Raw(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// The refused lines an error file lists, as every reader of it counts them:
// the lines that are no comment, up to the first NUL byte.
QStringList Listed(const QByteArray& file)
{
    QStringList listed;
    for (const QString& line : QString::fromUtf8(file).split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith('#'))
            listed << line;
    }
    return listed;
}

// The first `count` characters of the tool's table with one plain reading.
QString PlainCharacters(int count)
{
    QFile table(TestEnv::sourceDir() + "../tools/wl-tool/data/file_des");
    if (!table.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression plain("^([0-9A-F]{4})  \\(([a-z]+)\\)$");
    QString chars;
    while (!table.atEnd() && chars.size() < count) {
        const QRegularExpressionMatch m = plain.match(QString::fromLatin1(table.readLine()).trimmed());
        const uint code = m.hasMatch() ? m.captured(1).toUInt(nullptr, 16) : 0;
        if (code >= 0x4E00 && code <= 0x9FA5 && !m.captured(2).contains('v') && !m.captured(2).contains("ue"))
            chars += QChar(ushort(code));
    }
    return chars;
}

}  // namespace

class TestWlOutcome : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void outcome_data();
    void outcome();
    void concurrentRunsShareTheWorkDirectory();
    void logLinesSurviveAKill();

private:
    QString work() const { return m_dir + "cache/quillon/"; }
    QProcessEnvironment env() const;
    QString expand(QString text) const { return text.replace("$W", work()); }

    QTemporaryDir* m_tmp = nullptr;
    QString m_dir;
};

void TestWlOutcome::init()
{
    TestEnv::requireIsolation();
    m_tmp = new QTemporaryDir(TestEnv::tmpDir() + "/outcome-XXXXXX");
    m_dir = m_tmp->path() + "/";
    QVERIFY(WriteAll(work() + kErrorFile, kStale));
    QFile::setPermissions(work(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestWlOutcome::cleanup()
{
    delete m_tmp;
    m_tmp = nullptr;
}

QProcessEnvironment TestWlOutcome::env() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", m_dir + "cache");
    return env;
}

void TestWlOutcome::outcome_data()
{
    QTest::addColumn<QStringList>("args");     // the source is src.txt, the library user.uwl
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("words");    // read back: "word pinyin frequency"; empty: no library
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");          // the one outcome line ($W: the work directory)
    QTest::addColumn<QStringList>("listed");   // the refused lines of the error file; "<stale>": not written

    const QStringList append{"-append", "src.txt", "user.uwl"};
    const QStringList combine{"-combine-uwl-text", "src.txt", "user.uwl"};
    const QStringList create{"-create", "src.txt", "user.uwl", "名字", "作者"};
    const QString partial = "部分导入, 失败行数:%1, 请阅读$Wwordlib_file_error_info.txt文件";
    const QString created = "创建成功, 成功词条数目:%1, 失败词条数目:0";
    const QString none = "创建失败, %1行未能导入, 请阅读$Wwordlib_file_error_info.txt文件";
    const QStringList stale{"<stale>"};

    // A NUL byte is listed as its picture: no reader stops there.
    QTest::newRow("NUL bytes") << append << Raw("中\0国\n你好\n西\0安\n长\0城\n")
                               << QStringList{"你好 ni'hao 10000"} << 255 << partial.arg(3)
                               << QStringList{"中\u2400国", "西\u2400安", "长\u2400城"};
    QTest::newRow("NUL bytes only") << create << Raw("中\0国\n\0\n") << QStringList() << 255
                                    << none.arg(2) << QStringList{"中\u2400国", "\u2400"};
    QTest::newRow("bytes that are not UTF-8") << append << Utf8("中\xff国\n你好\n\xfe\xfe\n")
                                              << QStringList{"你好 ni'hao 10000"} << 255 << partial.arg(2)
                                              << QStringList{"中\uFFFD国", "\uFFFD\uFFFD"};
    QTest::newRow("control characters") << append << Utf8("中\x01国\x7f\n你好\n")
                                        << QStringList{"你好 ni'hao 10000"} << 255 << partial.arg(1)
                                        << QStringList{"中\u2401国\u2421"};
    // Blanks before "#": not a comment in the source, so not in the list.
    QTest::newRow("refused line that starts with #")
        << append << Utf8(" #你好\n中国\n\t#\n") << QStringList{"中国 zhong'guo 10000"} << 255 << partial.arg(2)
        << QStringList{" #你好", " #"};
    QTest::newRow("comment lines") << append << Utf8("#你好\n中国\n") << QStringList{"中国 zhong'guo 10000"} << 0
                                   << created.arg(1) << stale;

    // A CR alone ends a line, as LF and CR LF do.
    const QString chars = PlainCharacters(20);
    QStringList words;
    for (int i = 0; i < 200; ++i)
        words << QString(chars[i % 20]) + chars[(i / 20 + i + 1) % 20] + chars[(i / 20) % 20];
    words.removeDuplicates();
    QByteArray crList;
    for (const QString& word : qAsConst(words))
        crList += word.toUtf8() + '\r';
    QTest::newRow("CR line ends, plain list") << combine << crList << QStringList{"*" + QString::number(words.size())}
                                              << 0 << created.arg(words.size()) << stale;
    QTest::newRow("CR line ends, append") << append << Utf8("中国\r银行\r你好\r\n西安\n")
                                          << QStringList{"中国 zhong'guo 10000", "你好 ni'hao 10000",
                                                         "西安 xi'an 10000"}
                                          << 255 << partial.arg(1) << QStringList{"银行"};
    QTest::newRow("CR line ends, create") << create << Utf8("中国\r\r你好\r")
                                          << QStringList{"中国 zhong'guo 10000", "你好 ni'hao 10000"} << 0
                                          << created.arg(2) << stale;

    // The template form: its plain words land with their pinyin, every
    // refused line is listed.
    QTest::newRow("template form")
        << combine << Utf8("名称=甲\n作者=乙\n编辑=1\n\n你好\n中国 zhong'guo 5\n银行\nabc\n长chang城\n")
        << QStringList{"你好 ni'hao 10000", "中国 zhong'guo 5", "长城 chang'cheng 10000"} << 255 << partial.arg(2)
        << QStringList{"银行", "abc"};
    QTest::newRow("template form, CR line ends")
        << combine << Utf8("名称=甲\r作者=乙\r编辑=1\r你好\r中国 zhong'guo 5\r")
        << QStringList{"你好 ni'hao 10000", "中国 zhong'guo 5"} << 0 << created.arg(2) << stale;
    QTest::newRow("template form, every line refused")
        << combine << Utf8("名称=甲\n作者=乙\n编辑=1\n银行\n中\n") << QStringList() << 255 << none.arg(2)
        << QStringList{"银行", "中"};
    QTest::newRow("template form, header only")
        << combine << Utf8("名称=甲\n作者=乙\n编辑=1\n") << QStringList() << 255
        << "创建失败, 文件中没有词条！, 请阅读$Wwordlib_file_error_info.txt文件" << QStringList();
}

void TestWlOutcome::outcome()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, source);
    QFETCH(QStringList, words);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QStringList, listed);
    QVERIFY(WriteAll(m_dir + "src.txt", source));

    const ProgramRun r = runProgram(TestEnv::program("quillon-wl-tool"), args, env(), 120000, {}, m_dir);
    QVERIFY2(r.finishedNormally(), qPrintable(r.errorString));
    QVERIFY2(r.exitCode == status, qPrintable(QString("exit %1, printed: %2").arg(r.exitCode).arg(QString::fromUtf8(r.out))));
    QCOMPARE(QString::fromUtf8(r.out), expand(out) + '\n');

    const QByteArray errorFile = ReadAll(work() + kErrorFile);
    if (listed == QStringList{"<stale>"}) {
        QCOMPARE(errorFile, kStale);
    } else {
        QVERIFY2(!errorFile.contains('\0'), errorFile.toHex().constData());
        QCOMPARE(Listed(errorFile), listed);
        // Each listed line with its reason.
        const QStringList lines = QString::fromUtf8(errorFile).split('\n', Qt::SkipEmptyParts);
        for (int i = 0; i < lines.size(); ++i) {
            if (!lines[i].startsWith('#'))
                QVERIFY2(i + 1 < lines.size() && lines[i + 1].startsWith('#'), qPrintable(lines[i]));
        }
    }

    if (words.isEmpty()) {
        QVERIFY(!QFileInfo::exists(m_dir + "user.uwl"));
    } else if (words.size() == 1 && words[0].startsWith('*')) {
        QCOMPARE(PyWords(m_dir + "user.uwl").size(), words[0].mid(1).toInt());
    } else {
        QCOMPARE(Sorted(PyWords(m_dir + "user.uwl")), Sorted(words));
    }
    // Nothing of the run stays but what it leaves on purpose: no empty work
    // file, no run directory, no spool of refused lines.
    QStringList left = QDir(work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.removeAll(kErrorFile);
    left.removeAll("tmp_user.uwl");
    left.removeAll("wordlib_only_hz.txt");
    QCOMPARE(left, QStringList());
}

// Two runs at once on two libraries, as the settings tool's import beside a
// script's: each reports its own count, and the error file afterwards is
// one run's whole file.
void TestWlOutcome::concurrentRunsShareTheWorkDirectory()
{
    // One run lands a word and lists 3000 lines, the other lands none and
    // lists 5000: its outcome line is made from what it refused.
    QByteArray a = "你好\n";
    QByteArray b;
    QByteArray aFile;
    QByteArray bFile;
    for (int i = 0; i < 3000; ++i) {
        a += "中国!\n";
        aFile += QString("中国!\n#第%1行含有非法字符，请验证！\n#第%1行是单个汉字,不能作为词存入词库!\n").arg(i + 2).toUtf8();
    }
    for (int i = 0; i < 5000; ++i) {
        b += "北京@\n";
        bFile += QString("北京@\n#第%1行含有非法字符，请验证！\n#第%1行是单个汉字,不能作为词存入词库!\n").arg(i + 1).toUtf8();
    }
    QVERIFY(WriteAll(m_dir + "a.txt", a));
    QVERIFY(WriteAll(m_dir + "b.txt", b));
    const QString tool = TestEnv::program("quillon-wl-tool");
    const QString file = expand("请阅读$Wwordlib_file_error_info.txt文件\n");
    for (int round = 0; round < 20; ++round) {
        QProcess first;
        QProcess second;
        for (QProcess* p : {&first, &second}) {
            p->setProcessEnvironment(env());
            p->setWorkingDirectory(m_dir);
        }
        first.start(tool, {"-append", "a.txt", "a.uwl"});
        second.start(tool, {"-combine-uwl-text", "b.txt", "b.uwl"});
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 255);
        QCOMPARE(second.exitCode(), 255);
        QCOMPARE(QString::fromUtf8(first.readAllStandardOutput()), "部分导入, 失败行数:3000, " + file);
        QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()), "创建失败, 5000行未能导入, " + file);
        const QByteArray errorFile = ReadAll(work() + kErrorFile);
        QVERIFY2(errorFile == aFile || errorFile == bFile, errorFile.left(300).constData());
        QCOMPARE(PyWords(m_dir + "a.uwl"), QStringList{"你好 ni'hao 10000"});
        QVERIFY(!QFileInfo::exists(m_dir + "b.uwl"));
    }
    QCOMPARE(QDir(work()).entryList({"wltool-*", ".wordlib_file_error_info.txt*"},
                                    QDir::AllEntries | QDir::Hidden),
             QStringList());
}

// A run killed while it waits (a caller's time-out) keeps the lines it
// logged: here the first line of the run, about a dead run's leftovers it
// removed, logged before it waits for a library another program holds.
void TestWlOutcome::logLinesSurviveAKill()
{
    WorkDir logDir(wl::Log::LogDirectory());
    if (!logDir.ensure())
        QSKIP(qPrintable("the tool's log directory cannot be used: " + logDir.errorString()));
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    QString dead = "wltool-";
    for (int i = 0; i < 6; ++i)
        dead += QLatin1Char(letters[QRandomGenerator::global()->bounded(26)]);
    QVERIFY(QDir().mkpath(work() + dead));
    QVERIFY(WriteAll(m_dir + "add.txt", "你好\n"));
    QVERIFY(WriteAll(m_dir + "user.uwl", PyBuild("a", "b", 1, QJsonArray{QJsonArray{"中国", "zhong'guo", 5}})));
    LibraryLock held((m_dir + "user.uwl").toStdString());
    QVERIFY(held.Acquire(0));

    QProcess tool;
    tool.setProcessEnvironment(env());
    tool.setWorkingDirectory(m_dir);
    tool.start(TestEnv::program("quillon-wl-tool"), {"-append", "add.txt", "user.uwl"});
    QVERIFY(tool.waitForStarted());
    const QString logPath = logDir.filePath(wl::Log::LogFileName());
    const auto logged = [&] {
        // Other runs may have moved the log aside meanwhile.
        return ReadAll(logPath).contains(dead.toUtf8()) || ReadAll(logPath + ".1").contains(dead.toUtf8());
    };
    QElapsedTimer waited;
    waited.start();
    while (!logged() && tool.state() == QProcess::Running && waited.elapsed() < 60000)
        QThread::msleep(50);
    QVERIFY2(tool.state() == QProcess::Running, "the tool ended before it was killed");
    SignalProcess(tool.processId(), SIGKILL);
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    QVERIFY2(logged(), qPrintable("no line about " + dead + " in " + logPath));
    QVERIFY(!QFileInfo::exists(work() + dead));
    QCOMPARE(PyWords(m_dir + "user.uwl"), QStringList{"中国 zhong'guo 5"});
}

QTEST_APPLESS_MAIN(TestWlOutcome)
#include "tst_wloutcome.moc"
