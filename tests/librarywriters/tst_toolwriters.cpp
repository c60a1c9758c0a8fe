// The word-library tool as a writer of a library against other runs of
// itself and against the clear: runs that see different work directories,
// libraries inside the work directory, a lock file removed while held, a
// library with a second name, a lock place that cannot be used, a run
// killed in the middle of its replacement, and libraries reached through
// links that are pointed elsewhere while runs wait, that lie in a directory
// the user cannot write, or that lead in a circle. Every library is read
// back with tests/pyuwl.

#include "libraryclear.h"
#include "librarylock.h"
#include "laterstart.h"
#include "signalprocess.h"
#include "stopatpreload.h"
#include "testenv.h"
#include "uwlfixture.h"
#include "workdir.h"
#include "writerstest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace writers;

namespace {

QSet<QString> Set(const QStringList& words)
{
    return QSet<QString>(words.begin(), words.end());
}

QString WriteWords(const QStringList& words, const QString& name)
{
    const QString text = TestEnv::tmpDir() + QLatin1Char('/') + name;
    TestEnv::writeFile(text, (words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return text;
}

// How a run is started: as it is, or without the superuser's licence to
// write into any directory (a run as the superuser would not see that a
// directory is read-only).
enum class Rights { AsIs, DirectoryModes };

// "quillon-wl-tool -append" of `words` to `library`, with changes to its
// environment (an empty value unsets the variable).
std::unique_ptr<QProcess> StartTool(const QStringList& words, const QString& library, const QString& textName,
                                    const QMap<QString, QString>& env = {}, Rights rights = Rights::AsIs)
{
    auto run = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it) {
        if (it.value().isEmpty())
            environment.remove(it.key());
        else
            environment.insert(it.key(), it.value());
    }
    run->setProcessEnvironment(environment);
    const QString tool = TestEnv::program(QStringLiteral("quillon-wl-tool"));
    const QStringList args{QStringLiteral("-append"), WriteWords(words, textName), library};
    if (rights == Rights::DirectoryModes && ::geteuid() == 0)
        run->start(QStringLiteral("setpriv"),
                   QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), QStringLiteral("--"), tool}
                       + args);
    else
        run->start(tool, args);
    return run->waitForStarted(60000) ? std::move(run) : nullptr;
}

// Whether the process has `path` open (a lock file it holds or waits for).
bool HasOpen(qint64 pid, const QString& path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == path)
            return true;
    }
    return false;
}

// Points `link` at `target` in one step, as another program would.
bool PointLink(const QString& link, const QString& target)
{
    const QString fresh = link + QStringLiteral(".new");
    QFile::remove(fresh);
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(fresh).constData()) == 0
        && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(link).constData()) == 0;
}

// Puts a copy of `file` where `link` is, in one step.
bool ReplaceLinkByFile(const QString& link, const QString& file)
{
    const QString fresh = link + QStringLiteral(".new");
    QFile::remove(fresh);
    return QFile::copy(file, fresh)
        && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(link).constData()) == 0;
}

QString LinkTarget(const QString& link)
{
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target.data(), size_t(target.size()));
    return n > 0 ? QFile::decodeName(target.left(int(n))) : QString();
}

// The tool preloaded with the stop module: it stops at the first `call`
// whose new name contains `name`.
std::unique_ptr<QProcess> StartStoppingTool(const QStringList& words, const QString& library, const char* call,
                                            const QString& name)
{
    auto run = StartTool(words, library, QStringLiteral("stopping.txt"),
                         stopat::Variables(QString::fromLatin1(call), name));
    if (!run || !QTest::qWaitFor([&] { return laterstart::IsStopped(run->processId()) || run->state() != QProcess::Running; },
                                 300000))
        return nullptr;
    return run->state() == QProcess::Running ? std::move(run) : nullptr;
}

QString LibraryIn(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("user.uwl"));
}

} // namespace

class TestToolWriters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void concurrentRuns_data();
    void concurrentRuns();
    void lockFileRemovedWhileHeld();
    void secondNameIsRefused_data();
    void secondNameIsRefused();
    void unusableLockPlace_data();
    void unusableLockPlace();
    void killedMidReplace_data();
    void killedMidReplace();
    void symlinkedLibrary_data();
    void symlinkedLibrary();
    void waitIsToldAsItBegins();
    void linkMovedWhileWaiting_data();
    void linkMovedWhileWaiting();
    void linkMovedDuringRace();
    void linkInReadOnlyDirectory_data();
    void linkInReadOnlyDirectory();
    void linkLoopIsRefused_data();
    void linkLoopIsRefused();

private:
    // The library seeded with the first words, through the tool itself.
    void Seed(const QString& library);

    QStringList m_seed;
};

void TestToolWriters::initTestCase()
{
    TestEnv::requireIsolation();
    m_seed = MadeWords(0, 20);
}

void TestToolWriters::init()
{
    QDir(TestEnv::tmpDir() + QStringLiteral("/libs")).removeRecursively();
    QDir(WorkDir::defaultPath()).removeRecursively();
}

void TestToolWriters::Seed(const QString& library)
{
    QVERIFY(QDir().mkpath(QFileInfo(library).path()));
    auto seed = StartTool(m_seed, library, QStringLiteral("seed.txt"));
    QVERIFY(seed);
    QVERIFY2(Finish(*seed) == 0, qPrintable(Described(*seed)));
    QCOMPARE(Missing(Set(m_seed), library), QStringList());
}

void TestToolWriters::concurrentRuns_data()
{
    QTest::addColumn<QString>("place");   // "libs" or "work"
    QTest::addColumn<bool>("twoCaches");  // half of the runs see another XDG_CACHE_HOME
    QTest::newRow("different XDG_CACHE_HOME values") << "libs" << true;
    QTest::newRow("library inside the work directory") << "work" << false;
}

// Runs at once on one library, each adding words of its own: every run
// succeeds and every word is in the library.
void TestToolWriters::concurrentRuns()
{
    QFETCH(QString, place);
    QFETCH(bool, twoCaches);
    const QString dir = place == "work" ? WorkDir::defaultPath() + QStringLiteral("mylibs")
                                        : TestEnv::tmpDir() + QStringLiteral("/libs");
    const QString library = LibraryIn(dir);
    Seed(library);
    const QString otherCache = TestEnv::root() + QStringLiteral("/other-cache");
    QSet<QString> expected = Set(m_seed);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 10; ++i) {
        const QStringList words = MadeWords(100 + i * 30, 30);
        expected += Set(words);
        QMap<QString, QString> env;
        if (twoCaches && i % 2)
            env.insert(QStringLiteral("XDG_CACHE_HOME"), otherCache);
        runs.push_back(StartTool(words, library, QStringLiteral("run-%1.txt").arg(i), env));
        QVERIFY(runs.back());
    }
    for (auto& run : runs)
        QVERIFY2(Finish(*run) == 0, qPrintable(Described(*run)));
    QCOMPARE(Missing(expected, library), QStringList());
    QCOMPARE(HiddenBeside(library), QStringList{QStringLiteral(".user.uwl.lock")});
}

// The lock file is removed while one run holds it (stopped just before its
// replacement). A run started then takes a new lock file and adds its words;
// the first run then finds its lock gone and replaces nothing: it fails and
// says so, and no word the library held or the second run added is lost.
void TestToolWriters::lockFileRemovedWhileHeld()
{
    const QString library = LibraryIn(TestEnv::tmpDir() + QStringLiteral("/libs"));
    Seed(library);
    const QStringList first = MadeWords(100, 30);
    auto held = StartStoppingTool(first, library, "rename", QStringLiteral("user.uwl.bak"));
    QVERIFY2(held, "the first run never reached its replacement");
    QVERIFY(!LockIsFree(library));
    QVERIFY(QFile::remove(LibraryLock::LockPath(library)));

    const QStringList second = MadeWords(200, 30);
    auto next = StartTool(second, library, QStringLiteral("second.txt"));
    QVERIFY(next);
    QVERIFY2(Finish(*next) == 0, qPrintable(Described(*next)));
    SignalProcess(held->processId(), SIGCONT);
    const int status = Finish(*held);
    const QString printed = Described(*held);
    QVERIFY2(status == 255, qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("创建失败")), qPrintable(printed));

    QCOMPARE(Missing(Set(m_seed) + Set(second), library), QStringList());
    QCOMPARE(HiddenBeside(library), QStringList{QStringLiteral(".user.uwl.lock")});
}

void TestToolWriters::secondNameIsRefused_data()
{
    QTest::addColumn<QString>("secondName");   // relative to the library's directory
    QTest::addColumn<bool>("refused");
    QTest::newRow("hard link in another directory") << "../elsewhere/user.uwl" << true;
    QTest::newRow("hard link beside it") << "copy.uwl" << true;
    // A backup that is the library itself: a replacement that ended after
    // its backup step leaves it so; its writers take the same lock.
    QTest::newRow("backup linked to the library") << "user.uwl.bak" << false;
}

// Two names of one file would get two lock files: a library with another
// name is refused, both names keep their words.
void TestToolWriters::secondNameIsRefused()
{
    QFETCH(QString, secondName);
    QFETCH(bool, refused);
    const QString dir = TestEnv::tmpDir() + QStringLiteral("/libs/lib");
    const QString library = LibraryIn(dir);
    Seed(library);
    const QString other = QDir::cleanPath(dir + QLatin1Char('/') + secondName);
    QVERIFY(QDir().mkpath(QFileInfo(other).path()));
    QVERIFY(::link(QFile::encodeName(library).constData(), QFile::encodeName(other).constData()) == 0);

    const QStringList added = MadeWords(100, 30);
    auto run = StartTool(added, library, QStringLiteral("linked.txt"));
    QVERIFY(run);
    const int status = Finish(*run);
    const QString printed = Described(*run);
    if (refused) {
        QVERIFY2(status == 255, qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("创建失败")) && printed.contains(library), qPrintable(printed));
        QCOMPARE(Words(library), Set(m_seed));
        QCOMPARE(Words(other), Set(m_seed));
    } else {
        QVERIFY2(status == 0, qPrintable(printed));
        QCOMPARE(Missing(Set(m_seed) + Set(added), library), QStringList());
    }
    QCOMPARE(HiddenBeside(library), QStringList{QStringLiteral(".user.uwl.lock")});
}

void TestToolWriters::unusableLockPlace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // what the error file says
    QTest::addColumn<QString>("named");   // the place it names: "lock" file or library "directory"
    QTest::newRow("lock path is a directory") << "directory" << QStringLiteral("无法锁定词库") << "lock";
    QTest::newRow("lock path is a symlink") << "symlink" << QStringLiteral("无法锁定词库") << "lock";
    // Checked before the lock: the directory is what the user has to
    // change, and the replacement could not be written there either.
    QTest::newRow("library directory unwritable") << "unwritable" << QStringLiteral("词库所在目录不可写") << "directory";
}

// A lock that cannot be had is a failure: "创建失败" with its reason on the
// output, the reason in the error file, both naming the place at fault (the
// lock file, or the library's directory when nothing can be written there);
// the library stays as it was.
void TestToolWriters::unusableLockPlace()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(QString, named);
    const QString dir = TestEnv::tmpDir() + QStringLiteral("/libs");
    const QString library = LibraryIn(dir);
    Seed(library);
    const QString lock = LibraryLock::LockPath(library);
    QFile::remove(lock);
    if (kind == "directory") {
        QVERIFY(QDir().mkpath(lock));
    } else if (kind == "symlink") {
        QVERIFY(QFile::link(TestEnv::tmpDir() + QStringLiteral("/planted.lock"), lock));
    } else {
        if (::geteuid() == 0)
            QSKIP("the superuser writes into any directory");
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0555) == 0);
    }
    auto run = StartTool(MadeWords(100, 30), library, QStringLiteral("unusable.txt"));
    QVERIFY(run);
    const int status = Finish(*run);
    const QString printed = Described(*run);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    const QString place = named == "lock" ? lock : QFileInfo(dir).canonicalFilePath();
    QVERIFY2(status == 255, qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("创建失败")) && printed.contains(place), qPrintable(printed));
    const QString errorFile =
        QString::fromUtf8(TestEnv::readFile(WorkDir::defaultPath() + QStringLiteral("wordlib_file_error_info.txt")));
    QVERIFY2(errorFile.contains(reason) && errorFile.contains(place), qPrintable(errorFile));
    QCOMPARE(Words(library), Set(m_seed));
    QVERIFY(!QFileInfo::exists(TestEnv::tmpDir() + QStringLiteral("/planted.lock")));
}

void TestToolWriters::killedMidReplace_data()
{
    QTest::addColumn<QByteArray>("call");   // where the run is killed
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("next");      // "tool" or "clear"
    // With the new library written beside it, before its backup is staged.
    QTest::newRow("killed before the backup, then a run") << QByteArray("link") << ".user.uwl.bak." << "tool";
    // With the backup staged as well.
    QTest::newRow("killed with the backup staged, then a run") << QByteArray("rename") << "user.uwl.bak" << "tool";
    QTest::newRow("killed with the backup staged, then a clear") << QByteArray("rename") << "user.uwl.bak" << "clear";
}

// A run killed in the middle of its replacement leaves a hidden copy of the
// words beside the library and its work files; the next writer of the
// library removes them once it holds the lock.
void TestToolWriters::killedMidReplace()
{
    QFETCH(QByteArray, call);
    QFETCH(QString, name);
    QFETCH(QString, next);
    const QString library = LibraryIn(TestEnv::tmpDir() + QStringLiteral("/libs"));
    Seed(library);
    auto killed = StartStoppingTool(MadeWords(100, 30), library, call.constData(), name);
    QVERIFY2(killed, "the run never reached its replacement");
    killed->kill();
    QVERIFY(killed->waitForFinished(60000));
    QVERIFY2(HiddenBeside(library).size() > 1, qPrintable(HiddenBeside(library).join(' ')));
    // A run of words that all land writes no work file (the library is
    // rebuilt in memory), so it may leave no run directory; any it left goes
    // with the next run.

    if (next == "tool") {
        const QStringList added = MadeWords(200, 30);
        auto run = StartTool(added, library, QStringLiteral("next.txt"));
        QVERIFY(run);
        QVERIFY2(Finish(*run) == 0, qPrintable(Described(*run)));
        QCOMPARE(Missing(Set(m_seed) + Set(added), library), QStringList());
        QCOMPARE(QDir(WorkDir::defaultPath()).entryList({QStringLiteral("wltool-*")}, QDir::Dirs), QStringList());
    } else {
        QVERIFY(LibraryClear::Clear(library));
        QVERIFY(!QFileInfo::exists(library));
        QVERIFY(!QFileInfo::exists(library + QStringLiteral(".bak")));
    }
    QCOMPARE(HiddenBeside(library), QStringList{QStringLiteral(".user.uwl.lock")});
    QCOMPARE(WorkDirLeftovers(), QStringList());
}

void TestToolWriters::symlinkedLibrary_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("relativeLink");
    QTest::newRow("target not made yet, relative link") << false << true;
    QTest::newRow("target not made yet, absolute link") << false << false;
    QTest::newRow("target exists") << true << true;
}

// A library that is a symlink is one library with its target, whether or
// not the target exists yet: runs through the link and runs through the
// target wait for each other on one lock beside the target, write the
// target (making it when it is missing), and leave the link a link.
void TestToolWriters::symlinkedLibrary()
{
    QFETCH(bool, targetExists);
    QFETCH(bool, relativeLink);
    const QString libs = TestEnv::tmpDir() + QStringLiteral("/libs");
    const QString target = libs + QStringLiteral("/real/words.uwl");
    const QString link = libs + QStringLiteral("/link/user.uwl");
    QVERIFY(QDir().mkpath(libs + QStringLiteral("/real")));
    QVERIFY(QDir().mkpath(libs + QStringLiteral("/link")));
    QSet<QString> expected;
    if (targetExists) {
        Seed(target);
        expected = Set(m_seed);
    }
    const QString pointsTo = relativeLink ? QStringLiteral("../real/words.uwl") : target;
    QVERIFY(::symlink(QFile::encodeName(pointsTo).constData(), QFile::encodeName(link).constData()) == 0);

    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 6; ++i) {
        const QStringList words = MadeWords(100 + i * 30, 30);
        expected += Set(words);
        runs.push_back(StartTool(words, i % 2 ? target : link, QStringLiteral("run-%1.txt").arg(i)));
        QVERIFY(runs.back());
    }
    for (auto& run : runs)
        QVERIFY2(Finish(*run) == 0, qPrintable(Described(*run)));

    QCOMPARE(Missing(expected, target), QStringList());
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QVERIFY(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink());
    // The backup is the target's previous content, beside the target.
    QVERIFY(!QFileInfo(target + QStringLiteral(".bak")).isSymLink());
    QVERIFY(QFileInfo(target + QStringLiteral(".bak")).isFile());
    QCOMPARE(QDir(libs + QStringLiteral("/link")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                            | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("user.uwl")});
    QCOMPARE(HiddenBeside(target), QStringList{QStringLiteral(".words.uwl.lock")});

    // Clearing through the link clears the target and its backup; the link
    // stays, so the next writer through it makes the target again.
    QVERIFY(LibraryClear::Clear(link));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".bak")));
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
}

// A run that finds another program writing the library says so on standard
// error as its wait begins, and adds its words once the library is free.
void TestToolWriters::waitIsToldAsItBegins()
{
    const QString library = LibraryIn(TestEnv::tmpDir() + QStringLiteral("/libs"));
    Seed(library);
    LibraryLock held(library);
    QVERIFY(held.Acquire(0));
    const QStringList added = MadeWords(100, 30);
    auto run = StartTool(added, library, QStringLiteral("waiting.txt"));
    QVERIFY(run);
    QByteArray told;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     told += run->readAllStandardError();
                     return told.contains("\n") || run->state() != QProcess::Running;
                 },
                 60000),
             "the run never said that it waits");
    QCOMPARE(QString::fromUtf8(told),
             QStringLiteral("词库正被其他程序修改, 等待中（最多300秒）[%1]\n").arg(library));
    QVERIFY(run->state() == QProcess::Running);
    held.Release();
    QVERIFY2(Finish(*run) == 0, qPrintable(Described(*run)));
    QCOMPARE(Missing(Set(m_seed) + Set(added), library), QStringList());
}

void TestToolWriters::linkMovedWhileWaiting_data()
{
    QTest::addColumn<bool>("byFile");
    QTest::newRow("link pointed at another library") << false;
    QTest::newRow("link replaced by a file") << true;
}

// A run through a link waits for the lock of the library the link leads
// to. Meanwhile another program points the link at another library (or puts
// a file in its place), whose lock its own writer holds. The run must not
// write that library under its writer's hands: it waits for that library's
// lock and then adds its words there; the first library keeps its words.
void TestToolWriters::linkMovedWhileWaiting()
{
    QFETCH(bool, byFile);
    const QString libs = TestEnv::tmpDir() + QStringLiteral("/libs");
    const QString first = libs + QStringLiteral("/a/user.uwl");
    const QString second = libs + QStringLiteral("/b/user.uwl");
    const QString link = libs + QStringLiteral("/link/user.uwl");
    Seed(first);
    Seed(second);
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(PointLink(link, QStringLiteral("../a/user.uwl")));

    LibraryLock firstHeld(first);
    QVERIFY(firstHeld.Acquire(0));
    const QStringList added = MadeWords(100, 30);
    auto run = StartTool(added, link, QStringLiteral("through-link.txt"));
    QVERIFY(run);
    const QString firstLock = LibraryLock::LockPath(first);
    QVERIFY2(QTest::qWaitFor([&] { return HasOpen(run->processId(), firstLock); }, 300000),
             "the run never waited for the lock of the library the link led to");

    QVERIFY(byFile ? ReplaceLinkByFile(link, second) : PointLink(link, QStringLiteral("../b/user.uwl")));
    const QString now = byFile ? link : second;
    LibraryLock nowHeld(now);
    QVERIFY(nowHeld.Acquire(0));
    const LibraryLock::Stamp before = LibraryLock::Stamp::Of(now);
    firstHeld.Release();
    const QString nowLock = LibraryLock::LockPath(now);
    QVERIFY(QTest::qWaitFor(
        [&] { return run->state() == QProcess::NotRunning || HasOpen(run->processId(), nowLock); }, 300000));
    QVERIFY2(LibraryLock::Stamp::Of(now) == before, "the run wrote a library whose lock another writer held");
    nowHeld.Release();

    QVERIFY2(Finish(*run) == 0, qPrintable(Described(*run)));
    QCOMPARE(Missing(Set(m_seed) + Set(added), now), QStringList());
    QCOMPARE(Words(first), Set(m_seed));
    if (byFile)
        QVERIFY(QFileInfo(link).isFile() && !QFileInfo(link).isSymLink());
    else
        QCOMPARE(LinkTarget(link), QStringLiteral("../b/user.uwl"));
}

// Many runs through a link, and on each of the two libraries it is pointed
// at in turn while they run: every run succeeds and every word a run
// reported stored is in one of the libraries.
void TestToolWriters::linkMovedDuringRace()
{
    const QString libs = TestEnv::tmpDir() + QStringLiteral("/libs");
    const QStringList libraries{libs + QStringLiteral("/a/user.uwl"), libs + QStringLiteral("/b/user.uwl")};
    const QString link = libs + QStringLiteral("/link/user.uwl");
    for (const QString& library : libraries)
        Seed(library);
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(PointLink(link, libraries.at(0)));

    QSet<QString> expected = Set(m_seed);
    std::vector<std::unique_ptr<QProcess>> runs;
    int flips = 0;
    const auto flip = [&] { QVERIFY(PointLink(link, libraries.at(++flips % 2))); };
    for (int i = 0; i < 60; ++i) {
        const QStringList words = MadeWords(100 + i * 10, 10);
        expected += Set(words);
        const QString library = i % 3 == 0 ? link : libraries.at(i % 3 - 1);
        runs.push_back(StartTool(words, library, QStringLiteral("race-%1.txt").arg(i)));
        QVERIFY(runs.back());
        if (i % 4 == 3)
            flip();
    }
    // The link keeps moving while the runs end.
    for (auto& run : runs) {
        QVERIFY2(Finish(*run) == 0, qPrintable(Described(*run)));
        flip();
    }
    const QSet<QString> present = Words(libraries.at(0)) + Words(libraries.at(1));
    QStringList lost;
    for (const QString& word : expected) {
        if (!present.contains(word))
            lost << word;
    }
    lost.sort();
    QCOMPARE(lost, QStringList());
    for (const QString& library : libraries)
        QCOMPARE(HiddenBeside(library), QStringList{QStringLiteral(".user.uwl.lock")});
}

void TestToolWriters::linkInReadOnlyDirectory_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("target exists") << true;
    QTest::newRow("target not made yet") << false;
}

// A library reached through a link in a directory the user cannot write is
// written where the link leads: that directory must be writable, not the
// link's. The link stays a link, and nothing is made beside it.
void TestToolWriters::linkInReadOnlyDirectory()
{
    QFETCH(bool, targetExists);
    const QString libs = TestEnv::tmpDir() + QStringLiteral("/libs");
    const QString target = libs + QStringLiteral("/rw/words.uwl");
    const QString readOnly = libs + QStringLiteral("/ro");
    const QString link = readOnly + QStringLiteral("/user.uwl");
    QVERIFY(QDir().mkpath(libs + QStringLiteral("/rw")));
    QVERIFY(QDir().mkpath(readOnly));
    QSet<QString> expected;
    if (targetExists) {
        Seed(target);
        expected = Set(m_seed);
    }
    QVERIFY(PointLink(link, QStringLiteral("../rw/words.uwl")));
    QVERIFY(::chmod(QFile::encodeName(readOnly).constData(), 0555) == 0);

    const QStringList added = MadeWords(100, 30);
    expected += Set(added);
    auto run = StartTool(added, link, QStringLiteral("read-only-link.txt"), {}, Rights::DirectoryModes);
    QVERIFY(run);
    const int status = Finish(*run);
    const QString printed = Described(*run);
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
    QVERIFY2(status == 0 && printed.contains(QStringLiteral("创建成功")), qPrintable(printed));
    QCOMPARE(Missing(expected, target), QStringList());
    QCOMPARE(LinkTarget(link), QStringLiteral("../rw/words.uwl"));
    QCOMPARE(QDir(readOnly).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("user.uwl")});
    QCOMPARE(HiddenBeside(target), QStringList{QStringLiteral(".words.uwl.lock")});
}

void TestToolWriters::linkLoopIsRefused_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("a run of the tool") << "tool";
    QTest::newRow("a clear") << "clear";
}

// Links that lead in a circle are no library: the tool refuses with its
// reason, a clear refuses too, and the links stay as they were.
void TestToolWriters::linkLoopIsRefused()
{
    QFETCH(QString, writer);
    const QString dir = TestEnv::tmpDir() + QStringLiteral("/libs/loop");
    const QString library = dir + QStringLiteral("/user.uwl");
    const QString other = dir + QStringLiteral("/other.uwl");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(PointLink(library, QStringLiteral("other.uwl")));
    QVERIFY(PointLink(other, QStringLiteral("user.uwl")));

    if (writer == "tool") {
        auto run = StartTool(MadeWords(100, 30), library, QStringLiteral("loop.txt"));
        QVERIFY(run);
        const int status = Finish(*run);
        const QString printed = Described(*run);
        QVERIFY2(status == 255, qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("创建失败")) && printed.contains(QStringLiteral("循环"))
                     && printed.contains(library),
                 qPrintable(printed));
        const QString errorFile = QString::fromUtf8(
            TestEnv::readFile(WorkDir::defaultPath() + QStringLiteral("wordlib_file_error_info.txt")));
        QVERIFY2(errorFile.contains(QStringLiteral("循环")), qPrintable(errorFile));
    } else {
        QVERIFY(!LibraryClear::Clear(library, 200));
    }
    QCOMPARE(LinkTarget(library), QStringLiteral("other.uwl"));
    QCOMPARE(LinkTarget(other), QStringLiteral("user.uwl"));
}

QTEST_GUILESS_MAIN(TestToolWriters)
#include "tst_toolwriters.moc"
