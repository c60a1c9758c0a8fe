// The writers of libraries where their save goes wrong: a file-size limit
// (ulimit -f) with the limit's own default signal, for the two command-line
// tools, the daemon putting the backup over a damaged user library and the
// settings tool importing typed words or a list from a file, the last two
// with the engine held from saving meanwhile; and a merge killed in the
// middle of its save. The real programs run; the library and what lies
// beside it are checked afterwards (read back by tests/pyuwl), what the
// engine was told on the bus, and what reached the server: a library left
// damaged never does. The same limit on the settings tool's save of its
// settings (应用) and on the daemon's log.

#include "busobserver.h"
#include "config.h"
#include "drivenprogram.h"
#include "fakeserver.h"
#include "filesizelimit.h"
#include "fulldisk.h"
#include "laterstart.h"
#include "launchtoken.h"
#include "programrun.h"
#include "signalprocess.h"
#include "stopatpreload.h"
#include "testenv.h"
#include "utils.h"
#include "waitfor.h"
#include "writerstest.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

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

// The daemon, started with the file-size limit (if any) in place and killed
// when the test is done with it. The signal stays at its default in the
// program: a handled signal is reset by exec, and only the program itself
// may ignore it.
class LimitedDaemon {
public:
    explicit LimitedDaemon(std::optional<rlim_t> limit)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        std::optional<FileSizeLimit> limited;
        if (limit)
            limited.emplace(*limit, FileSizeLimit::Refusals::Counted);
        m_process.start(TestEnv::program(QStringLiteral("quillon-daemon-fcitx")), QStringList());
        m_started = m_process.waitForStarted(30000);
    }
    ~LimitedDaemon()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    LimitedDaemon(const LimitedDaemon&) = delete;
    LimitedDaemon& operator=(const LimitedDaemon&) = delete;

    bool started() const { return m_started; }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    bool m_started = false;
};

// Hidden names beside a library that stay for the next writer: its lock
// file, and the file in which the settings tool's runs take their turns.
bool StaysForTheNextWriter(const QString& name)
{
    return name.endsWith(QLatin1String(".lock")) || name.endsWith(QLatin1String(".turn"));
}

// What replacements left beside `file` that ended before their rename: the
// hidden names other than those that stay for the next writer.
QStringList LeftBeside(const QString& file)
{
    QStringList left;
    for (const QString& name : HiddenBeside(file)) {
        if (!StaysForTheNextWriter(name))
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

// The user library the settings tool and the daemon use while logged out,
// or the one of `login`.
QString UserLibrary(const QString& login = QString())
{
    return TestEnv::configDir() + QStringLiteral("wordlib/")
        + (login.isEmpty() ? QString() : login + QLatin1Char('/')) + QStringLiteral("user.uwl");
}

const char kUpload[] = "/taskapi/v1/dict/customupload";

// The daemon's server: it holds a copy of the user library (`serverLibrary`)
// uploaded last from this machine, so a round finds the MD5s different and
// sends the local library; every upload is taken.
QJsonObject DaemonScenario(const FakeServer& server, const QByteArray& serverLibrary)
{
    QJsonObject scenario = FakeServer::devScenario();
    scenario.insert(QStringLiteral("/taskapi/v1/dict/customdownload"),
                    FakeServer::json(QJsonObject{
                        {"code", "200"},
                        {"message", "ok"},
                        {"newinfo", QJsonObject{{"md5", QString::fromLatin1(QCryptographicHash::hash(
                                                                serverLibrary, QCryptographicHash::Md5).toHex())},
                                                {"addr", server.url(QStringLiteral("/files/user.uwl"))},
                                                {"clientid", Utils::GethostMac()}}}}));
    scenario.insert(QStringLiteral("/files/user.uwl"), FakeServer::bytes(serverLibrary));
    scenario.insert(QStringLiteral("POST ") + QLatin1String(kUpload),
                    FakeServer::envelope(QStringLiteral("200"), QJsonObject{{"md5", "0123456789abcdef0123456789abcdef"}}));
    return scenario;
}

// The daemon's log says its round is over: it sent the library, or said why
// it sent nothing.
bool RoundOver(const QString& log)
{
    return log.contains(QLatin1String("nothing uploaded")) || log.contains(QLatin1String("logined state process return:"))
        || log.contains(QLatin1String("unlogined state upload user wordlib"));
}

// What writers of `file` left beside it: its hidden names other than those
// that stay for the next writer (other files of the folder have writers of
// their own).
QStringList LeftBesideOf(const QString& file)
{
    const QString own = QLatin1Char('.') + QFileInfo(file).fileName() + QLatin1Char('.');
    QStringList left;
    for (const QString& name : HiddenBeside(file)) {
        if (name.startsWith(own) && !StaysForTheNextWriter(name))
            left << name;
    }
    return left;
}

// What the engine was told, in order, without the value's type:
// "userWordlibCanSave 0", "loadWordlib", ...
QStringList EngineHeard(const QStringList& seen)
{
    static const QRegularExpression notice(QStringLiteral("^engine (\\w+) [a-z]:(.*)$"));
    QStringList heard;
    for (const QString& line : seen) {
        const QRegularExpressionMatch match = notice.match(line);
        if (match.hasMatch())
            heard << (match.captured(1) + QLatin1Char(' ') + match.captured(2)).trimmed();
    }
    return heard;
}

// Starting a program and reaching its step on a loaded machine.
constexpr int kStepMs = 60000;

QString SettingsFilePath() { return TestEnv::configDir() + QStringLiteral("config.ini"); }

// A settings file the settings tool reads, with only a few of its keys: its
// save adds the others.
const QByteArray kFewSettings = "[basic]\nskinfont=1\n\n"
                                "[wordlib]\nselected_wordlibs=\",sifa.uwl,names.uwl,addr.uwl,government.uwl\"\n";

// What lies beside the settings file under its name, and the copies the
// settings writers left in the work directory.
QStringList SettingsFileAndLeft()
{
    QStringList names = QDir(TestEnv::configDir())
                            .entryList({QStringLiteral("config.ini*"), QStringLiteral(".config.ini*")},
                                       QDir::AllEntries | QDir::Hidden | QDir::System);
    names += QDir(TestEnv::cacheHome() + QStringLiteral("/quillon"))
                 .entryList({QStringLiteral("settings-*")}, QDir::AllEntries | QDir::Hidden);
    return names;
}

QString DaemonLogPath() { return TestEnv::configDir() + QStringLiteral("config_tools.log"); }

// Whole lines of the log's form ("yyyy-MM-dd hh:mm:ss text" and "\r\n"),
// `size` bytes in all.
QByteArray LogLines(qint64 size)
{
    QByteArray lines;
    for (int n = 0; lines.size() < size; ++n) {
        QByteArray line = "2026-03-05 09:07:02 an earlier line " + QByteArray::number(n).rightJustified(6, '0');
        const qint64 left = size - lines.size() - line.size() - 2;
        // The last line takes what is left; none is shorter than the others.
        if (left < 2 * (line.size() + 2))
            line += QByteArray(int(std::max<qint64>(left, 0)), '.');
        lines += line + "\r\n";
    }
    return lines;
}

// Why `log` holds a line that is not whole, or empty when none.
QString CutLine(const QByteArray& log)
{
    static const QRegularExpression whole(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d .*\r$"));
    if (!log.isEmpty() && !log.endsWith('\n'))
        return QStringLiteral("ends in the middle of a line: ") + QString::fromUtf8(log.right(60));
    QList<QByteArray> lines = log.split('\n');
    lines.removeLast();
    for (const QByteArray& line : qAsConst(lines)) {
        if (!whole.match(QString::fromUtf8(line)).hasMatch())
            return QStringLiteral("a cut line: ") + QString::fromUtf8(line);
    }
    return QString();
}

}  // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sizeLimit_data();
    void sizeLimit();
    void sizeLimitWithEngineHeld_data();
    void sizeLimitWithEngineHeld();
    void settingsSavedUnderSizeLimit_data();
    void settingsSavedUnderSizeLimit();
    void daemonLogUnderSizeLimit_data();
    void daemonLogUnderSizeLimit();
    void daemonLogKeepsItsHistory_data();
    void daemonLogKeepsItsHistory();
    void interruptedMerge_data();
    void interruptedMerge();

private:
    // The daemon's run (under the limit when one is given): what its log
    // says once its first round is over, and what the engine heard until
    // it was let save again.
    QString daemonRound(std::optional<rlim_t> limit, QStringList& heard);
    // The settings tool's run under the limit, the engine held from the
    // import on: the notice its end shows. Typed words, or the list in
    // `listFile` (文本导入).
    QString settingsToolImports(rlim_t limit, QStringList& heard, const QString& listFile = QString());
    // The settings tool's 应用 under the limit (none: RLIM_INFINITY): the
    // notice it shows, or empty when the settings file became `saved` (empty:
    // changed) without one; what the bus carried until the tool ended.
    QString settingsToolApplies(rlim_t limit, const QByteArray& saved, QStringList& heard);
    // One start of the daemon (under the limit when one is given), ended by
    // SIGTERM once it has taken its name on the bus: what went wrong, or
    // empty.
    QString daemonStartsAndEnds(std::optional<rlim_t> limit);

    QStringList m_seed;
    QStringList m_block;
    FakeServer m_server;
    // A user library of many pages, made by the word-library tool.
    QByteArray m_userLibrary;
    // The server's copy of it, holding other words.
    QByteArray m_serverLibrary;
    // What the settings tool's 应用 makes of kFewSettings.
    QByteArray m_appliedSettings;
};

void TestSaveFaults::initTestCase()
{
    TestEnv::requireIsolation();
    m_seed = MadeWords(0, 40);
    m_block = MadeWords(100, 40);
    // The daemon and the settings tool ask the server nothing that matters
    // here; every program finds it all the same.
    FakeServer::Options options;
    options.lifetimeSec = 600;
    QVERIFY2(m_server.start(FakeServer::devScenario(), options), qPrintable(m_server.errorString()));
    QVERIFY(m_server.writeServerIni());
    const QString made = TestEnv::tmpDir() + QStringLiteral("/many-pages.uwl");
    QVERIFY(MakeLibrary(MadeWords(0, 400), made));
    m_userLibrary = TestEnv::readFile(made);
    // Well above what the programs write besides (settings, logs).
    QVERIFY2(m_userLibrary.size() >= 8192, qPrintable(QString::number(m_userLibrary.size())));
    QVERIFY(MakeLibrary(MadeWords(500, 20), made));
    m_serverLibrary = TestEnv::readFile(made);
}

void TestSaveFaults::init()
{
    Config::SetIsLogin(0);
    Config::SetLoginId(QString());
    QVERIFY(m_server.setScenario(FakeServer::devScenario()));
    m_server.clearRequests();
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
    // Why, on standard error and in the error file the settings tool shows.
    QTest::addColumn<bool>("saysWhy");
    const QString saveFailed = QStringLiteral("保存词库失败！词库：");
    QTest::newRow("merge in place") << kMergeTool << QStringList{"$L", "$B", "$L"} << 1 << "$L" << saveFailed << false;
    QTest::newRow("merge into a new library") << kMergeTool << QStringList{"$L", "$B", "$O"} << 1 << "$O" << saveFailed
                                              << false;
    QTest::newRow("increment") << kMergeTool << QStringList{"-getIncrement", "$L", "$B", "$O"} << 0 << "$O"
                               << saveFailed << false;
    QTest::newRow("duplicate removal in place")
        << kMergeTool << QStringList{"-remove-dumplicate", "$L", "$L"} << 0 << "$L" << saveFailed << false;
    // The word-library tool says a failed save as every failure that
    // changed nothing, with why its write failed; its duplicate removal says
    // nothing by its command line (status 1 whatever the outcome), and
    // leaves the library whole.
    const QString failed = QStringLiteral("创建失败, 导库失败！");
    QTest::newRow("words appended") << kWlTool << QStringList{"-append", "$T", "$L"} << 255 << "$L" << failed << true;
    QTest::newRow("list combined") << kWlTool << QStringList{"-combine-uwl-text", "$T", "$L"} << 255 << "$L"
                                   << failed << true;
    QTest::newRow("library made") << kWlTool << QStringList{"-create", "$T", "$O", "名字", "作者"} << 255 << "$O"
                                  << failed << true;
    QTest::newRow("duplicates removed") << kWlTool << QStringList{"-remove-dumplicate", "$L"} << 1 << "$L"
                                        << QString() << false;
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
    QFETCH(bool, saysWhy);
    target = Expanded({target}).first();
    const QString errorFile = TestEnv::cacheHome() + QStringLiteral("/quillon/wordlib_file_error_info.txt");
    QFile::remove(errorFile);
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
    if (saysWhy) {
        static const QRegularExpression why(QStringLiteral("无法完整写入“[^”]+”，超出了系统对文件大小的限制"));
        QVERIFY2(QString::fromUtf8(run.err).contains(why), qPrintable(output));
        const QString shown = QString::fromUtf8(TestEnv::readFile(errorFile));
        QVERIFY2(shown.contains(why), qPrintable(shown));
    }
    bool exists = false;
    QCOMPARE(TestEnv::readFile(target, &exists), before);
    QCOMPARE(exists, existed);
    QCOMPARE(LeftBeside(target), QStringList());
}

void TestSaveFaults::sizeLimitWithEngineHeld_data()
{
    // "daemon": the round finds user.uwl damaged and puts the sound
    // user.uwl.bak (the library) over it; "settings tool": typed words are
    // imported into the library.
    QTest::addColumn<QString>("program");
    // The daemon's account: logged out (""), or the login id.
    QTest::addColumn<QString>("login");
    // The daemon's damaged user.uwl, in bytes: past the limit too, or within.
    QTest::addColumn<int>("damagedSize");
    // What the program says where it says failures (the daemon's log, the
    // import's notice), a pattern.
    QTest::addColumn<QString>("said");
    // What the engine hears of the hold (and, from the settings tool, of
    // the library), in order.
    QTest::addColumn<QStringList>("heard");
    // The limit against the library's size: one block below it, or room for
    // the library but not for what an import makes of it.
    QTest::addColumn<int>("overLibrary");
    const QStringList held{"userWordlibCanSave 0", "userWordlibCanSave 1"};
    const QStringList imported{"userWordlibCanSave 0", "loadWordlib", "userWordlibCanSave 1"};
    const QString backupCut = QStringLiteral("replace user\\.uwl failed:cannot write .+: File too large\n");
    const QString copyCut = QStringLiteral(
        "cannot keep the damaged user\\.uwl aside, user\\.uwl left as it is:cannot write .+: File too large\n");
    for (const QString& login : {QString(), QStringLiteral("alice")}) {
        const QByteArray account = login.isEmpty() ? QByteArray("logged out") : QByteArray("logged in");
        QTest::newRow(("daemon, " + account + ": the damaged library kept aside, the backup past the limit").constData())
            << "daemon" << login << 3000 << backupCut << held << -1024;
        QTest::newRow(("daemon, " + account + ": the damaged library past the limit").constData())
            << "daemon" << login << -1 << copyCut << held << -1024;
    }
    QTest::newRow("settings tool: typed words imported")
        << "settings tool" << QString() << 0 << QStringLiteral("^导入失败！\n无法完整写入“.+”，超出了系统对文件大小的限制$")
        << imported << -1024;
    // The word-library tool's own write of the library fails: it says why
    // in its error file, which the notice shows.
    QTest::newRow("settings tool: a list imported from a file (文本导入)")
        << "settings tool: file" << QString() << 0
        << QStringLiteral("^导库失败！\n无法完整写入“.+”，超出了系统对文件大小的限制$") << imported << 2048;
}

// Past the limit, one block (of ulimit -f) below the library, the write
// fails instead of ending the program: the program says so where it says
// failures, lets the engine save again, leaves the library as it was with
// nothing of the replacement beside it, and goes on. The daemon's library
// stays damaged, so its round sends nothing to the server (logged in or
// not) and says why; the next round, without the limit, repairs the library
// and sends the restored words.
void TestSaveFaults::sizeLimitWithEngineHeld()
{
    QFETCH(QString, program);
    QFETCH(QString, login);
    QFETCH(int, damagedSize);
    QFETCH(QString, said);
    QFETCH(QStringList, heard);
    QFETCH(int, overLibrary);
    const QString library = UserLibrary(login);
    QVERIFY(QDir(QFileInfo(UserLibrary()).path()).removeRecursively());
    const rlim_t limit = rlim_t(m_userLibrary.size() + overLibrary);

    QStringList seen;
    QByteArray damaged;
    if (program == QLatin1String("daemon")) {
        if (!login.isEmpty()) {
            Config::SetLoginId(login);
            Config::SetIsLogin(1);
        }
        QVERIFY(m_server.setScenario(DaemonScenario(m_server, m_serverLibrary)));
        damaged = QByteArray(damagedSize < 0 ? m_userLibrary.size() : damagedSize, 'z');
        QVERIFY(TestEnv::writeFile(library, damaged));
        QVERIFY(TestEnv::writeFile(library + ".bak", m_userLibrary));
        const QString log = daemonRound(limit, seen);
        QVERIFY2(log.contains(QRegularExpression(said)), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral(":user.uwl is damaged and could not be repaired, nothing uploaded\n")),
                 qPrintable(log));
        for (const RecordedRequest& upload : m_server.requests(QLatin1String(kUpload)))
            QVERIFY2(upload.partData("dict") != damaged, "the damaged library went to the server");
        QCOMPARE(m_server.requests(QLatin1String(kUpload)).size(), 0);
        QCOMPARE(TestEnv::readFile(library), damaged);
        QCOMPARE(TestEnv::readFile(library + ".bak"), m_userLibrary);
        // A copy kept aside is whole; one cut short is not there at all.
        bool aside = false;
        const QByteArray kept = TestEnv::readFile(library + ".damaged", &aside);
        QCOMPARE(aside, damagedSize >= 0);
        if (aside)
            QCOMPARE(kept, damaged);
        QVERIFY(!QFileInfo::exists(library + ".restored"));
    } else {
        QVERIFY(TestEnv::writeFile(library, m_userLibrary));
        // Many more words than the library holds: it outgrows any limit
        // that leaves room for it.
        const QString list = program.endsWith(QLatin1String("file"))
            ? WordsFile(MadeWords(1000, 3000), QStringLiteral("list.txt"))
            : QString();
        const QString notice = settingsToolImports(limit, seen, list);
        QVERIFY2(notice.contains(QRegularExpression(said)), qPrintable(notice));
        QCOMPARE(TestEnv::readFile(library), m_userLibrary);
        QVERIFY(!QFileInfo::exists(library + ".bak"));
        const QStringList runs = QDir(TestEnv::cacheHome() + QStringLiteral("/quillon"))
                                     .entryList({QStringLiteral("wordlib-add-*")}, QDir::AllEntries | QDir::Hidden);
        QCOMPARE(runs, QStringList());
    }
    QCOMPARE(LeftBesideOf(library), QStringList());
    // Of the notices the row names: the daemon's other tasks have their own.
    QSet<QString> named;
    for (const QString& notice : qAsConst(heard))
        named << notice.section(QLatin1Char(' '), 0, 0);
    QStringList told;
    for (const QString& notice : EngineHeard(seen)) {
        if (named.contains(notice.section(QLatin1Char(' '), 0, 0)))
            told << notice;
    }
    QCOMPARE(told, heard);
    if (program != QLatin1String("daemon"))
        return;

    // The next round, with room again: the backup goes over the damaged
    // library, the server's copy is merged in, and that goes up, once.
    seen.clear();
    const QString log = daemonRound(std::nullopt, seen);
    QVERIFY2(log.contains(QStringLiteral(":user.uwl is error and user.uwl.bak is ok \n")), qPrintable(log));
    QVERIFY2(log.contains(QRegularExpression(QStringLiteral(":(un)?logined state upload (user )?wordlib succeed\n"))),
             qPrintable(log));
    const QList<RecordedRequest> uploads = m_server.requests(QLatin1String(kUpload));
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().partData("dict"), TestEnv::readFile(library));
    QCOMPARE(QString::fromUtf8(uploads.first().partData("loginid")), login);
    QCOMPARE(Missing(Set(MadeWords(0, 400)) + Set(MadeWords(500, 20)), library), QStringList());
    QCOMPARE(TestEnv::readFile(library + ".damaged"), damaged);
    QVERIFY(!QFileInfo::exists(library + ".restored"));
}

QString TestSaveFaults::daemonRound(std::optional<rlim_t> limit, QStringList& heard)
{
    const QString logPath = TestEnv::configDir() + QStringLiteral("logs/quillon-userwordlibupdate-log");
    QFile::remove(logPath);
    const auto log = [&logPath] { return QString::fromUtf8(TestEnv::readFile(logPath)); };
    BusObserver bus;
    if (!bus.isConnected())
        return QStringLiteral("no bus");
    LimitedDaemon started(limit);
    if (!started.started())
        return QStringLiteral("the daemon did not start");
    QProcess& daemon = started.process();
    // The round goes on to the server once the repair is over, or says why
    // it does not.
    const bool over = waitFor([&] { return RoundOver(log()) || daemon.state() != QProcess::Running; }, kStepMs);
    const QString stderrText = QString::fromLocal8Bit(daemon.readAllStandardError().right(4000));
    if (!over || daemon.state() != QProcess::Running) {
        qWarning("the daemon %s (%s %d): %s", over ? "ended" : "never ended its round",
                 daemon.exitStatus() == QProcess::CrashExit ? "killed by signal" : "status", daemon.exitCode(),
                 qPrintable(stderrText));
        return log();
    }
    heard = bus.takeAll();
    if (!waitFor([&] { return EngineHeard(heard += bus.takeAll()).contains(QStringLiteral("userWordlibCanSave 1")); }, 10000))
        qWarning("the engine was never let save again");
    // Still there after its round, it leaves the usual way.
    if (SignalProcess(daemon.processId(), SIGTERM) != 0 || !daemon.waitForFinished(30000)
        || daemon.exitStatus() != QProcess::NormalExit || daemon.exitCode() != 128 + SIGTERM)
        return QStringLiteral("the daemon did not end by its way out: ") + log();
    heard += bus.takeAll();
    return log();
}

QString TestSaveFaults::settingsToolImports(rlim_t limit, QStringList& heard, const QString& listFile)
{
    BusObserver bus;
    if (!bus.isConnected())
        return QStringLiteral("no bus");
    DrivenProgram tool;
    {
        FileSizeLimit limited(limit, FileSizeLimit::Refusals::Counted);
        if (!tool.start(TestEnv::program(QStringLiteral("quillon-config-tools")),
                        {QString::fromLatin1(quillon::kLaunchToken)}))
            return QStringLiteral("the settings tool did not start");
    }
    const auto fail = [&tool](const char* what) {
        QProcess& process = tool.process();
        const QString end = process.state() != QProcess::NotRunning ? QStringLiteral("still running")
            : process.exitStatus() == QProcess::CrashExit ? QStringLiteral("killed by signal %1").arg(process.exitCode())
                                                           : QStringLiteral("ended with status %1").arg(process.exitCode());
        return QStringLiteral("%1 (the settings tool %2) %3").arg(QString::fromUtf8(what), end, tool.seen());
    };
    if (!waitFor([&] { return tool.command("shown wordlib_option_button", "shown").endsWith(" yes"); }, kStepMs))
        return fail("no window came up:");
    if (tool.command("click wordlib_option_button", "clicked").isEmpty()
        || tool.command("click add_word_push_button", "clicked").isEmpty())
        return fail("the add-words page did not open:");
    bus.takeAll();
    if (listFile.isEmpty()) {
        if (tool.command("type textEdit 香蕉", "typed").isEmpty()
            || tool.command("click import_push_button", "clicked").isEmpty())
            return fail("the import did not start:");
    } else {
        // The file is chosen as a user does: its name typed into the file
        // dialog, then Enter.
        if (tool.command("click import_from_file_push_button", "clicking").isEmpty()
            || !tool.waitUntilShown("fileNameEdit", kStepMs)
            || tool.command("type fileNameEdit " + listFile.toUtf8(), "typed").isEmpty()
            || tool.command("enter fileNameEdit", "entered").isEmpty())
            return fail("the import did not start:");
    }
    QString notice;
    if (!waitFor([&] { return !(notice = tool.text("content_label", 5000)).isEmpty() || tool.process().state() != QProcess::Running; },
                 kStepMs)
        || notice.isEmpty())
        return fail("no notice came:");
    // Read, the notice goes, and the import ends.
    if (tool.command("click ok_push_button", "clicked").isEmpty())
        return fail("the notice did not go:");
    heard = bus.takeAll();
    if (!waitFor([&] { return EngineHeard(heard += bus.takeAll()).contains(QStringLiteral("userWordlibCanSave 1")); }, 10000))
        qWarning("the engine was never let save again");
    // Still there after its failure, it leaves the usual way.
    if (tool.command("click close_push_button", "clicking").isEmpty() || !tool.process().waitForFinished(kStepMs)
        || tool.process().exitStatus() != QProcess::NormalExit || tool.process().exitCode() != 0)
        return fail("the settings tool did not end by its way out:");
    heard += bus.takeAll();
    return notice;
}

void TestSaveFaults::settingsSavedUnderSizeLimit_data()
{
    // The limit against the size of the file 应用 writes (the new one), or
    // of the file it replaces (the old one).
    QTest::addColumn<int>("underNew");
    QTest::addColumn<bool>("againstOld");
    QTest::newRow("at the new file's size") << 0 << false;
    QTest::newRow("one byte under: its last line break") << 1 << false;
    QTest::newRow("30 bytes under: within its last line") << 30 << false;
    QTest::newRow("at the old file's size") << 0 << true;
    QTest::newRow("far under, below the old file") << 1024 << true;
}

// 应用 under a file-size limit: the settings file is the old one or the new
// one, whole, with nothing beside it; a save that could not be made says so
// and why, and the engine is told nothing (no reload of a file that was not
// written, no setting ahead of the file).
void TestSaveFaults::settingsSavedUnderSizeLimit()
{
    QFETCH(int, underNew);
    QFETCH(bool, againstOld);
    QStringList heard;
    if (m_appliedSettings.isEmpty()) {
        QVERIFY(TestEnv::writeFile(SettingsFilePath(), kFewSettings));
        const QString notice = settingsToolApplies(RLIM_INFINITY, QByteArray(), heard);
        QVERIFY2(notice.isEmpty(), qPrintable(notice));
        m_appliedSettings = TestEnv::readFile(SettingsFilePath());
        QVERIFY(m_appliedSettings.size() > kFewSettings.size() + 30);
        QVERIFY2(EngineHeard(heard).contains(QStringLiteral("loadWordlib")), qPrintable(heard.join('\n')));
    }
    QVERIFY(TestEnv::writeFile(SettingsFilePath(), kFewSettings));
    const qint64 size = againstOld ? kFewSettings.size() : m_appliedSettings.size();
    const bool fits = underNew == 0 && !againstOld;

    const QString notice = settingsToolApplies(rlim_t(size - underNew), fits ? m_appliedSettings : QByteArray(), heard);
    const QByteArray after = TestEnv::readFile(SettingsFilePath());
    QCOMPARE(after, fits ? m_appliedSettings : kFewSettings);
    QCOMPARE(SettingsFileAndLeft(), QStringList{QStringLiteral("config.ini")});
    if (fits) {
        QVERIFY2(notice.isEmpty(), qPrintable(notice));
        QVERIFY2(EngineHeard(heard).contains(QStringLiteral("loadWordlib")), qPrintable(heard.join('\n')));
        return;
    }
    QCOMPARE(notice, QStringLiteral("设置保存失败！\n无法完整写入“%1”，超出了系统对文件大小的限制").arg(SettingsFilePath()));
    QCOMPARE(EngineHeard(heard), QStringList());
    for (const QString& line : qAsConst(heard))
        QVERIFY2(!line.startsWith(QLatin1String("panel ")), qPrintable(line));
}

QString TestSaveFaults::settingsToolApplies(rlim_t limit, const QByteArray& saved, QStringList& heard)
{
    heard.clear();
    BusObserver bus;
    if (!bus.isConnected())
        return QStringLiteral("no bus");
    DrivenProgram tool;
    {
        std::unique_ptr<FileSizeLimit> limited;
        if (limit != RLIM_INFINITY)
            limited = std::make_unique<FileSizeLimit>(limit, FileSizeLimit::Refusals::Counted);
        if (!tool.start(TestEnv::program(QStringLiteral("quillon-config-tools")),
                        {QString::fromLatin1(quillon::kLaunchToken)}))
            return QStringLiteral("the settings tool did not start");
    }
    const auto fail = [&tool](const char* what) {
        return QStringLiteral("%1 %2").arg(QString::fromUtf8(what), tool.seen());
    };
    if (!tool.waitUntilShown("apply_button", kStepMs))
        return fail("no window came up:");
    bus.takeAll();
    // A notice is modal: the click returns once it has been read.
    if (tool.command("click apply_button", "clicking").isEmpty())
        return fail("应用 was not pressed:");
    QString notice;
    const bool ended = waitFor(
        [&] {
            notice = tool.text("content_label", 5000);
            const QByteArray now = TestEnv::readFile(SettingsFilePath());
            return !notice.isEmpty() || (saved.isEmpty() ? now != kFewSettings : now == saved)
                || tool.process().state() != QProcess::Running;
        },
        kStepMs);
    if (!ended)
        return fail("neither a notice nor the settings came:");
    if (!notice.isEmpty() && tool.command("click ok_push_button", "clicked").isEmpty())
        return fail("the notice did not go:");
    if (tool.command("click close_push_button", "clicking").isEmpty() || !tool.process().waitForFinished(kStepMs)
        || tool.process().exitStatus() != QProcess::NormalExit || tool.process().exitCode() != 0)
        return fail("the settings tool did not end by its way out:");
    // Whatever it sent, it sent before it ended.
    heard = bus.takeAll();
    return notice;
}

void TestSaveFaults::daemonLogUnderSizeLimit_data()
{
    // The log before the daemon starts, against the limit.
    QTest::addColumn<int>("belowLimit");
    QTest::newRow("the start line does not fit whole") << 10;
    QTest::newRow("the log is at the limit") << 0;
}

// Under a file-size limit below the log's own bound the daemon's log moves
// aside as a full one does: the start line of a run after the limit was
// reached is in the log, and no line of the log or of the one moved aside
// is cut.
void TestSaveFaults::daemonLogUnderSizeLimit()
{
    QFETCH(int, belowLimit);
    const qint64 limit = 512 * 1024;
    const QString log = DaemonLogPath();
    QFile::remove(log + QStringLiteral(".1"));
    const QByteArray before = LogLines(limit - belowLimit);
    QVERIFY(TestEnv::writeFile(log, before));
    const QString start = QStringLiteral("quillon-daemon-fcitx-start");

    LimitedDaemon limited{rlim_t(limit)};
    QVERIFY(limited.started());
    QProcess& daemon = limited.process();
    const bool started =
        waitFor([&] { return QString::fromUtf8(TestEnv::readFile(log)).contains(start + QStringLiteral("\r\n")); },
                kStepMs);
    QCOMPARE(SignalProcess(daemon.processId(), SIGTERM), 0);
    QVERIFY(daemon.waitForFinished(30000));
    const QByteArray now = TestEnv::readFile(log);
    bool moved = false;
    const QByteArray aside = TestEnv::readFile(log + QStringLiteral(".1"), &moved);
    QVERIFY2(started, qPrintable(QStringLiteral("no start line in the log, which ends: ") + QString::fromUtf8(now.right(200))));
    QVERIFY2(CutLine(now).isEmpty(), qPrintable(CutLine(now)));
    QVERIFY2(CutLine(aside).isEmpty(), qPrintable(CutLine(aside)));
    QVERIFY(now.size() <= limit);
    // The lines before the run are kept whole aside.
    QVERIFY(moved);
    QVERIFY(aside.startsWith(before));
}

void TestSaveFaults::daemonLogKeepsItsHistory_data()
{
    QTest::addColumn<bool>("fullDisk");  // else a file-size limit the log has reached
    QTest::addColumn<bool>("withOld");   // a ".1" of an earlier move is there
    for (const bool fullDisk : {true, false}) {
        for (const bool withOld : {false, true})
            QTest::addRow("%s%s", fullDisk ? "a full disk" : "a file-size limit", withOld ? ", a .1 there" : "")
                << fullDisk << withOld;
    }
}

// A log's lines are the history a user sends with a support request. Starts
// of the daemon on a full disk cost no line of its log or of the ".1" beside
// it, however many lines fail; under a file-size limit the log has reached
// it moves aside whole, once, and the later starts' lines follow in the fresh
// log. The history is counted after each of three starts.
void TestSaveFaults::daemonLogKeepsItsHistory()
{
    QFETCH(bool, fullDisk);
    QFETCH(bool, withOld);
    const QString log = DaemonLogPath();
    const QString aside = log + QStringLiteral(".1");
    std::unique_ptr<FullDisk> disk;
    if (fullDisk) {
        // The whole configuration directory, as on a disk that filled up.
        disk = std::make_unique<FullDisk>(TestEnv::configDir(), 1024 * 1024);
        if (!disk->usable())
            QSKIP(qPrintable(disk->why()));
        QVERIFY(m_server.writeServerIni());
    }
    // Whole pages: on the full disk not a byte more fits in the log.
    const QByteArray before = LogLines(fullDisk ? 64 * 1024 : 512 * 1024);
    const QByteArray old = withOld ? LogLines(32 * 1024) : QByteArray();
    QFile::remove(aside);
    QVERIFY(TestEnv::writeFile(log, before));
    if (withOld)
        QVERIFY(TestEnv::writeFile(aside, old));
    if (fullDisk)
        QVERIFY(disk->fill());
    const QString start = QStringLiteral("quillon-daemon-fcitx-start\r\n");

    for (int run = 1; run <= 3; ++run) {
        const QString failed = daemonStartsAndEnds(fullDisk ? std::nullopt : std::optional<rlim_t>(before.size()));
        QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("start %1: %2").arg(run).arg(failed)));
        bool moved = false;
        const QByteArray now = TestEnv::readFile(log);
        const QByteArray nowAside = TestEnv::readFile(aside, &moved);
        QVERIFY2(CutLine(now).isEmpty(), qPrintable(CutLine(now)));
        QVERIFY2(CutLine(nowAside).isEmpty(), qPrintable(CutLine(nowAside)));
        const QString counted = QStringLiteral("start %1: %2 lines in the log, %3 aside")
                                    .arg(run)
                                    .arg(now.count('\n'))
                                    .arg(nowAside.count('\n'));
        if (fullDisk) {
            QVERIFY2(now == before, qPrintable(counted));
            QVERIFY2(moved == withOld && nowAside == old, qPrintable(counted));
        } else {
            QVERIFY2(moved && nowAside == before, qPrintable(counted));
            QVERIFY2(QString::fromUtf8(now).count(start) == run, qPrintable(counted));
        }
    }
}

QString TestSaveFaults::daemonStartsAndEnds(std::optional<rlim_t> limit)
{
    LimitedDaemon started(limit);
    if (!started.started())
        return QStringLiteral("the daemon did not start");
    QProcess& daemon = started.process();
    // Its start line is written before anything else, the name taken later.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return QStringLiteral("no bus");
    if (!waitFor([&] { return bus->isServiceRegistered(QStringLiteral("com.corvane.quillon")).value()
                              || daemon.state() != QProcess::Running; },
                 kStepMs)
        || daemon.state() != QProcess::Running)
        return QStringLiteral("the daemon never took its name: ")
            + QString::fromLocal8Bit(daemon.readAllStandardError().right(2000));
    if (SignalProcess(daemon.processId(), SIGTERM) != 0 || !daemon.waitForFinished(30000)
        || daemon.exitStatus() != QProcess::NormalExit || daemon.exitCode() != 128 + SIGTERM)
        return QStringLiteral("the daemon did not end by its way out");
    // The next start finds no instance: its name is gone with it.
    if (!waitFor([&] { return !bus->isServiceRegistered(QStringLiteral("com.corvane.quillon")).value(); }, kStepMs))
        return QStringLiteral("the daemon's name stayed");
    return QString();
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
    QCOMPARE(SignalProcess(first->processId(), SIGCONT), 0);
    QCOMPARE(Finish(*first), 1);
    QCOMPARE(LeftBeside(Library()), QStringList());
    QCOMPARE(Missing(Set(m_seed) + Set(m_block), Library()), QStringList());
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
