// quillon-wl-tool as a hostile or unlucky user meets it: runs at the same
// time, links planted in the work directory, names that are not UTF-8, a full
// disk, a source without line ends, a library holding one word many times.
// The real program runs; its files are checked afterwards.
#include "testenv.h"
#include "wltestutil.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wltest;

namespace {

// One run of the tool with byte arguments and optional limits, as a shell
// would start it: exit status (-1 when killed or out of time), output.
struct RawRun {
    // Also stays -1 when pipe2 or fork fails, because Run then returns the default-built result.
    int status = -1;
    // Holds everything the child wrote to standard output before the pipe closed or the child was
    // killed. Standard error goes to /dev/null and is never captured.
    QByteArray out;
};

// Both fields default to RLIM_INFINITY, so a default Limits leaves the child unbounded. Run sets
// each value as both the soft and the hard limit, so the tool cannot raise it again.
struct Limits {
    rlim_t data = RLIM_INFINITY;   // RLIMIT_DATA
    rlim_t fileSize = RLIM_INFINITY;  // RLIMIT_FSIZE; SIGXFSZ is ignored, so writes fail instead
};

// Forks, then in the child redirects output, sets XDG_CACHE_HOME, the limits and the working
// directory, and execs the tool with the byte arguments unchanged. The parent reads the pipe until
// end of file or the deadline, then reaps the child. Exit code 126 in the child means chdir
// failed, and 127 means execv failed.
RawRun Run(const QList<QByteArray>& args, const QByteArray& cacheHome, const QByteArray& cwd,
           const Limits& limits = Limits())
{
    RawRun result;
    const QByteArray program = QFile::encodeName(TestEnv::program("quillon-wl-tool"));
    int pipeFds[2];
    // O_CLOEXEC closes both original pipe ends at exec. The dup2 copy onto stdout does not carry
    // the flag, so the tool keeps only that end open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::setenv("XDG_CACHE_HOME", cacheHome.constData(), 1);
        // Soft and hard limits are the same value, so the child cannot lift either one after exec.
        const rlimit data{limits.data, limits.data};
        const rlimit size{limits.fileSize, limits.fileSize};
        ::setrlimit(RLIMIT_DATA, &data);
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::signal(SIGXFSZ, SIG_IGN);
        // The limits are set before chdir and exec, so they already hold for everything the tool
        // does.
        if (::chdir(cwd.constData()) != 0)
            ::_exit(126);
        // argv[0] is the program path, and the list ends in nullptr as execv needs. The arguments
        // are passed as raw bytes, so names that are not UTF-8 reach the tool untouched.
        std::vector<char*> argv{const_cast<char*>(program.constData())};
        for (const QByteArray& arg : args)
            argv.push_back(const_cast<char*>(arg.constData()));
        argv.push_back(nullptr);
        ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // When fork failed there is no child to wait for, so the read end is closed as well and status
    // stays -1.
    if (pid < 0) {
        ::close(pipeFds[0]);
        return result;
    }
    // One 240-second deadline covers the whole run, not each read.
    QDeadlineTimer deadline(240000);
    char buffer[4096];
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // Waits only for the time left. The minimum of 1 ms means a spent deadline still polls
        // once, then times out.
        const int ready = ::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime())));
        // Zero means the deadline passed; any error other than EINTR is handled the same way. The
        // child is killed, and waitpid below then sees a signal, not an exit, so status becomes
        // -1.
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR)
                continue;
            ::kill(pid, SIGKILL);
            break;
        }
        // A read of zero is end of file: every holder of the child's stdout has closed it. A read
        // error also ends the loop.
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.out.append(buffer, int(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A tool exiting with code 255 reads as 255 here, and a killed one reads as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Characters with a single plain reading, from the tool's own table.
QHash<QString, QString> g_reading;

// Keeps only table lines of four hex digits, two spaces and a parenthesised lowercase reading,
// skipping readings that contain "ue" or "v". Code points below U+4E00 are skipped. It stops at 80
// characters and fills g_reading as it goes, so Pinyin gives readings only after this has run. An
// unreadable table gives an empty list.
QStringList PlainCharacters()
{
    QFile table(TestEnv::sourceDir() + "../tools/wl-tool/data/file_des");
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QStringList chars;
    static const QRegularExpression plain("^([0-9A-F]{4})  \\(([a-z]+)\\)$");
    while (!table.atEnd()) {
        const QRegularExpressionMatch m = plain.match(QString::fromLatin1(table.readLine()).trimmed());
        if (!m.hasMatch() || m.captured(2).contains("ue") || m.captured(2).contains('v'))
            continue;
        const uint code = m.captured(1).toUInt(nullptr, 16);
        if (code >= 0x4E00) {
            chars << QString::fromUcs4(&code, 1);
            g_reading[chars.last()] = m.captured(2);
        }
        if (chars.size() == 80)
            break;
    }
    return chars;
}

// `count` distinct two-character words, starting at pair number `from`.
QStringList Words(const QStringList& chars, int from, int count)
{
    // Pair n is chars[n / size] followed by chars[n % size]. With 80 characters, pair 0 is
    // chars[0]+chars[0] and pair 81 is chars[1]+chars[1]. Every n below 6400 gives a distinct
    // word, so the callers' ranges never share one.
    QStringList words;
    for (int n = from; n < from + count; ++n)
        words << chars[n / chars.size()] + chars[n % chars.size()];
    return words;
}

// Joins each character's reading with apostrophes; for example, readings zhong and guo give
// "zhong'guo". A character not in g_reading adds an empty syllable.
QString Pinyin(const QString& word)
{
    QStringList syllables;
    for (const QChar c : word)
        syllables << g_reading.value(QString(c));
    return syllables.join('\'');
}

// One word per line, with a line end after the last one as well.
QByteArray Lines(const QStringList& words) { return (words.join('\n') + '\n').toUtf8(); }

// Takes the first space-separated field of each "word pinyin frequency" line and sorts the result.
// Comparisons then ignore order but still count duplicates.
QStringList WordsIn(const QString& library)
{
    QStringList words;
    for (const QString& line : PyWords(library))
        words << line.section(' ', 0, 0);
    words.sort();
    return words;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

}  // namespace

// init gives each test its own temporary directory, and cleanup deletes it together with
// everything the tool left there. All runs use m_dir as their working directory and m_dir +
// "cache" as XDG_CACHE_HOME.
class TestWlHostile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void concurrentAppends_data();
    void concurrentAppends();
    void plantedLinksInWorkDirectory();
    void repeatedWord();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void failedExportLeavesNoPartialFile_data();
    void failedExportLeavesNoPartialFile();
    void overLongLineWithBoundedMemory_data();
    void overLongLineWithBoundedMemory();

private:
    // The tool's work files are read from this quillon directory under the cache home that Run and
    // Start pass in.
    QString work() const { return m_dir + "cache/quillon/"; }
    QByteArray cache() const { return QFile::encodeName(m_dir + "cache"); }
    QByteArray dir() const { return QFile::encodeName(m_dir); }
    // Starts the tool asynchronously with standard output discarded. The QProcess is a child of
    // the test object, so it lives until that object is destroyed, not just until the end of the
    // test.
    QProcess* Start(const QStringList& args);

    QTemporaryDir* m_tmp = nullptr;
    QString m_dir;
};

void TestWlHostile::init()
{
    TestEnv::requireIsolation();
    m_tmp = new QTemporaryDir(TestEnv::tmpDir() + "/hostile-XXXXXX");
    m_dir = m_tmp->path() + "/";
    // The work directory exists before any run and is then limited to its owner.
    QVERIFY(QDir().mkpath(work()));
    QFile::setPermissions(work(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestWlHostile::cleanup()
{
    delete m_tmp;
    m_tmp = nullptr;
}

QProcess* TestWlHostile::Start(const QStringList& args)
{
    auto* p = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every process started here shares one work directory, which is what makes concurrent runs
    // meet there.
    env.insert("XDG_CACHE_HOME", m_dir + "cache");
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(m_dir);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(TestEnv::program("quillon-wl-tool"), args);
    return p;
}

void TestWlHostile::concurrentAppends_data()
{
    // The four rows cross two choices: one shared library or two, and which add run starts first.
    QTest::addColumn<bool>("sameLibrary");
    QTest::addColumn<bool>("secondFirst");
    QTest::newRow("one library") << true << false;
    QTest::newRow("one library, other order") << true << true;
    QTest::newRow("two libraries") << false << false;
    QTest::newRow("two libraries, other order") << false << true;
}

// Two -append runs at once (as the settings tool, the daemon and the user
// may start them): no word is lost; a run either adds its words or fails.
void TestWlHostile::concurrentAppends()
{
    QFETCH(bool, sameLibrary);
    QFETCH(bool, secondFirst);
    const QStringList chars = PlainCharacters();
    QCOMPARE(chars.size(), 80);
    // The four ranges are disjoint pair numbers (0 to 2000, 2000 to 3000, 3000 to 4500 and 4500 to
    // 6000), so no word appears in two lists.
    const QStringList base1 = Words(chars, 0, 2000);
    const QStringList base2 = Words(chars, 2000, 1000);
    const QStringList add1 = Words(chars, 3000, 1500);
    const QStringList add2 = Words(chars, 4500, 1500);
    QVERIFY(WriteAll(m_dir + "base1.txt", Lines(base1)));
    QVERIFY(WriteAll(m_dir + "base2.txt", Lines(base2)));
    QVERIFY(WriteAll(m_dir + "add1.txt", Lines(add1)));
    QVERIFY(WriteAll(m_dir + "add2.txt", Lines(add2)));

    // Each round uses new library names, so the second round races again on freshly built
    // libraries.
    for (int round = 0; round < 2; ++round) {
        const QString lib1 = QString("one-%1.uwl").arg(round);
        const QString lib2 = sameLibrary ? lib1 : QString("two-%1.uwl").arg(round);
        // The base libraries are built one after another and must finish first; only the two add
        // runs overlap.
        QCOMPARE(Start({"-append", "base1.txt", lib1})->waitForFinished(120000), true);
        if (!sameLibrary)
            QCOMPARE(Start({"-append", "base2.txt", lib2})->waitForFinished(120000), true);

        // With secondFirst set, the add2 run is started first.
        QProcess* first = Start({"-append", secondFirst ? "add2.txt" : "add1.txt", secondFirst ? lib2 : lib1});
        QProcess* second = Start({"-append", secondFirst ? "add1.txt" : "add2.txt", secondFirst ? lib1 : lib2});
        QVERIFY(first->waitForFinished(120000));
        QVERIFY(second->waitForFinished(120000));
        // Whatever the start order, ok1 is always the add1 run on lib1 and ok2 is always the add2
        // run on lib2.
        const bool ok1 = (secondFirst ? second : first)->exitCode() == 0;
        const bool ok2 = (secondFirst ? first : second)->exitCode() == 0;
        // At least one run must succeed. A run that fails must add none of its words.
        QVERIFY(ok1 || ok2);

        if (sameLibrary) {
            // When both runs succeed, expected holds 2000 + 1500 + 1500 = 5000 words.
            QStringList expected = base1;
            if (ok1)
                expected += add1;
            if (ok2)
                expected += add2;
            QCOMPARE(WordsIn(m_dir + lib1), Sorted(expected));
        } else {
            QCOMPARE(WordsIn(m_dir + lib1), Sorted(ok1 ? base1 + add1 : base1));
            QCOMPARE(WordsIn(m_dir + lib2), Sorted(ok2 ? base2 + add2 : base2));
        }
    }
    // Nothing of a run is left under a name of its own.
    QCOMPARE(QDir(work()).entryList({"*.txt.*", "*.uwl.*", "rebuild-*", "convert-*"}, QDir::AllEntries | QDir::System),
             QStringList());
}

// Links planted in the work directory under the names of the files the tool
// leaves there are replaced, never written through.
void TestWlHostile::plantedLinksInWorkDirectory()
{
    // All four work-file names point at one file outside the work directory, so any write through
    // a link would change its content.
    const QByteArray precious = "precious\n";
    QVERIFY(WriteAll(m_dir + "victim", precious));
    for (const char* name : {"wordlib.uwl", "tmp_user.uwl", "wordlib_middle_file.txt", "tessel_middle.txt"})
        QVERIFY(QFile::link(m_dir + "victim", work() + name));
    QVERIFY(WriteAll(m_dir + "src.txt", "中国\n你好\n"));
    QVERIFY(WriteAll(m_dir + "t.txt", "名称=甲\n作者=乙\n编辑=1\n西安 xi'an 1\n"));
    QVERIFY(WriteAll(m_dir + "user.uwl", PyBuild("a", "b", 1, QJsonArray{QJsonArray{"长城", "chang'cheng", 3}})));

    // Each command must exit 0 with the links in place.
    QCOMPARE(Run({"-create", "src.txt", "", "名字", "作者"}, cache(), dir()).status, 0);
    QCOMPARE(Run({"-append", "src.txt", "user.uwl"}, cache(), dir()).status, 0);
    QCOMPARE(Run({"-combine-uwl-text", "t.txt", "user.uwl"}, cache(), dir()).status, 0);
    QVERIFY(WriteAll(m_dir + "w.txt", "西安 xi'an 1\n长城 chang'cheng 1\n"));
    QCOMPARE(Run({"-append-txt-to-uwl", "w.txt", "user.uwl"}, cache(), dir()).status, 0);

    // The victim's unchanged bytes show that no run wrote through any of the four links.
    QCOMPARE(ReadAll(m_dir + "victim"), precious);
    QCOMPARE(WordsIn(work() + "wordlib.uwl"), Sorted({"中国", "你好"}));
    // tmp_user.uwl is expected to hold only the template word from t.txt.
    QCOMPARE(WordsIn(work() + "tmp_user.uwl"), QStringList{"西安"});
    QCOMPARE(WordsIn(m_dir + "user.uwl"), Sorted({"长城", "中国", "你好", "西安"}));
    // The files written are the tool's own; the work files are never
    // written (the libraries are rebuilt in memory), so their links stay
    // untouched.
    for (const char* name : {"wordlib.uwl", "tmp_user.uwl"})
        QVERIFY2(!QFileInfo(work() + name).isSymLink(), name);
    // The two text work files must still be links to the victim.
    for (const char* name : {"wordlib_middle_file.txt", "tessel_middle.txt"})
        QCOMPARE(QFileInfo(work() + name).symLinkTarget(), m_dir + "victim");
}

// A library holding one word many times (what -combine-uwl-text can make):
// the word-only export keys the copies 中国, 中国_, 中国__ ... in linear
// time, and -append keeps every copy.
void TestWlHostile::repeatedWord()
{
    // Each copy gets a different frequency i, and 银行 and 中国人 are added, so the library holds
    // copies + 2 entries.
    constexpr int copies = 20000;
    QJsonArray words;
    words.append(QJsonArray{"银行", "yin'hang", 5});
    for (int i = 0; i < copies; ++i)
        words.append(QJsonArray{"中国", "zhong'guo", i});
    words.append(QJsonArray{"中国人", "zhong'guo'ren", 1});
    QVERIFY(WriteAll(m_dir + "rep.uwl", PyBuild("a", "b", 1, words)));

    QCOMPARE(Run({"-export-only-word", "rep.uwl", "only.txt"}, cache(), dir()).status, 0);
    // Every copy is exported as plain 中国; no underscore suffix appears in the text. Then come 中国人
    // and 银行hang, exactly as these bytes.
    const QByteArray expected = QByteArray("中国\n").repeated(copies) + "中国人\n银行hang\n";
    QCOMPARE(ReadAll(m_dir + "only.txt"), expected);

    QVERIFY(WriteAll(m_dir + "add.txt", "中国\n西安\n"));
    QCOMPARE(Run({"-append", "add.txt", "rep.uwl"}, cache(), dir()).status, 0);
    const QStringList after = WordsIn(m_dir + "rep.uwl");
    // The appended 中国 adds no further copy, while 西安 is added once, so the total is 20000 + 2 + 1
    // = copies + 3.
    QCOMPARE(after.count("中国"), copies);
    QCOMPARE(after.count("西安"), 1);
    QCOMPARE(after.size(), copies + 3);
}

void TestWlHostile::namesThatAreNotUtf8_data()
{
    // Besides the listed placeholders, $N is a library that does not exist yet, $W a word list
    // with pinyin and $F a list of a word followed by a frequency.
    QTest::addColumn<QList<QByteArray>>("args");    // $S source, $L library, $T text, $X annotated
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");          // the file written, by its bytes
    QTest::addColumn<QStringList>("words");          // of the library written, or lines of a text

    const QStringList created{"中国", "你好"};
    const QStringList both{"中国", "你好", "长城"};
    QTest::newRow("-create") << QList<QByteArray>{"-create", "$X", "$N", "n", "a"} << 0 << QByteArray("$N") << created;
    QTest::newRow("-append") << QList<QByteArray>{"-append", "$X", "$L"} << 0 << QByteArray("$L") << both;
    QTest::newRow("-import") << QList<QByteArray>{"-import", "$S", "$N"} << 0 << QByteArray("$N") << created;
    QTest::newRow("-combine-uwl-text") << QList<QByteArray>{"-combine-uwl-text", "$S", "$L"} << 0
                                       << QByteArray("$L") << both;
    QTest::newRow("-append-txt-to-uwl") << QList<QByteArray>{"-append-txt-to-uwl", "$W", "$L"} << 0
                                        << QByteArray("$L") << both;
    // Exit status 1 is expected here, with the library left holding only 长城.
    QTest::newRow("-remove-dumplicate") << QList<QByteArray>{"-remove-dumplicate", "$L"} << 1 << QByteArray("$L")
                                        << QStringList{"长城"};
    QTest::newRow("-export") << QList<QByteArray>{"-export", "$L", "$T"} << 0 << QByteArray("$T")
                             << QStringList{"名称=a", "作者=b", "编辑=1", "", "长城 chang'cheng 3"};
    QTest::newRow("-export-without-header") << QList<QByteArray>{"-export-without-header", "$L", "$T"} << 0
                                            << QByteArray("$T") << QStringList{"长城 chang'cheng 3"};
    QTest::newRow("-export-only-word") << QList<QByteArray>{"-export-only-word", "$L", "$T"} << 0
                                       << QByteArray("$T") << QStringList{"长chang城"};
    // Exit status 1 is expected, and yet the output text holds the converted line.
    QTest::newRow("-to-import-format") << QList<QByteArray>{"-to-import-format", "$F", "$T"} << 1
                                       << QByteArray("$T") << QStringList{"中国 zhong'guo 5000"};
}

// Names are bytes: a source, library or output whose name is not UTF-8 (in
// a directory whose name is not either) is used as it is, in every command.
void TestWlHostile::namesThatAreNotUtf8()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QStringList, words);
    // Bytes 0xFF and 0xFE never occur in UTF-8, so the directory's own name is not UTF-8.
    const QByteArray sub = dir() + "d\xff\xfe/";
    QCOMPARE(::mkdir(sub.constData(), 0700), 0);
    // Writes by byte path with POSIX calls. It returns true only when one write put down the whole
    // buffer.
    const auto put = [](const QByteArray& path, const QByteArray& bytes) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        ::close(fd);
        return ok;
    };
    static const QByteArray library = PyBuild("a", "b", 1, QJsonArray{QJsonArray{"长城", "chang'cheng", 3}});
    // Every name ends in a lone Latin-1 byte (0xE4 or 0xE9) before its suffix, which is not valid
    // UTF-8.
    QMap<QByteArray, QByteArray> names{{"$X", sub + "src\xe4.txt"}, {"$S", sub + "text\xe4.txt"},
                                       {"$W", sub + "words\xe4.txt"}, {"$F", sub + "plain\xe4.txt"},
                                       {"$L", sub + "lib\xe9.uwl"},  {"$N", sub + "new\xe9.uwl"},
                                       {"$T", sub + "out\xe9.txt"}};
    QVERIFY(put(names["$X"], "中国\n你好\n"));
    QVERIFY(put(names["$S"], "名称=n\n作者=a\n编辑=1\n中国 zhong'guo 1\n你好 ni'hao 1\n"));
    QVERIFY(put(names["$W"], "中国 zhong'guo 1\n你好 ni'hao 1\n"));
    QVERIFY(put(names["$F"], "中国5000\n"));
    QVERIFY(put(names["$L"], library));
    // Replaces the placeholders with their byte paths. Other arguments such as "-create" or "n"
    // fall through value's default unchanged.
    for (QByteArray& arg : args)
        arg = names.value(arg, arg);

    QCOMPARE(Run(args, cache(), dir()).status, status);
    // Read through a plain name: the reader takes text paths.
    const QString copy = m_dir + "copy";
    QFile in;
    // Opens by byte path and hands the descriptor to QFile, which closes it through
    // AutoCloseHandle.
    const int fd = ::open(names[output].constData(), O_RDONLY);
    QVERIFY2(fd >= 0, names[output].constData());
    QVERIFY(in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray bytes = in.readAll();
    QVERIFY(WriteAll(copy, bytes));
    // A text output is compared as trimmed lines; a library is read back through its copy.
    if (output == "$T")
        QCOMPARE(QString::fromUtf8(bytes).trimmed(), words.join('\n'));
    else
        QCOMPARE(WordsIn(copy), Sorted(words));
    // Nothing was written under another name.
    DIR* d = ::opendir(dir().constData());
    QVERIFY(d);
    int top = 0;
    while (const dirent* e = ::readdir(d))
        top += qstrcmp(e->d_name, ".") && qstrcmp(e->d_name, "..") ? 1 : 0;
    ::closedir(d);
    // The top directory must hold exactly three entries, so no file was written beside the
    // subdirectory.
    QCOMPARE(top, 3);  // cache, the directory, the copy
    d = ::opendir(sub.constData());
    QVERIFY(d);
    QStringList strays;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name = sub + e->d_name;
        // A library's lock file lies beside it, under its own name.
        const QByteArray entry(e->d_name);
        // Accepts a lock file: a name starting with '.', followed by one of the names, then
        // ".lock". For example, ".lib\xe9.uwl.lock" beside lib\xe9.uwl. chopped(5) removes
        // ".lock".
        const bool lockOfOne = entry.startsWith('.') && entry.endsWith(".lock")
            && names.values().contains(sub + entry.mid(1).chopped(5));
        // A ".bak" file beside one of the names is also allowed. Anything else is a stray.
        if (qstrcmp(e->d_name, ".") && qstrcmp(e->d_name, "..") && !names.values().contains(name) &&
            !(name.endsWith(".bak") && names.values().contains(name.chopped(4))) && !lockOfOne)
            strays << QString::fromUtf8(e->d_name);
    }
    ::closedir(d);
    QCOMPARE(strays, QStringList());
}

void TestWlHostile::failedExportLeavesNoPartialFile_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    // -export and -export-without-header exit 0 yet print the failure line. An empty expected
    // output means the printed text is not checked.
    QTest::newRow("-export") << QList<QByteArray>{"-export", "big.uwl", "out.txt"} << 0
                             << QByteArray("导出失败, 请阅读err.log文件\n");
    QTest::newRow("-export-without-header") << QList<QByteArray>{"-export-without-header", "big.uwl", "out.txt"} << 0
                                            << QByteArray("导出失败, 请阅读err.log文件\n");
    QTest::newRow("-export-only-word") << QList<QByteArray>{"-export-only-word", "big.uwl", "out.txt"} << 255
                                       << QByteArray();
    QTest::newRow("-to-import-format") << QList<QByteArray>{"-to-import-format", "plain.txt", "out.txt"} << 1
                                       << QByteArray();
}

// A disk that fills up during an export (RLIMIT_FSIZE) fails the export:
// no partial text under the name, an older file there stays.
void TestWlHostile::failedExportLeavesNoPartialFile()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    const QStringList chars = PlainCharacters();
    QJsonArray words;
    QByteArray plain;
    // 1500 distinct words, each with frequency 7. plain.txt holds each word followed by 5000.
    for (const QString& word : Words(chars, 0, 1500)) {
        words.append(QJsonArray{word, Pinyin(word), 7});
        plain += word.toUtf8() + "5000\n";
    }
    QVERIFY(WriteAll(m_dir + "plain.txt", plain));
    QVERIFY(WriteAll(m_dir + "big.uwl", PyBuild("a", "b", 1, words)));
    // The library must be over 16384 bytes, twice the 8192-byte file size limit set below.
    QVERIFY(QFileInfo(m_dir + "big.uwl").size() > 16384);
    Limits limits;
    limits.fileSize = 8192;

    const RawRun fresh = Run(args, cache(), dir(), limits);
    QCOMPARE(fresh.status, status);
    if (!out.isEmpty())
        QCOMPARE(fresh.out, out);
    // First run with no output file: after the failure, nothing may exist under the name.
    QVERIFY(!QFileInfo::exists(m_dir + "out.txt"));

    QVERIFY(WriteAll(m_dir + "out.txt", "older\n"));
    // Second run over an older file: it must keep its bytes, and no hidden temporary file named
    // after it may remain.
    QCOMPARE(Run(args, cache(), dir(), limits).status, status);
    QCOMPARE(ReadAll(m_dir + "out.txt"), QByteArray("older\n"));
    QCOMPARE(QDir(m_dir).entryList({".out.txt*"}, QDir::Hidden | QDir::Files), QStringList());
}

void TestWlHostile::overLongLineWithBoundedMemory_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QByteArray>("head");  // what comes before the long line
    QTest::addColumn<QByteArray>("tail");  // and after it
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("errorFile");
    QTest::newRow("-append") << QList<QByteArray>{"-append", "long.txt", "lib.uwl"} << QByteArray("你好\n")
                             << QByteArray("西安\n") << 255 << QByteArray("#第2行太长,不能作为词存入词库!\n");
    QTest::newRow("-create") << QList<QByteArray>{"-create", "long.txt", "lib.uwl", "a", "b"} << QByteArray("你好\n")
                             << QByteArray("西安\n") << 255 << QByteArray("#第2行太长,不能作为词存入词库!\n");
    QTest::newRow("-import") << QList<QByteArray>{"-import", "long.txt", "lib.uwl"}
                             << QByteArray("名称=a\n作者=b\n编辑=1\n你好 ni'hao 1\n") << QByteArray("西安 xi'an 1\n")
                             << 0 << QByteArray();
    QTest::newRow("-append-txt-to-uwl") << QList<QByteArray>{"-append-txt-to-uwl", "long.txt", "lib.uwl"}
                                        << QByteArray() << QByteArray("西安 xi'an 1\n") << 0
                                        << QByteArray("#导入失败[1]条!\n");
    QTest::newRow("-to-import-format") << QList<QByteArray>{"-to-import-format", "long.txt", "out.txt"}
                                       << QByteArray("你好5000\n") << QByteArray("西安5000\n") << 1 << QByteArray();
}

// 64 MiB without a line end, read by a process whose heap may not grow past
// 48 MiB: the line is refused, the rest still read.
void TestWlHostile::overLongLineWithBoundedMemory()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    QFETCH(int, status);
    QFETCH(QByteArray, errorFile);
    QFile file(m_dir + "long.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(head);
    // Each block is 6 bytes × 65536 = 393216 bytes. Writing until at least 64 MiB takes 171
    // blocks, which is 67239936 bytes.
    const QByteArray block = QByteArray("中国").repeated(1 << 16);
    for (int written = 0; written < (64 << 20); written += block.size())
        file.write(block);
    file.write("\n" + tail);
    file.close();

    Limits limits;
    // 48 MiB is 50331648 bytes, less than the line, so the whole line never fits on the heap.
    limits.data = 48 << 20;
    const RawRun r = Run(args, cache(), dir(), limits);
    QCOMPARE(r.status, status);
    if (!errorFile.isEmpty())
        QVERIFY2(ReadAll(work() + "wordlib_file_error_info.txt").endsWith(errorFile),
                 ReadAll(work() + "wordlib_file_error_info.txt").left(400).constData());
    // -to-import-format must convert both the head and tail words. -append-txt-to-uwl has no head,
    // so only 西安 lands. The other commands land 你好 and 西安.
    if (args[0] == "-to-import-format")
        QCOMPARE(ReadAll(m_dir + "out.txt"), QByteArray("你好 ni'hao 5000\n西安 xi'an 5000\n"));
    else if (args[0] == "-append-txt-to-uwl")
        QCOMPARE(WordsIn(m_dir + "lib.uwl"), Sorted({"西安"}));
    else
        QCOMPARE(WordsIn(m_dir + "lib.uwl"), Sorted({"你好", "西安"}));
}

QTEST_APPLESS_MAIN(TestWlHostile)
#include "tst_wlhostile.moc"
