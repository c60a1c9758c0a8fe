// The add-words page's reader of the tool's error file: what the box gets of
// a list of any length (whole lines up to the limits, then one comment line
// counting the rest and naming the file), the counts the notice takes from
// the whole file, and what is refused at the path without ever blocking.
#include "importerrorfile.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `count` lines "line<i>" (refused) each followed by "#reason <i>".
QByteArray ListedLines(int count, const QByteArray& pad = QByteArray())
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "line" + QByteArray::number(i) + pad + "\n#reason " + QByteArray::number(i) + "\n";
    return text;
}

// The last-line form the box gets when refused lines are left out.
QString Summary(qint64 hidden, const QString& path)
{
    return QStringLiteral("#……还有%1行未显示，完整列表见 %2").arg(hidden).arg(path);
}

} // namespace

class TestImportErrorFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void readsWhatTheBoxAndTheNoticeNeed_data();
    void readsWhatTheBoxAndTheNoticeNeed();
    void longListKeepsItsCounts();
    void onlyARegularFileOfThisRunIsRead_data();
    void onlyARegularFileOfThisRunIsRead();
    void cancelledReadGivesNothing();

private:
    QString m_path;
};

void TestImportErrorFile::initTestCase()
{
    TestEnv::requireIsolation();
}

void TestImportErrorFile::init()
{
    const QString dir = TestEnv::root() + QStringLiteral("/errorfile");
    QDir(dir).removeRecursively();
    QVERIFY(QDir().mkpath(dir));
    m_path = dir + QStringLiteral("/wordlib_file_error_info.txt");
}

void TestImportErrorFile::readsWhatTheBoxAndTheNoticeNeed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("refused");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QByteArray>("head");     // what the box shows before the count line
    QTest::addColumn<qint64>("hidden");       // refused lines left out of the box
    QTest::addColumn<QStringList>("reasons");  // the first reasons kept (all of them when few)

    const int lines = ImportErrorFile::kShownLines;
    QTest::newRow("short list, shown as it stands")
        << QByteArray("好\n#单个汉字\n\n世 界\n#第2行\n") << qint64(2) << true
        << QByteArray("好\n#单个汉字\n\n世 界\n#第2行\n") << qint64(0) << QStringList{"单个汉字", "第2行"};
    QTest::newRow("no line break at the end")
        << QByteArray("好\n#单个汉字") << qint64(1) << true << QByteArray("好\n#单个汉字") << qint64(0)
        << QStringList{"单个汉字"};
    QTest::newRow("the text ends at a NUL byte")
        << QByteArray("好\n#单个汉字\n") + QByteArray(1, '\0') + "世界\n#x\n" << qint64(1) << true << QByteArray("好\n#单个汉字\n")
        << qint64(0) << QStringList{"单个汉字"};
    QTest::newRow("a line cut by a NUL byte")
        << QByteArray("好\n#单") + QByteArray(1, '\0') + "个汉字\n" << qint64(1) << true << QByteArray("好\n#单") << qint64(0)
        << QStringList{"单"};
    QTest::newRow("as many lines as are shown")
        << ListedLines(lines / 2) << qint64(lines / 2) << true << ListedLines(lines / 2) << qint64(0)
        << QStringList{"reason 0", "reason 1"};
    QTest::newRow("one line more than is shown")
        << ListedLines(lines / 2) + "last\n" << qint64(lines / 2 + 1) << true << ListedLines(lines / 2)
        << qint64(1) << QStringList{"reason 0", "reason 1"};
    // What is left out is counted in the user's lines, not their reasons.
    QTest::newRow("a line and its reasons left out")
        << ListedLines(lines / 2) + "last\n#too short\n#not hanzi\n" << qint64(lines / 2 + 1) << true
        << ListedLines(lines / 2) << qint64(1) << QStringList{"reason 0", "reason 1"};
    QTest::newRow("only a reason left out")
        << ListedLines(lines / 2 - 1) + "last\n#too short\n#not hanzi\n" << qint64(lines / 2) << true
        << ListedLines(lines / 2 - 1) + "last\n#too short\n" << qint64(0) << QStringList{"reason 0", "reason 1"};
    // Lines of half the byte limit: the head ends where the next line
    // would pass it.
    const QByteArray pad(ImportErrorFile::kShownBytes / 2 - 8, 'x');
    QTest::newRow("byte limit before the line limit")
        << ListedLines(3, pad) << qint64(3) << true << ListedLines(1, pad) << qint64(2)
        << QStringList{"reason 0", "reason 1"};
    QTest::newRow("a first line longer than what is shown")
        << QByteArray(ImportErrorFile::kShownBytes + 1, 'y') + "\n#too long\nok\n" << qint64(2) << true
        << QByteArray() << qint64(2) << QStringList{"too long"};
    QTest::newRow("an outcome that lists no line")
        << QByteArray("#3行未能导入\n#请检查文本\n") << qint64(3) << false << QByteArray("#3行未能导入\n#请检查文本\n")
        << qint64(0) << QStringList{"3行未能导入", "请检查文本"};
    QTest::newRow("a count after listed lines is no count")
        << QByteArray("好\n#9行未能导入\n") << qint64(1) << true << QByteArray("好\n#9行未能导入\n") << qint64(0)
        << QStringList{"9行未能导入"};
    QTest::newRow("empty file") << QByteArray() << qint64(0) << false << QByteArray() << qint64(0) << QStringList{};
}

void TestImportErrorFile::readsWhatTheBoxAndTheNoticeNeed()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, refused);
    QFETCH(bool, listed);
    QFETCH(QByteArray, head);
    QFETCH(qint64, hidden);
    QFETCH(QStringList, reasons);

    QVERIFY(TestEnv::writeFile(m_path, content));
    const ImportErrorFile::Report report = ImportErrorFile::Read(m_path, ImportErrorFile::Stamp());
    QVERIFY(report.readable);
    QCOMPARE(report.path, m_path);
    QCOMPARE(report.refused, refused);
    QCOMPARE(report.refusedLinesListed, listed);
    QCOMPARE(report.head, QString::fromUtf8(head));
    QCOMPARE(report.hiddenRefused, hidden);
    QCOMPARE(report.reasons.mid(0, reasons.size()), reasons);
    QVERIFY(report.head.count(QLatin1Char('\n')) <= ImportErrorFile::kShownLines);
    QVERIFY(report.head.toUtf8().size() <= ImportErrorFile::kShownBytes);

    const QString shown = report.ShownText();
    if (hidden == 0) {
        QCOMPARE(shown, report.head);
    } else {
        // The head, then on a line of its own the count of what was left out.
        QVERIFY(shown.startsWith(report.head));
        const QString last = shown.mid(report.head.size());
        QCOMPARE(last, (report.head.isEmpty() || report.head.endsWith('\n') ? QString() : QStringLiteral("\n"))
                           + Summary(hidden, m_path));
    }
}

// A million refused lines, each with its reason: the notice counts every
// one, the box gets the first lines and a count of the rest, and what is
// kept of the reasons stays small.
void TestImportErrorFile::longListKeepsItsCounts()
{
    const int refused = 1000000;
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int i = 0; i < refused; ++i) {
            block += "word" + QByteArray::number(i) + "\n#第" + QByteArray::number(i + 1) + "行: 不是汉字\n";
            if (block.size() > (1 << 20)) {
                QCOMPARE(file.write(block), qint64(block.size()));
                block.clear();
            }
        }
        QCOMPARE(file.write(block), qint64(block.size()));
    }
    const ImportErrorFile::Report report = ImportErrorFile::Read(m_path, ImportErrorFile::Stamp());
    QVERIFY(report.readable);
    QCOMPARE(report.refused, qint64(refused));
    QVERIFY(report.refusedLinesListed);
    QCOMPARE(report.reasons.size(), ImportErrorFile::kKeptReasons);
    const int shownLines = report.head.count(QLatin1Char('\n'));
    QCOMPARE(shownLines, ImportErrorFile::kShownLines);
    QVERIFY(report.head.startsWith(QStringLiteral("word0\n#第1行: 不是汉字\nword1\n")));
    // Each shown line has its reason beside it; the rest are counted as the
    // lines the user wrote.
    QCOMPARE(report.hiddenRefused, qint64(refused - shownLines / 2));
    QVERIFY(report.ShownText().endsWith(Summary(refused - shownLines / 2, m_path)));
}

void TestImportErrorFile::onlyARegularFileOfThisRunIsRead_data()
{
    QTest::addColumn<QString>("before");  // at the path when the run starts: "", "file", "fifo", "dir"
    QTest::addColumn<QString>("after");   // what the run leaves there
    QTest::addColumn<bool>("readable");

    QTest::newRow("nothing, then nothing") << "" << "" << false;
    QTest::newRow("nothing, then a file") << "" << "file" << true;
    QTest::newRow("an earlier run's file left as it was") << "file" << "keep" << false;
    QTest::newRow("a file replaced by the same bytes") << "file" << "replace same" << true;
    QTest::newRow("a file rewritten in place") << "file" << "rewrite" << true;
    QTest::newRow("a FIFO left there") << "fifo" << "keep" << false;
    QTest::newRow("a FIFO made by the run") << "" << "fifo" << false;
    QTest::newRow("a FIFO replaced by a file") << "fifo" << "file" << true;
    QTest::newRow("a directory left there") << "dir" << "keep" << false;
    QTest::newRow("a link to a list") << "" << "link" << false;
    QTest::newRow("a link to a FIFO") << "" << "link to fifo" << false;
}

// Nothing at the path may block the reader: a FIFO is opened without
// waiting for a writer (one that did block would hang this test, so the
// read runs on a thread that a writer end opened after a bounded wait
// releases, and the test then fails).
void TestImportErrorFile::onlyARegularFileOfThisRunIsRead()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, readable);

    const QByteArray native = QFile::encodeName(m_path);
    const QByteArray list("好\n#单个汉字\n");
    const auto makeFifo = [&] { return ::mkfifo(native.constData(), 0600) == 0; };
    if (before == "file")
        QVERIFY(TestEnv::writeFile(m_path, list));
    else if (before == "fifo")
        QVERIFY(makeFifo());
    else if (before == "dir")
        QVERIFY(QDir().mkpath(m_path));
    const ImportErrorFile::Stamp stamp = ImportErrorFile::Stamp::Of(m_path);
    QCOMPARE(stamp.exists, !before.isEmpty());

    const QString aside = m_path + QStringLiteral(".new");
    if (after == "file" || after == "replace same") {
        QVERIFY(TestEnv::writeFile(aside, list));
        QVERIFY(::rename(QFile::encodeName(aside).constData(), native.constData()) == 0);
    } else if (after == "rewrite") {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(file.write("世\n") == 4);
    } else if (after == "fifo") {
        QVERIFY(makeFifo());
    } else if (after == "link") {
        QVERIFY(TestEnv::writeFile(aside, list));
        QVERIFY(QFile::link(aside, m_path));
    } else if (after == "link to fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(aside).constData(), 0600) == 0);
        QVERIFY(QFile::link(aside, m_path));
    }

    ImportErrorFile::Report report;
    std::atomic<bool> done{false};
    QThread* reader = QThread::create([&] {
        report = ImportErrorFile::Read(m_path, stamp);
        done = true;
    });
    reader->start();
    bool released = false;
    if (!QTest::qWaitFor([&] { return done.load(); }, 30000)) {
        for (const QString& fifo : {m_path, aside}) {
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                released = true;
                ::close(writer);
            }
        }
    }
    QVERIFY(reader->wait(60000));
    delete reader;
    QVERIFY2(!released, "the reader blocked on a FIFO");
    QCOMPARE(report.readable, readable);
    QCOMPARE(report.path, m_path);
    if (readable) {
        QCOMPARE(report.refused, qint64(after == "rewrite" ? 2 : 1));
        QVERIFY(report.head.startsWith(QString::fromUtf8(list)));
    }
}

void TestImportErrorFile::cancelledReadGivesNothing()
{
    QVERIFY(TestEnv::writeFile(m_path, ListedLines(10)));
    std::atomic<bool> cancelled{true};
    const ImportErrorFile::Report report = ImportErrorFile::Read(m_path, ImportErrorFile::Stamp(), &cancelled);
    QVERIFY(!report.readable);
    QCOMPARE(report.refused, qint64(0));
}

QTEST_GUILESS_MAIN(TestImportErrorFile)
#include "tst_importerrorfile.moc"
