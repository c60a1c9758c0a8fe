// The two command-line writers of libraries, the word-library tool and the
// merge tool, where their save goes wrong: a file-size limit (ulimit -f)
// with the limit's own default signal, and a merge killed in the middle of
// its save. The real programs run; the library and what lies beside it are
// checked afterwards (read back by tests/pyuwl).

#include "filesizelimit.h"
#include "programrun.h"
#include "laterstart.h"
#include "stopatpreload.h"
#include "testenv.h"
#include "writerstest.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#include <signal.h>

using namespace writers;

namespace {

const char kWlTool[] = "quillon-wl-tool";
const char kMergeTool[] = "quillon-merge-wordlib";

QSet<QString> Set(const QStringList& words)
{
    return QSet<QString>(words.begin(), words.end());
}

QString LibDir() { return TestEnv::tmpDir() + QStringLiteral("/libs/"); }
QString Library() { return LibDir() + QStringLiteral("user.uwl"); }

// What replacements left beside `file` that ended before their rename: the
// hidden names other than the lock files, which stay for the next writer.
QStringList LeftBeside(const QString& file)
{
    QStringList left;
    for (const QString& name : HiddenBeside(file)) {
        if (!name.endsWith(QLatin1String(".lock")))
            left << name;
    }
    return left;
}

bool IsTemporaryOf(const QString& name, const QString& file)
{
    static const QRegularExpression temporary(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{8}$"));
    const QRegularExpressionMatch match = temporary.match(name);
    return match.hasMatch() && match.captured(1) == QFileInfo(file).fileName();
}

// Makes a library of `words` at `path` with the word-library tool.
bool MakeLibrary(const QStringList& words, const QString& path)
{
    auto run = StartAppend(words, path);
    return run && Finish(*run) == 0;
}

QString WordsFile(const QStringList& words, const QString& name)
{
    const QString path = TestEnv::tmpDir() + QLatin1Char('/') + name;
    TestEnv::writeFile(path, (words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return path;
}

// "$L" the library, "$B" a second library, "$O" a new library beside the
// first, "$T" a list of new words.
QStringList Expanded(QStringList args)
{
    for (QString& arg : args) {
        arg.replace(QLatin1String("$L"), Library())
            .replace(QLatin1String("$B"), TestEnv::tmpDir() + QStringLiteral("/block.uwl"))
            .replace(QLatin1String("$O"), LibDir() + QStringLiteral("out.uwl"))
            .replace(QLatin1String("$T"), TestEnv::tmpDir() + QStringLiteral("/new.txt"));
    }
    return args;
}

// The merge tool merging `second` into the library in place (as the daemon
// merges a block into its copy), preloaded with the stop module when
// `stopAtRename`: it then stops just before its temporary takes the
// library's name.
std::unique_ptr<QProcess> StartMerge(const QString& second, bool stopAtRename)
{
    auto run = std::make_unique<QProcess>();
    if (stopAtRename)
        run->setProcessEnvironment(stopat::Environment(QStringLiteral("rename"), QFileInfo(Library()).fileName()));
    run->start(TestEnv::program(QLatin1String(kMergeTool)), {Library(), second, Library()});
    if (!run->waitForStarted(60000))
        return nullptr;
    if (stopAtRename
        && !QTest::qWaitFor([&] { return laterstart::IsStopped(run->processId()) || run->state() != QProcess::Running; },
                            300000))
        return nullptr;
    return run;
}

}  // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sizeLimit_data();
    void sizeLimit();
    void interruptedMerge_data();
    void interruptedMerge();

private:
    QStringList m_seed;
    QStringList m_block;
};

void TestSaveFaults::initTestCase()
{
    TestEnv::requireIsolation();
    m_seed = MadeWords(0, 40);
    m_block = MadeWords(100, 40);
}

void TestSaveFaults::init()
{
    QDir(LibDir()).removeRecursively();
    QVERIFY(QDir().mkpath(LibDir()));
    QVERIFY(MakeLibrary(m_seed, Library()));
    QVERIFY(MakeLibrary(m_block, Expanded({"$B"}).first()));
    WordsFile(MadeWords(200, 40), QStringLiteral("new.txt"));
}

void TestSaveFaults::sizeLimit_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");   // as its callers read it
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("said"); // on its standard output or error
    const QString saveFailed = QStringLiteral("保存词库失败！词库：");
    QTest::newRow("merge in place") << kMergeTool << QStringList{"$L", "$B", "$L"} << 1 << "$L" << saveFailed;
    QTest::newRow("merge into a new library") << kMergeTool << QStringList{"$L", "$B", "$O"} << 1 << "$O" << saveFailed;
    QTest::newRow("increment") << kMergeTool << QStringList{"-getIncrement", "$L", "$B", "$O"} << 0 << "$O"
                               << saveFailed;
    QTest::newRow("duplicate removal in place")
        << kMergeTool << QStringList{"-remove-dumplicate", "$L", "$L"} << 0 << "$L" << saveFailed;
    // The word-library tool says a failed save as every failure that
    // changed nothing; its duplicate removal says nothing by its command
    // line (status 1 whatever the outcome), and leaves the library whole.
    const QString failed = QStringLiteral("创建失败, 导库失败！");
    QTest::newRow("words appended") << kWlTool << QStringList{"-append", "$T", "$L"} << 255 << "$L" << failed;
    QTest::newRow("list combined") << kWlTool << QStringList{"-combine-uwl-text", "$T", "$L"} << 255 << "$L"
                                   << failed;
    QTest::newRow("library made") << kWlTool << QStringList{"-create", "$T", "$O", "名字", "作者"} << 255 << "$O"
                                  << failed;
    QTest::newRow("duplicates removed") << kWlTool << QStringList{"-remove-dumplicate", "$L"} << 1 << "$L"
                                        << QString();
}

// Past the limit the write fails instead of ending the program: the save
// fails as a save fails, says so, removes its temporary and leaves the
// library as it was (or not made), with the status its callers read.
void TestSaveFaults::sizeLimit()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, target);
    QFETCH(QString, said);
    target = Expanded({target}).first();
    bool existed = false;
    const QByteArray before = TestEnv::readFile(target, &existed);
    ProgramRun run;
    {
        // The signal stays at its default in the program: a handled signal
        // is reset by exec, and only the program itself may ignore it.
        FileSizeLimit limit(4096, FileSizeLimit::Refusals::Counted);
        run = runProgram(TestEnv::program(program), Expanded(args), 120000);
    }
    const QString output = QString::fromUtf8(run.out + run.err);
    QVERIFY2(run.finishedNormally(), qPrintable(output));
    QCOMPARE(run.exitCode, status);
    QVERIFY2(output.contains(said), qPrintable(output));
    bool exists = false;
    QCOMPARE(TestEnv::readFile(target, &exists), before);
    QCOMPARE(exists, existed);
    QCOMPARE(LeftBeside(target), QStringList());
}

void TestSaveFaults::interruptedMerge_data()
{
    QTest::addColumn<bool>("killed");  // else only stopped, still alive
    QTest::addColumn<QString>("next"); // the next writer of the library
    QTest::newRow("killed, then a merge saves") << true << kMergeTool;
    QTest::newRow("killed, then the word-library tool saves") << true << kWlTool;
    QTest::newRow("stopped, while a merge saves") << false << kMergeTool;
}

// A merge that ends in the middle of its save leaves its temporary beside
// the library, which stays whole; the next save of the library removes it,
// but never the temporary of a merge that is still under way.
void TestSaveFaults::interruptedMerge()
{
    QFETCH(bool, killed);
    QFETCH(QString, next);
    const QByteArray before = TestEnv::readFile(Library());
    auto first = StartMerge(Expanded({"$B"}).first(), true);
    QVERIFY2(first && first->state() == QProcess::Running, "the merge never reached its save");
    const QStringList left = LeftBeside(Library());
    QCOMPARE(left.size(), 1);
    QVERIFY2(IsTemporaryOf(left.first(), Library()), qPrintable(left.first()));
    if (killed) {
        first->kill();
        QVERIFY(first->waitForFinished(60000));
        QCOMPARE(TestEnv::readFile(Library()), before);
        QCOMPARE(LeftBeside(Library()), left);
    }

    const QStringList added = MadeWords(300, 20);
    if (next == QLatin1String(kMergeTool)) {
        const QString other = TestEnv::tmpDir() + QStringLiteral("/other.uwl");
        QVERIFY(MakeLibrary(added, other));
        auto second = StartMerge(other, false);
        QVERIFY(second);
        QCOMPARE(Finish(*second), 1);
    } else {
        QVERIFY(MakeLibrary(added, Library()));
    }
    QCOMPARE(Missing(Set(m_seed) + Set(added), Library()), QStringList());
    if (killed) {
        QCOMPARE(LeftBeside(Library()), QStringList());
        return;
    }
    // The merge under way keeps its temporary and ends its save with it.
    QCOMPARE(LeftBeside(Library()), left);
    QCOMPARE(::kill(pid_t(first->processId()), SIGCONT), 0);
    QCOMPARE(Finish(*first), 1);
    QCOMPARE(LeftBeside(Library()), QStringList());
    QCOMPARE(Missing(Set(m_seed) + Set(m_block), Library()), QStringList());
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
