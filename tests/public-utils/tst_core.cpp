// Work directory, atomic replacement and process start (also of a program
// that outlives its starter).
#include "atomicfile.h"
#include "librarylock.h"
#include "nativepath.h"
#include "boundedlog.h"
#include "processrunner.h"
#include "sessionprocess.h"
#include "signalprocess.h"
#include "tempfilelock.h"
#include "workdir.h"

#include "filesizelimit.h"
#include "forkedholder.h"
#include "fulldisk.h"
#include "testenv.h"
#include "workfolderswap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <new>

#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The processes a fork handler of this test ran in, noted in memory that
// every child shares (nothing but async-signal-safe calls in the handler).
struct ForkHandlerRuns {
    static constexpr int kMost = 64;
    std::atomic<int> count;
    pid_t pids[kMost];
};
ForkHandlerRuns* g_forkHandlerRuns = nullptr;

void noteForkHandlerRun()
{
    if (!g_forkHandlerRuns)
        return;
    const int at = g_forkHandlerRuns->count.fetch_add(1);
    if (at < ForkHandlerRuns::kMost)
        g_forkHandlerRuns->pids[at] = ::getpid();
}

// XDG_CACHE_HOME unset for the life of the object: the work directory is
// then the shared one in the temporary directory.
class CacheHomeUnset {
public:
    CacheHomeUnset() : m_saved(qgetenv("XDG_CACHE_HOME")) { qunsetenv("XDG_CACHE_HOME"); }
    ~CacheHomeUnset() { qputenv("XDG_CACHE_HOME", m_saved); }
    CacheHomeUnset(const CacheHomeUnset&) = delete;
    CacheHomeUnset& operator=(const CacheHomeUnset&) = delete;

private:
    QByteArray m_saved;
};

// The shared folder the programs name and this user's fallback, without
// the final "/", in the test's own temporary directory; both removed.
QString sharedFolder() { return QDir::tempPath() + QStringLiteral("/quillon"); }
QString ownFallback() { return QDir::tempPath() + QStringLiteral("/quillon-%1").arg(::geteuid()); }

void removeSharedFolders()
{
    for (const QString& dir : {sharedFolder(), ownFallback()}) {
        if (QFileInfo(dir).isSymLink() || QFileInfo(dir).isFile())
            QFile::remove(dir);
        else
            QDir(dir).removeRecursively();
    }
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Names in `dir` other than the expected ones: leftovers of a temporary file.
QStringList extraEntries(const QString& dir, const QStringList& expected)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : expected)
        names.removeAll(e);
    return names;
}

} // namespace

class TestCore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // WorkDir
    void workDirDefaultPath_data();
    void workDirDefaultPath();
    void workDirIsCreatedPrivate();
    void workDirRefusesUnsafeDirectory_data();
    void workDirRefusesUnsafeDirectory();
    void workDirRefusesForeignOwner();
    void workDirSharedFolderFallback_data();
    void workDirSharedFolderFallback();
    void workDirRefusesTakenFallback();
    void workDirWritesWithoutFollowingSymlinks();
    void workDirRefusesBadNames_data();
    void workDirRefusesBadNames();
    void workDirRunDirRemovesOnlyItsOwn();
    void workDirSweepRemovesOnlyDeadRuns();
    void workDirSweepMakesNoFolder();
    void workDirWritesInTheFolderItChecked_data();
    void workDirWritesInTheFolderItChecked();
    void boundedLogRotatesAndKeepsWriting();
    void boundedLogKeptOpenRotates();
    void boundedLogUnderSizeLimit_data();
    void boundedLogUnderSizeLimit();
    void boundedLogOnFullDisk_data();
    void boundedLogOnFullDisk();
    void openNoFollowRefusesForeignFile();
    void openNoFollowRefusesHardLink();

    // AtomicFile
    void atomicWriteNewFile();
    void atomicReplaceKeepsModeAndBackup();
    void atomicFailedCheckLeavesTarget();
    void atomicFailedWriteLeavesTarget();
    void atomicReplaceThroughSymlink();
    void atomicMakesTheTargetOfADanglingLink();
    void resolvedFollowsEveryLink_data();
    void resolvedFollowsEveryLink();
    void atomicReplacesLinkInWorkDir();
    void lockKnowsOnlyWhatItHolds();
    void lockNamesTheLibraryItLocked();
    void atomicWritesTheLibraryItLocked();
    void atomicRefusesLinkLoop();
    void atomicNonUtf8Name();
    void atomicCopy();
    void atomicNoReplace();

    // TempFileLock
    void tempFileSweepRemovesOnlyDeadOnes();
    void tempFileRemovedBeforeItsLockIsNotUsed();
    void atomicTemporaryHeldUntilRenamed();
    void atomicTemporaryOfAKilledWriterIsSwept();

    // ProcessRunner
    void processOutputAndStatus();
    void processStdin();
    void processArgumentsAreNotShellText();
    void processTimeout();
    void processStop_data();
    void processStop();
    void processCrash();
    void processNotFound();

    // SessionProcess
    void sessionProcessKeepsNothingOfTheStarters();
    void sessionProcessRunsNoForkHandler();

private:
    QString scratch(const QString& name);
    QTemporaryDir m_tmp;
};

void TestCore::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(m_tmp.isValid());
}

QString TestCore::scratch(const QString& name)
{
    const QString dir = m_tmp.path() + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    return dir;
}

// ---------------------------------------------------------------- WorkDir

void TestCore::workDirDefaultPath_data()
{
    QTest::addColumn<QByteArray>("cache");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("expected");
    // Test builds put the shared "/tmp" in the test's own TMPDIR ($T).
    QTest::newRow("unset") << QByteArray() << false << "$T/quillon/";
    QTest::newRow("empty") << QByteArray() << true << "$T/quillon/";
    QTest::newRow("no slash") << QByteArray("/x/cache") << true << "/x/cache/quillon/";
    QTest::newRow("slash") << QByteArray("/x/cache/") << true << "/x/cache/quillon/";
}

void TestCore::workDirDefaultPath()
{
    QFETCH(QByteArray, cache);
    QFETCH(bool, set);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    if (set)
        qputenv("XDG_CACHE_HOME", cache);
    else
        qunsetenv("XDG_CACHE_HOME");
    const QString got = WorkDir::defaultPath();
    qputenv("XDG_CACHE_HOME", saved);
    QCOMPARE(got, QString(expected).replace(QLatin1String("$T"), QDir::tempPath()));
}

void TestCore::workDirIsCreatedPrivate()
{
    const QString dir = scratch(QStringLiteral("private")) + QStringLiteral("/a/b/quillon");
    WorkDir work(dir);
    QVERIFY2(work.ensure(), qPrintable(work.errorString()));
    QCOMPARE(work.path(), dir + QLatin1Char('/'));
    QCOMPARE(modeOf(dir), mode_t(0700));
    QCOMPARE(modeOf(QFileInfo(dir).path()), mode_t(0700));  // missing parents too
    QVERIFY(work.ensure());  // an existing safe directory is fine

    // The default place follows XDG_CACHE_HOME, which the test owns.
    WorkDir def;
    QCOMPARE(def.path(), TestEnv::cacheHome() + QStringLiteral("/quillon/"));
    QVERIFY2(def.ensure(), qPrintable(def.errorString()));
}

void TestCore::workDirRefusesUnsafeDirectory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("symlink to own private dir") << "symlink";
    QTest::newRow("group-writable") << "group";
    QTest::newRow("world-writable") << "other";
    QTest::newRow("a file") << "file";
}

void TestCore::workDirRefusesUnsafeDirectory()
{
    QFETCH(QString, kind);
    const QString base = scratch(QStringLiteral("unsafe-") + kind);
    const QString dir = base + QStringLiteral("/quillon");
    if (kind == QLatin1String("symlink")) {
        const QString real = base + QStringLiteral("/real");
        QVERIFY(QDir().mkdir(real));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0700) == 0);
        QVERIFY(QFile::link(real, dir));
    } else if (kind == QLatin1String("file")) {
        QVERIFY(writeAll(dir, "x"));
    } else {
        QVERIFY(QDir().mkdir(dir));
        const mode_t mode = kind == QLatin1String("group") ? 0770 : 0707;
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), mode) == 0);
    }
    WorkDir work(dir);
    QVERIFY(!work.ensure());
    QVERIFY(!work.errorString().isEmpty());
    QFile file;
    QVERIFY(!work.openForWrite(file, QStringLiteral("f")));
    QVERIFY(work.createRunDir().isEmpty());
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/real/f")));
}

void TestCore::workDirRefusesForeignOwner()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a directory to another user");
    const QString dir = scratch(QStringLiteral("foreign")) + QStringLiteral("/quillon");
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0700) == 0);
    QVERIFY(::chown(QFile::encodeName(dir).constData(), 54321, 54321) == 0);
    WorkDir work(dir);
    QVERIFY(!work.ensure());
    QVERIFY(work.errorString().contains(QLatin1String("another user")));
}

// With XDG_CACHE_HOME unset every user of the machine names the same folder
// in the shared temporary directory. One this user cannot use safely sends
// all of its work, run directories and their sweeps included, to a folder
// of its own; the other folder is left as it is.
void TestCore::workDirSharedFolderFallback_data()
{
    QTest::addColumn<QString>("shared");  // what the shared folder is beforehand
    QTest::addColumn<bool>("fallback");
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("own and private") << "own" << false;
    QTest::newRow("another user's") << "foreign" << true;
    QTest::newRow("a link to an own private folder") << "link" << true;
    QTest::newRow("writable by others") << "other-writable" << true;
    QTest::newRow("writable by the group") << "group-writable" << true;
    QTest::newRow("a file") << "file" << true;
}

void TestCore::workDirSharedFolderFallback()
{
    QFETCH(QString, shared);
    QFETCH(bool, fallback);
    if (shared == QLatin1String("foreign") && ::geteuid() != 0)
        QSKIP("needs root to give a directory to another user");
    CacheHomeUnset unset;
    removeSharedFolders();
    const QString dir = sharedFolder();
    const QByteArray native = QFile::encodeName(dir);
    const QString linked = scratch(QStringLiteral("linked-") + shared);
    QVERIFY(::chmod(QFile::encodeName(linked).constData(), 0700) == 0);
    if (shared == QLatin1String("link")) {
        QVERIFY(QFile::link(linked, dir));
    } else if (shared == QLatin1String("file")) {
        QVERIFY(writeAll(dir, "x"));
    } else if (shared != QLatin1String("missing")) {
        QVERIFY(QDir().mkdir(dir));
        const mode_t mode = shared == QLatin1String("other-writable") ? 0707
                            : shared == QLatin1String("group-writable") ? 0770 : 0700;
        QVERIFY(::chmod(native.constData(), mode) == 0);
        if (shared == QLatin1String("foreign"))
            QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
    }
    struct stat before;
    QVERIFY(shared == QLatin1String("missing") || ::lstat(native.constData(), &before) == 0);

    const QString expected = (fallback ? ownFallback() : dir) + QLatin1Char('/');
    QCOMPARE(WorkDir::sharedTmpPath(), expected);
    QCOMPARE(WorkDir::defaultPath(), expected);
    WorkDir work;
    QCOMPARE(work.path(), expected);
    QVERIFY2(work.ensure(), qPrintable(work.errorString()));
    QCOMPARE(modeOf(expected), mode_t(0700));
    QVERIFY(work.writeFile(QStringLiteral("wordlib_file_error_info.txt"), "line\n"));

    const QStringList prefixes{QStringLiteral("sync-")};
    const QString run = work.createRunDir(prefixes.first());
    QVERIFY(run.startsWith(expected));
    QVERIFY(WorkDir::isRunDirOf(run, prefixes));
    QVERIFY(WorkDir::holds(QFile::encodeName(run)));
    QVERIFY(QDir().mkdir(expected + QStringLiteral("sync-dead01")));
    QCOMPARE(work.sweepDeadRunDirs(prefixes), QStringList{QStringLiteral("sync-dead01")});
    QVERIFY(work.removeRunDir(run));

    // The shared folder is neither used nor changed.
    if (fallback) {
        struct stat after;
        QVERIFY(::lstat(native.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(extraEntries(linked, {}), QStringList());
        if (QFileInfo(dir).isDir() && !QFileInfo(dir).isSymLink())
            QCOMPARE(extraEntries(dir, {}), QStringList());
    }
    removeSharedFolders();
}

// A fallback another user made first is refused like the shared folder:
// there is no third place to try.
void TestCore::workDirRefusesTakenFallback()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a directory to another user");
    CacheHomeUnset unset;
    removeSharedFolders();
    for (const QString& dir : {sharedFolder(), ownFallback()}) {
        QVERIFY(QDir().mkdir(dir));
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0);
    }
    const QStringList before = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    WorkDir work;
    QCOMPARE(work.path(), ownFallback() + QLatin1Char('/'));
    QVERIFY(!work.ensure());
    QVERIFY2(work.errorString().contains(ownFallback()) && work.errorString().contains(QLatin1String("another user")),
             qPrintable(work.errorString()));
    QVERIFY(!work.writeFile(QStringLiteral("f"), "x"));
    QVERIFY(work.createRunDir().isEmpty());
    QCOMPARE(QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(extraEntries(ownFallback(), {}), QStringList());
    removeSharedFolders();
}

void TestCore::workDirWritesWithoutFollowingSymlinks()
{
    const QString base = scratch(QStringLiteral("nofollow"));
    const QString victim = base + QStringLiteral("/victim.txt");
    QVERIFY(writeAll(victim, "precious"));
    WorkDir work(base + QStringLiteral("/quillon"));
    QVERIFY(work.ensure());
    QVERIFY(QFile::link(victim, work.filePath(QStringLiteral("tmp.zip"))));

    QFile file;
    QVERIFY(!work.openForWrite(file, QStringLiteral("tmp.zip")));
    QVERIFY(!work.writeFile(QStringLiteral("tmp.zip"), "evil"));
    QCOMPARE(readAll(victim), QByteArray("precious"));

    // Ordinary files: created 0600, truncated, or appended to.
    QVERIFY(work.writeFile(QStringLiteral("a.txt"), "first line\n"));
    QCOMPARE(modeOf(work.filePath(QStringLiteral("a.txt"))), mode_t(0600));
    QVERIFY(work.writeFile(QStringLiteral("a.txt"), "new\n"));
    QCOMPARE(readAll(work.filePath(QStringLiteral("a.txt"))), QByteArray("new\n"));
    QFile log;
    QVERIFY(work.openForWrite(log, QStringLiteral("a.txt"), true));
    log.write("more\n");
    log.close();
    QCOMPARE(readAll(work.filePath(QStringLiteral("a.txt"))), QByteArray("new\nmore\n"));
}

void TestCore::workDirRefusesBadNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("dot") << ".";
    QTest::newRow("dotdot") << "..";
    QTest::newRow("parent path") << "../escape.txt";
    QTest::newRow("sub path") << "sub/x.txt";
}

void TestCore::workDirRefusesBadNames()
{
    QFETCH(QString, name);
    const QString base = scratch(QStringLiteral("names"));
    WorkDir work(base + QStringLiteral("/quillon"));
    QVERIFY(!work.writeFile(name, "x"));
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/escape.txt")));
}

void TestCore::workDirRunDirRemovesOnlyItsOwn()
{
    const QString base = scratch(QStringLiteral("rundir"));
    const QString outside = base + QStringLiteral("/outside");
    QVERIFY(QDir().mkdir(outside));
    QVERIFY(writeAll(outside + QStringLiteral("/keep.txt"), "keep"));

    WorkDir work(base + QStringLiteral("/quillon"));
    QVERIFY(work.writeFile(QStringLiteral("neighbour.txt"), "other run"));
    const QString run1 = work.createRunDir(QStringLiteral("sync-"));
    const QString run2 = work.createRunDir(QStringLiteral("sync-"));
    QVERIFY2(!run1.isEmpty(), qPrintable(work.errorString()));
    QVERIFY(run1 != run2);
    QVERIFY(run1.startsWith(work.path() + QStringLiteral("sync-")));
    QVERIFY(run1.endsWith(QLatin1Char('/')));
    QCOMPARE(modeOf(run1), mode_t(0700));

    QVERIFY(QDir().mkdir(run1 + QStringLiteral("sub")));
    QVERIFY(writeAll(run1 + QStringLiteral("sub/block.uwl"), "x"));
    QVERIFY(QFile::link(outside, run1 + QStringLiteral("link")));
    QVERIFY(work.removeRunDir(run1));
    QVERIFY(!QFileInfo::exists(run1));
    QCOMPARE(readAll(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));  // link not followed
    QVERIFY(QFileInfo::exists(run2));
    QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("neighbour.txt"))));

    // Only directories directly inside the work directory.
    QVERIFY(!work.removeRunDir(outside));
    QVERIFY(!work.removeRunDir(work.path() + QStringLiteral("../outside")));
    QVERIFY(!work.removeRunDir(work.path()));
    QVERIFY(!work.removeRunDir(work.filePath(QStringLiteral("neighbour.txt"))));
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("neighbour.txt"))));
}

// Sweeping is looking: where no work folder is, none is made.
void TestCore::workDirSweepMakesNoFolder()
{
    const QString dir = scratch(QStringLiteral("nosweep")) + QStringLiteral("/cache/quillon");
    WorkDir work(dir);
    QCOMPARE(work.sweepDeadRunDirs({QStringLiteral("sync-")}), QStringList());
    QVERIFY(!QFileInfo::exists(QFileInfo(dir).absolutePath()));
    QCOMPARE(work.reason(), WorkDir::Reason::Missing);
}

void TestCore::workDirWritesInTheFolderItChecked_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("written") << "written";
    QTest::newRow("replaced") << "replaced";
    QTest::newRow("moved out of a run directory") << "moved";
}

// The folder's name goes to a link to another folder right after its
// check: the file still lands in the folder that was checked, and the
// folder is named where it now is.
void TestCore::workDirWritesInTheFolderItChecked()
{
    QFETCH(QString, how);
    const QString base = scratch(QStringLiteral("swap-") + how);
    const QString folder = base + QStringLiteral("/quillon");
    const QString elsewhere = scratch(QStringLiteral("swap-elsewhere-") + how);
    WorkFolderSwap swap(folder, elsewhere);
    QString run;
    if (how == QLatin1String("moved")) {
        WorkDir before(folder);
        run = before.createRunDir(QStringLiteral("run-"));
        QVERIFY(!run.isEmpty());
        QVERIFY(writeAll(run + QStringLiteral("a.txt"), "ours"));
    }
    swap.arm();
    WorkDir work(folder);
    bool done = false;
    // Where the checked folder will be, as the system names it.
    const QString checked = QFileInfo(base).canonicalFilePath() + QStringLiteral("/quillon.checked");
    if (how == QLatin1String("written")) {
        done = work.writeFile(QStringLiteral("a.txt"), "ours");
    } else if (how == QLatin1String("replaced")) {
        QVERIFY(work.ensure());
        AtomicFile out(work, QStringLiteral("a.txt"));
        done = out.open() && out.device()->write("ours") == 4 && out.commit();
        QCOMPARE(out.targetPath(), checked + QStringLiteral("/a.txt"));
    } else {
        done = work.moveOutOfRunDir(run, QStringLiteral("a.txt"));
    }
    QVERIFY(swap.swapped());
    QVERIFY2(done, qPrintable(work.errorString()));
    QCOMPARE(readAll(swap.checked() + QStringLiteral("/a.txt")), QByteArray("ours"));
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(work.heldPath(), checked + QLatin1Char('/'));
    // A later look by the name finds the link and refuses it.
    WorkDir later(folder);
    QVERIFY(!later.ensure());
    QCOMPARE(later.unsafety(), WorkDir::Unsafety::SymbolicLink);
}

void TestCore::workDirSweepRemovesOnlyDeadRuns()
{
    WorkDir work(scratch(QStringLiteral("sweep")) + QStringLiteral("/quillon"));
    QVERIFY(work.ensure());
    // A run of another process, alive until it is killed.
    int pipeFds[2];
    QVERIFY(::pipe(pipeFds) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const QByteArray made = QFile::encodeName(work.createRunDir(QStringLiteral("sync-"))) + '\n';
        (void)!::write(pipeFds[1], made.constData(), size_t(made.size()));
        for (;;)
            ::pause();
    }
    ::close(pipeFds[1]);
    QByteArray childRun;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        childRun += c;
    ::close(pipeFds[0]);
    QVERIFY(!childRun.isEmpty());
    const QString other = QFile::decodeName(childRun);
    QVERIFY(writeAll(other + QStringLiteral("partial.uwl"), "x"));

    const QString own = work.createRunDir(QStringLiteral("sync-"));
    QVERIFY(writeAll(own + QStringLiteral("partial.uwl"), "x"));
    // Left by runs that ended without removing them (older ones had no lock).
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("sync-dead01/blocks"))));
    QVERIFY(writeAll(work.filePath(QStringLiteral("sync-dead01/blocks/1.bin")), "x"));
    // Not run directories of the swept kind.
    QVERIFY(QDir().mkdir(work.filePath(QStringLiteral("other-dead01"))));
    QVERIFY(QDir().mkdir(work.filePath(QStringLiteral("sync-toolong1"))));
    const QString outside = scratch(QStringLiteral("sweep-outside"));
    QVERIFY(writeAll(outside + QStringLiteral("/keep.txt"), "keep"));
    QVERIFY(QFile::link(outside, work.filePath(QStringLiteral("sync-link01"))));

    QCOMPARE(work.sweepDeadRunDirs({QStringLiteral("sync-")}), QStringList{QStringLiteral("sync-dead01")});
    for (const QString& kept : {other, own, work.filePath(QStringLiteral("other-dead01")),
                                work.filePath(QStringLiteral("sync-toolong1"))})
        QVERIFY2(QFileInfo(kept).isDir(), qPrintable(kept));
    QVERIFY(QFileInfo(work.filePath(QStringLiteral("sync-link01"))).isSymLink());
    QCOMPARE(readAll(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));

    // Killed mid-way, the other run's directory goes at the next sweep.
    QCOMPARE(::kill(child, SIGKILL), 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(work.sweepDeadRunDirs({QStringLiteral("sync-")}),
             QStringList{QFileInfo(other.chopped(1)).fileName()});
    QVERIFY(!QFileInfo::exists(other));
    QVERIFY(QFileInfo(own).isDir());
    // The own run still removes (and unlocks) its directory as before.
    QVERIFY(work.removeRunDir(own));
    QVERIFY(!QFileInfo::exists(own));
}

void TestCore::boundedLogRotatesAndKeepsWriting()
{
    const QString log = scratch(QStringLiteral("boundedlog")) + QStringLiteral("/tool.log");
    QVERIFY(BoundedLog::append(log, "first\n"));
    QVERIFY(!QFileInfo::exists(BoundedLog::oldPath(log)));

    // Past the bound the log moves to ".1" (replacing an older one) and the
    // line goes to a fresh log.
    for (const char fill : {'a', 'b'}) {
        QVERIFY(writeAll(log, QByteArray(BoundedLog::kMaxBytes, fill)));
        QVERIFY(BoundedLog::append(log, "after\n"));
        QCOMPARE(readAll(BoundedLog::oldPath(log)), QByteArray(BoundedLog::kMaxBytes, fill));
        QCOMPARE(readAll(log), QByteArray("after\n"));
        QVERIFY(BoundedLog::append(log, "more\n"));
        QCOMPARE(readAll(log), QByteArray("after\nmore\n"));
    }
    QCOMPARE(modeOf(log), mode_t(0600));

    // A link in its place is neither followed nor moved.
    const QString target = scratch(QStringLiteral("boundedlog-target")) + QStringLiteral("/target");
    QVERIFY(writeAll(target, QByteArray(BoundedLog::kMaxBytes, 'x')));
    QVERIFY(QFile::remove(log));
    QVERIFY(QFile::link(target, log));
    QVERIFY(!BoundedLog::append(log, "line\n"));
    QVERIFY(QFileInfo(log).isSymLink());
    QCOMPARE(QFileInfo(target).size(), BoundedLog::kMaxBytes);
}

void TestCore::boundedLogKeptOpenRotates()
{
    const QString log = scratch(QStringLiteral("boundedlog-open")) + QStringLiteral("/tool.log");
    QFile file;
    QVERIFY(BoundedLog::open(file, log));
    const QByteArray block(64 * 1024, 'x');
    // Written far past the bound through one open file: at most the bound
    // plus one block in each of the two files.
    for (int i = 0; i < 40; ++i) {
        QVERIFY(BoundedLog::keepBounded(file, log));
        QCOMPARE(file.write(block), qint64(block.size()));
        QVERIFY(file.flush());
    }
    QVERIFY(QFileInfo(log).size() <= BoundedLog::kMaxBytes + block.size());
    QVERIFY(QFileInfo(BoundedLog::oldPath(log)).size() >= BoundedLog::kMaxBytes);
    QVERIFY(QFileInfo(BoundedLog::oldPath(log)).size() <= BoundedLog::kMaxBytes + block.size());

    // Another writer moved it aside meanwhile: its fresh log is kept.
    file.close();
    QVERIFY(QFile::remove(log));
    QFile held;
    QVERIFY(BoundedLog::open(held, log));
    QCOMPARE(held.write(QByteArray(BoundedLog::kMaxBytes, 'a')), BoundedLog::kMaxBytes);
    QVERIFY(held.flush());
    QVERIFY(BoundedLog::append(log, "other\n"));
    QVERIFY(BoundedLog::keepBounded(held, log));
    QCOMPARE(held.write("mine\n"), qint64(5));
    QVERIFY(held.flush());
    QCOMPARE(readAll(log), QByteArray("other\nmine\n"));
    QCOMPARE(readAll(BoundedLog::oldPath(log)), QByteArray(BoundedLog::kMaxBytes, 'a'));
}

void TestCore::boundedLogUnderSizeLimit_data()
{
    QTest::addColumn<bool>("keptOpen");   // written through one open log, else appended
    QTest::addColumn<bool>("withOld");    // a ".1" is there already
    QTest::addColumn<int>("belowLimit");  // where the log ends before the line
    QTest::addColumn<int>("lineLength");
    for (const bool keptOpen : {false, true}) {
        for (const bool withOld : {false, true}) {
            const char* how = keptOpen ? "kept open" : "appended";
            const char* old = withOld ? ", a .1 there" : "";
            QTest::addRow("%s%s: the line does not fit whole", how, old) << keptOpen << withOld << 10 << 40;
            QTest::addRow("%s%s: the log is at the limit", how, old) << keptOpen << withOld << 0 << 40;
            QTest::addRow("%s%s: the line fits", how, old) << keptOpen << withOld << 50 << 40;
            QTest::addRow("%s%s: a line longer than the limit", how, old) << keptOpen << withOld << 10 << 5000;
        }
    }
}

// A file-size limit below the bound: the log is never left with a cut line;
// it moves aside as a full one does and the line starts a fresh log. A line
// no log can take leaves nothing of itself, and costs the log and its ".1"
// nothing either.
void TestCore::boundedLogUnderSizeLimit()
{
    QFETCH(bool, keptOpen);
    QFETCH(bool, withOld);
    QFETCH(int, belowLimit);
    QFETCH(int, lineLength);
    const qint64 limit = 4096;
    const QString log = scratch(QStringLiteral("boundedlog-limit")) + QStringLiteral("/tool.log");
    const QByteArray old = withOld ? QByteArray("an older line\n").repeated(100) : QByteArray("<missing>");
    QFile::remove(BoundedLog::oldPath(log));
    if (withOld)
        QVERIFY(writeAll(BoundedLog::oldPath(log), old));
    QByteArray before;
    while (before.size() < limit - belowLimit - 20)
        before += "an earlier line\n";
    before += QByteArray(int(limit - belowLimit - before.size() - 1), '.') + '\n';
    QVERIFY(writeAll(log, before));
    const QByteArray line = QByteArray(lineLength - 1, 'n') + '\n';
    bool written = false;
    {
        FileSizeLimit limited(rlim_t(limit), FileSizeLimit::Refusals::Ignored);
        if (keptOpen) {
            QFile file;
            QVERIFY(BoundedLog::open(file, log));
            written = BoundedLog::write(file, log, line);
        } else {
            written = BoundedLog::append(log, line);
        }
    }
    const bool fits = belowLimit >= lineLength;
    const bool fresh = !fits && lineLength < limit;
    QCOMPARE(written, fits || fresh);
    if (fresh) {
        QCOMPARE(readAll(BoundedLog::oldPath(log)), before);
        QCOMPARE(readAll(log), line);
        return;
    }
    QCOMPARE(readAll(log), fits ? before + line : before);
    QCOMPARE(readAll(BoundedLog::oldPath(log)), old);
}

void TestCore::boundedLogOnFullDisk_data()
{
    QTest::addColumn<bool>("keptOpen");  // written through one open log, else appended
    QTest::addColumn<bool>("withOld");   // a ".1" is there already
    QTest::addColumn<int>("slack");      // bytes the log's last page still takes
    for (const bool keptOpen : {false, true}) {
        for (const bool withOld : {false, true}) {
            const char* how = keptOpen ? "kept open" : "appended";
            const char* old = withOld ? ", a .1 there" : "";
            QTest::addRow("%s%s: no byte taken", how, old) << keptOpen << withOld << 0;
            QTest::addRow("%s%s: part of a line taken", how, old) << keptOpen << withOld << 10;
        }
    }
}

// A full disk: a move aside would make room only by dropping ".1", and put
// the empty log of the failure over it next. Every line that does not fit
// is lost whole, and the log and its ".1" stay as they were, however many
// lines fail; once there is room again, lines are appended after them.
void TestCore::boundedLogOnFullDisk()
{
    QFETCH(bool, keptOpen);
    QFETCH(bool, withOld);
    QFETCH(int, slack);
    const QString folder = scratch(QStringLiteral("boundedlog-full"));
    FullDisk disk(folder, 256 * 1024);
    if (!disk.usable())
        QSKIP(qPrintable(disk.why()));
    const QString log = folder + QStringLiteral("/tool.log");
    // Whole pages, so that only `slack` bytes fit without a new one.
    const auto lines = [](const char* text, int size) {
        QByteArray bytes;
        while (bytes.size() < size)
            bytes += QByteArray(text) + QByteArray::number(bytes.size()).rightJustified(7, '0') + '\n';
        bytes.truncate(size - 1);
        return bytes + '\n';
    };
    const QByteArray old = withOld ? lines("an older line ", 8192) : QByteArray("<missing>");
    const QByteArray before = lines("an earlier line ", 12288 - slack);
    if (withOld)
        QVERIFY(writeAll(BoundedLog::oldPath(log), old));
    QVERIFY(writeAll(log, before));
    QVERIFY(disk.fill());

    const QByteArray line = QByteArray(39, 'n') + '\n';
    QFile file;
    if (keptOpen)
        QVERIFY(BoundedLog::open(file, log));
    for (int i = 0; i < 3; ++i) {
        const bool written = keptOpen ? BoundedLog::write(file, log, line) : BoundedLog::append(log, line);
        QVERIFY(!written);
        QCOMPARE(readAll(log), before);
        QCOMPARE(readAll(BoundedLog::oldPath(log)), old);
    }
    QVERIFY(QFile::remove(folder + QStringLiteral("/.filler")));
    QVERIFY(keptOpen ? BoundedLog::write(file, log, line) : BoundedLog::append(log, line));
    QCOMPARE(readAll(log), before + line);
    QCOMPARE(readAll(BoundedLog::oldPath(log)), old);
}

void TestCore::openNoFollowRefusesForeignFile()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a file to another user");
    const QString path = scratch(QStringLiteral("foreignfile")) + QStringLiteral("/log.txt");
    QVERIFY(writeAll(path, "theirs"));
    QVERIFY(::chown(QFile::encodeName(path).constData(), 54321, 54321) == 0);
    QFile file;
    QVERIFY(!WorkDir::openNoFollow(file, path, true));
    QCOMPARE(readAll(path), QByteArray("theirs"));
}

void TestCore::openNoFollowRefusesHardLink()
{
    const QString dir = scratch(QStringLiteral("hardlink"));
    const QString victim = dir + QStringLiteral("/victim.txt");
    const QString planted = dir + QStringLiteral("/log.txt");
    QVERIFY(writeAll(victim, "precious"));
    QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(planted).constData()), 0);
    for (const bool append : {true, false}) {
        QFile file;
        QVERIFY(!WorkDir::openNoFollow(file, planted, append));
        QCOMPARE(readAll(victim), QByteArray("precious"));
    }
}

// ---------------------------------------------------------------- AtomicFile

void TestCore::atomicWriteNewFile()
{
    const QString dir = scratch(QStringLiteral("atomic-new"));
    const QString target = dir + QStringLiteral("/user.uwl");
    const mode_t oldMask = ::umask(022);
    QString error;
    const bool ok = AtomicFile::writeFile(target, "content", false, {}, &error);
    ::umask(oldMask);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(readAll(target), QByteArray("content"));
    QCOMPARE(modeOf(target), mode_t(0644));
    QCOMPARE(extraEntries(dir, {QStringLiteral("user.uwl")}), QStringList());
}

void TestCore::atomicReplaceKeepsModeAndBackup()
{
    const QString dir = scratch(QStringLiteral("atomic-bak"));
    const QString target = dir + QStringLiteral("/config.ini");
    const QString bak = target + QStringLiteral(".bak");
    QVERIFY(writeAll(target, "one"));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);

    QVERIFY(AtomicFile::writeFile(target, "two", true));
    QCOMPARE(readAll(target), QByteArray("two"));
    QCOMPARE(readAll(bak), QByteArray("one"));
    QCOMPARE(modeOf(target), mode_t(0600));

    QVERIFY(AtomicFile::writeFile(target, "three", true));
    QCOMPARE(readAll(target), QByteArray("three"));
    QCOMPARE(readAll(bak), QByteArray("two"));

    // Without a backup request the old backup is left alone.
    QVERIFY(AtomicFile::writeFile(target, "four"));
    QCOMPARE(readAll(bak), QByteArray("two"));
    QCOMPARE(extraEntries(dir, {QStringLiteral("config.ini"), QStringLiteral("config.ini.bak")}),
             QStringList());
}

// A file that must never be replaced: one that appears after open() wins,
// and a free name is taken without leftovers.
void TestCore::atomicNoReplace()
{
    const QString dir = scratch(QStringLiteral("atomic-noreplace"));
    const QString target = dir + QStringLiteral("/scheme.ini");
    AtomicFile late(target);
    late.setNoReplace(true);
    QVERIFY(late.open());
    late.device()->write("mine");
    QVERIFY(writeAll(target, "theirs"));
    QVERIFY(!late.commit());
    QCOMPARE(readAll(target), QByteArray("theirs"));
    QCOMPARE(extraEntries(dir, {QStringLiteral("scheme.ini")}), QStringList());

    QVERIFY(QFile::remove(target));
    AtomicFile fresh(target);
    fresh.setNoReplace(true);
    QVERIFY(fresh.open());
    fresh.device()->write("mine");
    QVERIFY2(fresh.commit(), qPrintable(fresh.errorString()));
    QCOMPARE(readAll(target), QByteArray("mine"));
    QCOMPARE(extraEntries(dir, {QStringLiteral("scheme.ini")}), QStringList());
}

void TestCore::atomicFailedCheckLeavesTarget()
{
    const QString dir = scratch(QStringLiteral("atomic-check"));
    const QString target = dir + QStringLiteral("/sys.uwl");
    QVERIFY(writeAll(target, "old"));
    QVERIFY(writeAll(target + QStringLiteral(".bak"), "older"));
    QString checked;
    QString error;
    const bool ok = AtomicFile::writeFile(
        target, "broken", true,
        [&checked](const QString& tmp) {
            checked = readAll(tmp);
            return false;
        },
        &error);
    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(checked, QStringLiteral("broken"));  // the check saw the finished new content
    QCOMPARE(readAll(target), QByteArray("old"));
    QCOMPARE(readAll(target + QStringLiteral(".bak")), QByteArray("older"));
    QCOMPARE(extraEntries(dir, {QStringLiteral("sys.uwl"), QStringLiteral("sys.uwl.bak")}), QStringList());
}

void TestCore::atomicFailedWriteLeavesTarget()
{
    const QString dir = scratch(QStringLiteral("atomic-full"));
    const QString target = dir + QStringLiteral("/user.uwl");
    QVERIFY(writeAll(target, "old"));
    bool ok = true;
    {
        FileSizeLimit limit(4096);  // as if the disk filled up
        AtomicFile out(target);
        out.setKeepBackup(true);
        QVERIFY(out.open());
        out.device()->write(QByteArray(64 * 1024, 'n'));
        ok = out.commit();
    }
    QVERIFY(!ok);
    QCOMPARE(readAll(target), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".bak")));
    QCOMPARE(extraEntries(dir, {QStringLiteral("user.uwl")}), QStringList());

    // A target that cannot be replaced: a directory is never overwritten.
    QVERIFY(QDir().mkdir(dir + QStringLiteral("/adir")));
    QVERIFY(!AtomicFile::writeFile(dir + QStringLiteral("/adir"), "x"));
    QVERIFY(QFileInfo(dir + QStringLiteral("/adir")).isDir());
    // A missing directory: nothing is created.
    QVERIFY(!AtomicFile::writeFile(dir + QStringLiteral("/missing/x"), "x"));
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/missing")));

    // An abandoned file leaves nothing behind.
    {
        AtomicFile out(target);
        QVERIFY(out.open());
        out.device()->write("never");
    }
    QCOMPARE(readAll(target), QByteArray("old"));
    QCOMPARE(extraEntries(dir, {QStringLiteral("user.uwl"), QStringLiteral("adir")}), QStringList());
}

void TestCore::atomicReplaceThroughSymlink()
{
    const QString dir = scratch(QStringLiteral("atomic-link"));
    const QString real = dir + QStringLiteral("/real-config");
    const QString link = dir + QStringLiteral("/config");
    QVERIFY(writeAll(real, "old"));
    QVERIFY(QFile::link(real, link));
    QVERIFY(AtomicFile::writeFile(link, "new", true));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(real), QByteArray("new"));
    QCOMPARE(readAll(real + QStringLiteral(".bak")), QByteArray("old"));
}

// A link to a file still to be made: the file is made where it points and
// the link stays.
void TestCore::atomicMakesTheTargetOfADanglingLink()
{
    const QString dir = scratch(QStringLiteral("atomic-dangling"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/real")));
    const QString link = dir + QStringLiteral("/user.uwl");
    QVERIFY(::symlink("real/words.uwl", QFile::encodeName(link).constData()) == 0);
    QVERIFY(AtomicFile::writeFile(link, "first", true));
    QVERIFY(AtomicFile::writeFile(link, "second", true));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(dir + QStringLiteral("/real/words.uwl")), QByteArray("second"));
    QCOMPARE(readAll(dir + QStringLiteral("/real/words.uwl.bak")), QByteArray("first"));
    QVERIFY(!QFileInfo::exists(link + QStringLiteral(".bak")));
}

void TestCore::resolvedFollowsEveryLink_data()
{
    // Links to make (name -> content) below a scratch directory with the
    // existing directories "real" and "dirlink" -> "real"; the path asked
    // about; where it leads ("" for nowhere). All relative to the scratch.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing file") << QStringList() << "real/new.uwl" << "real/new.uwl";
    QTest::newRow("through a directory link") << QStringList() << "dirlink/new.uwl" << "real/new.uwl";
    QTest::newRow("dangling relative link") << QStringList{"a.uwl", "real/b.uwl"} << "a.uwl" << "real/b.uwl";
    QTest::newRow("chain of dangling links")
        << QStringList{"a.uwl", "dirlink/b.uwl", "real/b.uwl", "c.uwl"} << "a.uwl" << "real/c.uwl";
    QTest::newRow("dangling link in a missing directory")
        << QStringList{"a.uwl", "gone/b.uwl"} << "a.uwl" << "gone/b.uwl";
    QTest::newRow("loop") << QStringList{"a.uwl", "b.uwl", "b.uwl", "a.uwl"} << "a.uwl" << "";
}

// The lock and the atomic replace agree on where a library is, whatever
// links lead to it.
void TestCore::resolvedFollowsEveryLink()
{
    QFETCH(QStringList, links);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QDir(scratch(QStringLiteral("resolved"))).removeRecursively();
    const QString dir = QFileInfo(scratch(QStringLiteral("resolved"))).canonicalFilePath();
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/real")));
    QVERIFY(QFile::link(QStringLiteral("real"), dir + QStringLiteral("/dirlink")));
    for (int i = 0; i + 1 < links.size(); i += 2) {
        const QByteArray at = QFile::encodeName(dir + QLatin1Char('/') + links.at(i));
        QVERIFY(::symlink(QFile::encodeName(links.at(i + 1)).constData(), at.constData()) == 0);
    }
    const QByteArray resolved = NativePath::Resolved(QFile::encodeName(dir + QLatin1Char('/') + path));
    const QString want = expected.isEmpty() ? QString() : dir + QLatin1Char('/') + expected;
    QCOMPARE(QFile::decodeName(resolved), want);
    if (!expected.isEmpty())
        QCOMPARE(LibraryLock::LockPath(dir + QLatin1Char('/') + path),
                 QFileInfo(want).path() + QStringLiteral("/.") + QFileInfo(want).fileName() + QStringLiteral(".lock"));
}

// Whether this process still holds a library's lock where it took it: never
// for a library it did not lock, nor once it let go or its lock file went.
void TestCore::lockKnowsOnlyWhatItHolds()
{
    const QString dir = QFileInfo(scratch(QStringLiteral("lock-held"))).canonicalFilePath();
    const QString library = dir + QStringLiteral("/user.uwl");
    const QString other = dir + QStringLiteral("/other.uwl");
    const QString link = dir + QStringLiteral("/link.uwl");
    QVERIFY(writeAll(library, "words"));
    QVERIFY(QFile::link(library, link));
    QVERIFY(!LibraryLock::StillHeldWhereHeld(QFile::encodeName(library)));

    LibraryLock lock(link);
    QVERIFY(lock.Acquire(0));
    QVERIFY(LibraryLock::StillHeldWhereHeld(QFile::encodeName(library)));
    QVERIFY(!LibraryLock::StillHeldWhereHeld(QFile::encodeName(other)));

    QVERIFY(QFile::remove(LibraryLock::LockPath(library)));
    QVERIFY(!LibraryLock::StillHeldWhereHeld(QFile::encodeName(library)));
    lock.Release();
    QVERIFY(!LibraryLock::StillHeldWhereHeld(QFile::encodeName(library)));
}

// What a lock taken through a link is for: the file the link led to, named
// by the path asked for and by the file itself, until it is released.
void TestCore::lockNamesTheLibraryItLocked()
{
    const QString dir = QFileInfo(scratch(QStringLiteral("lock-names"))).canonicalFilePath();
    const QString library = dir + QStringLiteral("/user.uwl");
    const QString link = dir + QStringLiteral("/link.uwl");
    QVERIFY(writeAll(library, "words"));
    QVERIFY(QFile::link(library, link));
    LibraryLock lock(link);
    QVERIFY(lock.Path().isEmpty());
    QVERIFY(lock.Acquire(0));
    QCOMPARE(lock.Path(), library);
    QCOMPARE(LibraryLock::HeldLibraryFor(QFile::encodeName(link)), QFile::encodeName(library));
    QCOMPARE(LibraryLock::HeldLibraryFor(QFile::encodeName(library)), QFile::encodeName(library));
    QVERIFY(LibraryLock::HeldLibraryFor(QFile::encodeName(dir + QStringLiteral("/other.uwl"))).isEmpty());
    lock.Release();
    QVERIFY(lock.Path().isEmpty());
    QVERIFY(LibraryLock::HeldLibraryFor(QFile::encodeName(link)).isEmpty());
}

// A library locked through a link is replaced where the link led when it
// was locked, even after the link was pointed elsewhere: the other library
// may be another writer's now.
void TestCore::atomicWritesTheLibraryItLocked()
{
    const QString dir = QFileInfo(scratch(QStringLiteral("atomic-locked-link"))).canonicalFilePath();
    const QString first = dir + QStringLiteral("/first.uwl");
    const QString second = dir + QStringLiteral("/second.uwl");
    const QString link = dir + QStringLiteral("/user.uwl");
    QVERIFY(writeAll(first, "first"));
    QVERIFY(writeAll(second, "second"));
    QVERIFY(QFile::link(first, link));
    LibraryLock lock(link);
    QVERIFY(lock.Acquire(0));
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(second, link));

    QVERIFY(AtomicFile::writeFile(link, "new", true));
    QCOMPARE(readAll(first), QByteArray("new"));
    QCOMPARE(readAll(first + QStringLiteral(".bak")), QByteArray("first"));
    QCOMPARE(readAll(second), QByteArray("second"));
    QVERIFY(!QFileInfo::exists(second + QStringLiteral(".bak")));
    QCOMPARE(QFileInfo(link).symLinkTarget(), second);
}

// Links that lead in a circle are refused; replacing one by a file would
// lose the links.
void TestCore::atomicRefusesLinkLoop()
{
    const QString dir = scratch(QStringLiteral("atomic-loop"));
    const QString a = dir + QStringLiteral("/a.uwl");
    const QString b = dir + QStringLiteral("/b.uwl");
    QVERIFY(::symlink("b.uwl", QFile::encodeName(a).constData()) == 0);
    QVERIFY(::symlink("a.uwl", QFile::encodeName(b).constData()) == 0);
    QString error;
    QVERIFY(!AtomicFile::writeFile(a, "new", true, AtomicFile::Check(), &error));
    QVERIFY2(error.contains(a), qPrintable(error));
    QCOMPARE(QFileInfo(a).symLinkTarget(), b);
    QCOMPARE(QFileInfo(b).symLinkTarget(), a);
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("a.uwl"), QStringLiteral("b.uwl")}));
}

// Work files are replaced, never written through a link planted in the
// work directory (or a run directory in it).
void TestCore::atomicReplacesLinkInWorkDir()
{
    const QString victim = scratch(QStringLiteral("atomic-worklink")) + QStringLiteral("/victim.uwl");
    QVERIFY(writeAll(victim, "precious"));
    WorkDir work;
    QVERIFY(work.ensure());
    const QString runDir = work.createRunDir();
    QVERIFY(!runDir.isEmpty());
    for (const QString& link : {work.filePath(QStringLiteral("wordlib.uwl")), runDir + QStringLiteral("tmp_user.uwl")}) {
        QVERIFY(QFile::link(victim, link));
        QVERIFY(AtomicFile::writeFile(link, "work", true));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(readAll(link), QByteArray("work"));
        QCOMPARE(readAll(victim), QByteArray("precious"));
    }
    QVERIFY(work.removeRunDir(runDir));
}

// Names are bytes: one that is not valid UTF-8 is written as it is.
void TestCore::atomicNonUtf8Name()
{
    const QByteArray dir = QFile::encodeName(scratch(QStringLiteral("atomic-bytes")));
    const QByteArray target = dir + "/\xff\xfe-lib.uwl";
    for (const char* content : {"one", "two"}) {
        AtomicFile out(target);
        out.setKeepBackup(true);
        QVERIFY(out.open());
        out.device()->write(content);
        QVERIFY2(out.commit(), qPrintable(out.errorString()));
    }
    QFile written;
    const int fd = ::open(target.constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    QVERIFY(written.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(written.readAll(), QByteArray("two"));
    QVERIFY(::access((target + ".bak").constData(), F_OK) == 0);
}

void TestCore::atomicCopy()
{
    const QString dir = scratch(QStringLiteral("atomic-copy"));
    const QString src = dir + QStringLiteral("/src");
    const QString dst = dir + QStringLiteral("/dst");
    QByteArray big;
    for (int i = 0; i < 200000; ++i)
        big.append(char(i * 7));
    QVERIFY(writeAll(src, big));
    QVERIFY(writeAll(dst, "old"));
    QVERIFY(AtomicFile::copyFile(src, dst, true));
    QCOMPARE(readAll(dst), big);
    QCOMPARE(readAll(dst + QStringLiteral(".bak")), QByteArray("old"));

    QString error;
    QVERIFY(!AtomicFile::copyFile(dir + QStringLiteral("/nope"), dst, true, {}, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(dst), big);
}

// ---------------------------------------------------------------- TempFileLock

namespace {

int makeExclusive(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Makes `path` exclusively and holds it, as a download's temporary file is.
int makeHeld(const QString& path, TempFileLock& lock)
{
    return lock.makeHeld([&] { return makeExclusive(path); }, [](int fd) { ::close(fd); });
}

} // namespace

void TestCore::tempFileSweepRemovesOnlyDeadOnes()
{
    const QString dir = scratch(QStringLiteral("tempsweep"));
    // Another process downloading into a held file, alive until killed.
    const QString other = dir + QStringLiteral("/.download-other");
    ForkedHolder downloader([&] {
        static TempFileLock lock;
        const int fd = makeHeld(other, lock);
        const bool written = fd >= 0 && ::write(fd, "partial", 7) == 7;
        ::close(fd);
        return QByteArray(written ? "held" : "failed");
    });
    QCOMPARE(downloader.report(), QByteArray("held"));
    // This process's own, and one nobody holds (its maker died long ago).
    const QString own = dir + QStringLiteral("/.download-own");
    TempFileLock ownLock;
    const int ownFd = makeHeld(own, ownLock);
    QVERIFY(ownFd >= 0);
    ::close(ownFd);
    const QString dead = dir + QStringLiteral("/.download-dead");
    QVERIFY(writeAll(dead, "partial"));
    // A link is no file of a download: neither it nor what it leads to goes.
    const QString outside = scratch(QStringLiteral("tempsweep-outside")) + QStringLiteral("/keep");
    QVERIFY(writeAll(outside, "keep"));
    const QString link = dir + QStringLiteral("/.download-link");
    QVERIFY(QFile::link(outside, link));

    QVERIFY(TempFileLock::isHeld(other));
    QVERIFY(TempFileLock::isHeld(own));
    QVERIFY(!TempFileLock::isHeld(dead));
    QVERIFY(!TempFileLock::removeIfDead(other));
    QVERIFY(!TempFileLock::removeIfDead(own));
    QVERIFY(TempFileLock::removeIfDead(dead));
    QVERIFY(!TempFileLock::removeIfDead(link));
    QCOMPARE(readAll(other), QByteArray("partial"));
    QVERIFY(QFileInfo::exists(own));
    QVERIFY(!QFileInfo::exists(dead));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(outside), QByteArray("keep"));

    // Killed mid-way, the other download's file goes at the next sweep.
    QVERIFY(downloader.kill());
    QVERIFY(!TempFileLock::isHeld(other));
    QVERIFY(TempFileLock::removeIfDead(other));
    QVERIFY(!QFileInfo::exists(other));
    // The own one is free once its lock is released.
    ownLock.release();
    QVERIFY(TempFileLock::removeIfDead(own));
}

// A sweep that saw the new file before its maker locked it removed it: the
// maker learns so and makes another, instead of writing to a file without
// a name.
void TestCore::tempFileRemovedBeforeItsLockIsNotUsed()
{
    const QString path = scratch(QStringLiteral("temprace")) + QStringLiteral("/.download-race");
    const int fd = makeExclusive(path);
    QVERIFY(fd >= 0);
    QVERIFY(TempFileLock::removeIfDead(path));
    TempFileLock lock;
    QVERIFY(!lock.take(fd));
    QVERIFY(!lock.held());
    ::close(fd);

    // The sweep runs in that instant once more, on the first file made.
    TempFileLock again;
    int made = 0;
    QList<int> discarded;
    const int next = again.makeHeld(
        [&] {
            const int madeFd = makeExclusive(path);
            if (++made == 1 && !TempFileLock::removeIfDead(path))
                return -1;
            return madeFd;
        },
        [&](int sweptFd) {
            discarded << sweptFd;
            ::close(sweptFd);
        });
    QVERIFY(next >= 0);
    ::close(next);
    QCOMPARE(made, 2);
    QCOMPARE(discarded.size(), 1);
    QVERIFY(again.held());
    QVERIFY(!TempFileLock::removeIfDead(path));
    QVERIFY(QFileInfo::exists(path));
}

// A writer in another process keeps its temporary through the rename,
// whatever sweeps meanwhile; its file then stands under the target's name.
void TestCore::atomicTemporaryHeldUntilRenamed()
{
    const QString dir = scratch(QStringLiteral("atomicheld"));
    const QString target = dir + QStringLiteral("/package.deb");
    std::unique_ptr<AtomicFile> out;
    ForkedHolder writer(
        [&] {
            out = std::make_unique<AtomicFile>(target);
            if (!out->open() || out->device()->write("new package") != 11)
                return QByteArray();
            return out->nativeTempPath();
        },
        [&] { return out->commit(); });
    const QString temp = QFile::decodeName(writer.report());
    QVERIFY(!temp.isEmpty());
    QVERIFY(QFileInfo::exists(temp));
    for (const QString& name : extraEntries(dir, {}))
        QCOMPARE(TempFileLock::removeIfDead(dir + QLatin1Char('/') + name), false);
    QVERIFY(QFileInfo::exists(temp));

    QVERIFY(writer.finish());
    QCOMPARE(readAll(target), QByteArray("new package"));
    QCOMPARE(extraEntries(dir, {QStringLiteral("package.deb")}), QStringList());
    // Finished, the file is no temporary: nothing holds it any more.
    QVERIFY(!TempFileLock::isHeld(target));
}

void TestCore::atomicTemporaryOfAKilledWriterIsSwept()
{
    const QString dir = scratch(QStringLiteral("atomickilled"));
    const QString target = dir + QStringLiteral("/package.deb");
    QVERIFY(writeAll(target, "old package"));
    ForkedHolder writer([&] {
        static AtomicFile out(target);
        if (!out.open() || out.device()->write("half a pack") != 11)
            return QByteArray();
        return out.nativeTempPath();
    });
    const QString temp = QFile::decodeName(writer.report());
    QVERIFY(!temp.isEmpty());
    QVERIFY(!TempFileLock::removeIfDead(temp));
    QVERIFY(writer.kill());
    QVERIFY(QFileInfo::exists(temp));
    QVERIFY(TempFileLock::removeIfDead(temp));
    QCOMPARE(extraEntries(dir, {QStringLiteral("package.deb")}), QStringList());
    QCOMPARE(readAll(target), QByteArray("old package"));
}

// ---------------------------------------------------------------- ProcessRunner

void TestCore::processOutputAndStatus()
{
    const ProcessResult r = ProcessRunner::run(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")});
    QCOMPARE(r.status, ProcessResult::Status::Finished);
    QCOMPARE(r.exitCode, 3);
    QVERIFY(r.started());
    QVERIFY(!r.succeeded());
    QCOMPARE(r.standardOutput, QByteArray("out\n"));
    QCOMPARE(r.standardError, QByteArray("err\n"));
}

void TestCore::processStdin()
{
    ProcessOptions options;
    options.writeStdin = true;
    options.stdinData = QByteArray("secret\nline two\n");
    const ProcessResult r = ProcessRunner::run(QStringLiteral("cat"), {}, options);
    QVERIFY(r.succeeded());
    QCOMPARE(r.standardOutput, options.stdinData);

    // Without stdin data the program sees end of input at once.
    const ProcessResult closed = ProcessRunner::run(QStringLiteral("cat"), {}, 20000);
    QVERIFY(closed.succeeded());
    QCOMPARE(closed.standardOutput, QByteArray());
}

void TestCore::processArgumentsAreNotShellText()
{
    const QString tricky = QStringLiteral("a; touch %1/pwned $(id) `x` 'q' \"d\" *")
                               .arg(scratch(QStringLiteral("args")));
    const ProcessResult r = ProcessRunner::run(QStringLiteral("printf"), {QStringLiteral("%s"), tricky});
    QVERIFY(r.succeeded());
    QCOMPARE(QString::fromUtf8(r.standardOutput), tricky);
    QVERIFY(!QFileInfo::exists(scratch(QStringLiteral("args")) + QStringLiteral("/pwned")));
}

void TestCore::processTimeout()
{
    const ProcessResult r = ProcessRunner::run(QStringLiteral("sleep"), {QStringLiteral("60")}, 300);
    QCOMPARE(r.status, ProcessResult::Status::TimedOut);
    QVERIFY(r.started());
    QVERIFY(!r.succeeded());
}

void TestCore::processStop_data()
{
    QTest::addColumn<bool>("asked");
    QTest::newRow("asked once the program runs") << true;
    QTest::newRow("never asked") << false;
}

// A caller that no longer wants the program's result (a program on its way
// out) has it stopped: killed and gone when run() returns. A caller that
// never asks waits for its end as before.
void TestCore::processStop()
{
    QFETCH(bool, asked);
    const QString dir = scratch(QStringLiteral("stop"));
    const QString pidFile = dir + QStringLiteral("/pid");
    QFile::remove(pidFile);
    ProcessOptions options;
    options.timeoutMs = 60000;
    options.stop = [&] { return asked && QFileInfo(pidFile).size() > 0; };
    const QString script = asked ? QStringLiteral("echo $$ > '%1'; exec sleep 60").arg(pidFile)
                                 : QStringLiteral("echo $$ > '%1'; exit 4").arg(pidFile);
    const ProcessResult r = ProcessRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, options);
    QCOMPARE(r.status, asked ? ProcessResult::Status::Stopped : ProcessResult::Status::Finished);
    QVERIFY(r.started());
    QCOMPARE(r.succeeded(), false);
    if (!asked)
        QCOMPARE(r.exitCode, 4);
    const pid_t pid = pid_t(QString::fromLatin1(readAll(pidFile)).trimmed().toInt());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

void TestCore::processCrash()
{
    const ProcessResult r = ProcessRunner::run(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")});
    QCOMPARE(r.status, ProcessResult::Status::Crashed);
    QVERIFY(!r.succeeded());
}

void TestCore::processNotFound()
{
    const ProcessResult r = ProcessRunner::run(QStringLiteral("/nonexistent/quillon-no-such-program"), {});
    QCOMPARE(r.status, ProcessResult::Status::FailedToStart);
    QVERIFY(!r.started());
    QVERIFY(!r.errorString.isEmpty());
}

// ---------------------------------------------------------------- SessionProcess

// A program that must outlive its starter: a session and a process group of
// its own, every signal at its default action whatever the starter ignores,
// exactly the descriptors it was given (a lock the starter holds, on a
// library say, is never held by it), and no child the starter would have to
// wait for.
void TestCore::sessionProcessKeepsNothingOfTheStarters()
{
    const QString dir = scratch(QStringLiteral("session"));
    // Not closed on exec, as some libraries open theirs.
    const int held = ::open(QFile::encodeName(dir + QStringLiteral("/library.lock")).constData(),
                            O_RDWR | O_CREAT, 0600);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = ::open(QFile::encodeName(dir + QStringLiteral("/out")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int extra = ::open(QFile::encodeName(dir + QStringLiteral("/extra")).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int second = ::open(QFile::encodeName(dir + QStringLiteral("/second")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(input >= 0 && output >= 0 && extra >= 0 && second >= 0);

    // What a program of ours ignores: the program started gets none of it.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before[3] = {};
    const int ignored[] = {SIGPIPE, SIGHUP, SIGTERM};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(::sigaction(ignored[i], &ignore, &before[i]), 0);
    const QByteArray script = "echo given >&3; echo also given >&4; exec sleep 60";
    QString error;
    SessionProcess::Descriptors fds;
    fds.input = input;
    fds.output = output;
    fds.error = output;
    fds.extra[0] = extra;
    fds.extra[1] = second;
    const qint64 pid = SessionProcess::Start("/bin/sh", {"sh", "-c", script}, fds, &error);
    for (int i = 0; i < 3; ++i)
        ::sigaction(ignored[i], &before[i], nullptr);
    ::close(input);
    ::close(output);
    ::close(extra);
    ::close(second);
    QVERIFY2(pid > 0, qPrintable(error));

    // Looked at once it runs sleep, which has what the shell had.
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QVERIFY(QTest::qWaitFor([&] { return readAll(proc + QStringLiteral("comm")) == "sleep\n"; }, 30000));
    QCOMPARE(readAll(dir + QStringLiteral("/extra")), QByteArray("given\n"));
    QCOMPARE(readAll(dir + QStringLiteral("/second")), QByteArray("also given\n"));
    // comm changes at the exec, while the loader and sleep's own start-up
    // still open and close files of their own (libraries, the locale), and
    // before the first of them the list already looks right. Only once sleep
    // sleeps is its start-up over: what is open then stays, a descriptor the
    // starter leaked among it.
    const auto sleeping = [&proc] {
        const QByteArray stat = readAll(proc + QStringLiteral("stat"));
        const int end = stat.lastIndexOf(')');
        return end > 0 && stat.mid(end + 1).trimmed().startsWith('S');
    };
    QVERIFY(QTest::qWaitFor(sleeping, 30000));
    const QStringList given{"0", "1", "2", "3", "4"};
    QStringList open = QDir(proc + QStringLiteral("fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    std::sort(open.begin(), open.end());
    QCOMPARE(open, given);
    QByteArray signalLines;
    for (const QByteArray& line : readAll(proc + QStringLiteral("status")).split('\n')) {
        if (line.startsWith("SigBlk") || line.startsWith("SigIgn"))
            signalLines += line.simplified() + ' ';
    }
    QCOMPARE(signalLines, QByteArray("SigBlk: 0000000000000000 SigIgn: 0000000000000000 "));
    QCOMPARE(qint64(::getsid(pid_t(pid))), pid);
    QCOMPARE(qint64(::getpgid(pid_t(pid))), pid);
    QCOMPARE(::waitpid(pid_t(pid), nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);

    // The starter lets go of its lock: nobody else holds it.
    ::close(held);
    const int again = ::open(QFile::encodeName(dir + QStringLiteral("/library.lock")).constData(), O_RDWR | O_CLOEXEC);
    QCOMPARE(::flock(again, LOCK_EX | LOCK_NB), 0);
    ::close(again);
    QCOMPARE(SignalProcess(pid, SIGKILL), 0);

    fds.extra[0] = fds.extra[1] = -1;
    QCOMPARE(SessionProcess::Start("/nonexistent/quillon-no-such-program", {"x"}, fds, &error), qint64(-1));
    QVERIFY(!error.isEmpty());
}

// The starter has threads: between fork and exec its children may call only
// async-signal-safe functions, and fork() is none (it runs the fork handlers
// libraries registered). The program's process is made without them.
void TestCore::sessionProcessRunsNoForkHandler()
{
    void* shared = ::mmap(nullptr, sizeof(ForkHandlerRuns), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    QVERIFY(shared != MAP_FAILED);
    g_forkHandlerRuns = new (shared) ForkHandlerRuns{};
    const auto cleanUp = qScopeGuard([shared] {
        g_forkHandlerRuns = nullptr;
        ::munmap(shared, sizeof(ForkHandlerRuns));
    });
    static const bool registered = ::pthread_atfork(nullptr, nullptr, noteForkHandlerRun) == 0;
    QVERIFY(registered);

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    QVERIFY(null >= 0);
    SessionProcess::Descriptors fds;
    fds.input = fds.output = fds.error = null;
    QString error;
    const qint64 pid = SessionProcess::Start("/bin/sh", {"sh", "-c", "exec sleep 60"}, fds, &error);
    ::close(null);
    QVERIFY2(pid > 0, qPrintable(error));
    // Start returns once the program was executed: its handlers, if any, ran.
    QList<qint64> ranIn;
    for (int i = 0; i < qMin(int(g_forkHandlerRuns->count), int(ForkHandlerRuns::kMost)); ++i)
        ranIn << qint64(g_forkHandlerRuns->pids[i]);
    QCOMPARE(SignalProcess(pid, SIGKILL), 0);
    QVERIFY2(!ranIn.contains(pid), "a fork handler ran in the program's process");
}

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
