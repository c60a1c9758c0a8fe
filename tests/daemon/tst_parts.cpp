#include "inputmethodframeworkmonitor.h"
#include "log.h"
#include "maincontroller.h"
#include "testenv.h"
#include "uploadcache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

QList<int> g_lockCalls;
void RecordLock(void* udata, int lock)
{
    g_lockCalls.append(lock);
    ++*static_cast<int*>(udata);
}

QString ReadAll(FILE* fp)
{
    fflush(fp);
    rewind(fp);
    QByteArray data;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
        data.append(buf, int(n));
    return QString::fromUtf8(data);
}

} // namespace

namespace {

bool WriteEntry(const QString& root, const QString& entry, const QByteArray& cmdline)
{
    if (!QDir(root).mkpath(entry))
        return false;
    QFile file(root + QLatin1Char('/') + entry + QStringLiteral("/cmdline"));
    return file.open(QIODevice::WriteOnly) && file.write(cmdline) == cmdline.size();
}

// A command line as the kernel shows it: each argument ended by a NUL.
QByteArray Args(std::initializer_list<const char*> args)
{
    QByteArray cmdline;
    for (const char* arg : args)
        cmdline.append(arg).append('\0');
    return cmdline;
}

bool WriteProcess(const QString& root, int pid, const QByteArray& cmdline)
{
    return WriteEntry(root, QString::number(pid), cmdline);
}

// The framework's own bus daemon as the process list shows it.
QByteArray FrameworkLine()
{
    return Args({"dbus-daemon", "--config-file", "/usr/share/fcitx/dbus/daemon.conf"});
}

// A process list laid out like /proc, and a monitor that reads it.
struct FakeProcesses {
    QTemporaryDir dir;
    InputMethodFrameworkMonitor monitor;

    FakeProcesses() { monitor.SetProcRoot(dir.path()); }
    QString Root() const { return dir.path(); }
    // Starts `pid`, or gives the running one another command line.
    bool Start(int pid, const QByteArray& cmdline) { return WriteProcess(Root(), pid, cmdline); }
    bool End(int pid) { return QDir(Root() + QLatin1Char('/') + QString::number(pid)).removeRecursively(); }
    // The kernel's "loadavg" line, whose last field is the newest process id.
    bool SetNewest(int pid)
    {
        QFile file(Root() + QStringLiteral("/loadavg"));
        const QByteArray line = "0.00 0.01 0.05 1/120 " + QByteArray::number(pid) + "\n";
        return file.open(QIODevice::WriteOnly) && file.write(line) == line.size();
    }
    bool FrameworkOn()
    {
        return monitor.IsProccessOn(QString::fromLatin1(InputMethodFrameworkMonitor::kFrameworkDaemonName));
    }
};

} // namespace

class TestParts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::requireIsolation(); }

    // ---- start-up clean-up of the system word library ----

    void removeErrorSysUwl_data()
    {
        QTest::addColumn<qint64>("size");   // -1: no file
        QTest::addColumn<bool>("removed");
        QTest::newRow("empty") << qint64(0) << true;
        QTest::newRow("6,999,999 bytes") << qint64(6999999) << true;
        QTest::newRow("7,000,000 bytes") << qint64(7000000) << false;
        QTest::newRow("larger") << qint64(9000000) << false;
        QTest::newRow("missing") << qint64(-1) << false;
    }

    void removeErrorSysUwl()
    {
        QFETCH(qint64, size);
        QFETCH(bool, removed);
        const QString dir = TestEnv::configDir() + QStringLiteral("wordlib/");
        const QString path = dir + QStringLiteral("sys.uwl");
        QVERIFY(QDir().mkpath(dir));
        QFile::remove(path);
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
            file.close();
        }
        // Another library beside it is never touched.
        QVERIFY(TestEnv::writeFile(dir + "user.uwl", "x"));

        MainController::RemoveErrorSysUwl();

        QCOMPARE(QFileInfo::exists(path), size >= 0 && !removed);
        if (size >= 0 && !removed)
            QCOMPARE(QFileInfo(path).size(), size);
        QVERIFY(QFileInfo::exists(dir + "user.uwl"));
        QFile::remove(path);
    }

    void removeErrorSysUwlLeavesADirectory()
    {
        const QString path = TestEnv::configDir() + QStringLiteral("wordlib/sys.uwl");
        QVERIFY(QDir().mkpath(path));
        MainController::RemoveErrorSysUwl();
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(QDir(path).removeRecursively());
    }

    // ---- upload cache ----

    void uploadCacheFileName()
    {
        const QString path = UploadCache::GetInstance()->GetSavePath();
        QCOMPARE(path, TestEnv::home() + QStringLiteral("/.config/quillon/uploadCache-default.txt"));
    }

    void uploadCachePushReachesMemoryOnlyByLoading()
    {
        UploadCache* cache = UploadCache::GetInstance();
        QFile::remove(cache->GetSavePath());
        cache->ClearCacheInfo();

        cache->LoadCacheData();   // no file: the list stays as it was
        QCOMPARE(cache->GetCacheSize(), 0);

        cache->PushIntoCache(qMakePair(QStringLiteral("a"), 3));
        cache->PushIntoCache(qMakePair(QStringLiteral("b"), 4));
        QCOMPARE(cache->GetCacheSize(), 0);
        QVERIFY(QFileInfo::exists(cache->GetSavePath()));

        cache->LoadCacheData();
        const QList<UploadCache::Item> items = cache->GetCacheInfo();
        QCOMPARE(items.size(), 2);
        QVERIFY(items.contains(qMakePair(QStringLiteral("a"), 3)));
        QVERIFY(items.contains(qMakePair(QStringLiteral("b"), 4)));

        cache->ClearCacheInfo();   // memory only
        QCOMPARE(cache->GetCacheSize(), 0);
        cache->LoadCacheData();
        QCOMPARE(cache->GetCacheSize(), 2);
    }

    void uploadCacheRemoveItem()
    {
        UploadCache* cache = UploadCache::GetInstance();
        QFile::remove(cache->GetSavePath());
        cache->ClearCacheInfo();
        cache->OutputToFile(QStringLiteral("kept"), 1);
        cache->OutputToFile(QStringLiteral("gone"), 2);
        cache->LoadCacheData();
        cache->OutputToFile(QStringLiteral("fileonly"), 3);

        // A key that is only in the file stays there.
        const QByteArray before = TestEnv::readFile(cache->GetSavePath());
        cache->removeItem(QStringLiteral("fileonly"));
        QCOMPARE(TestEnv::readFile(cache->GetSavePath()), before);

        cache->removeItem(QStringLiteral("gone"));
        QCOMPARE(cache->GetCacheSize(), 1);
        QSettings file(cache->GetSavePath(), QSettings::IniFormat);
        QCOMPARE(file.value("CacheInfo/kept").toInt(), 1);
        QVERIFY(!file.contains("CacheInfo/gone"));
        QCOMPARE(file.value("CacheInfo/fileonly").toInt(), 3);
    }

    // ---- levelled logger ----

    void loggerFiltersBeforeLocking()
    {
        int calls = 0;
        g_lockCalls.clear();
        log_set_udata(&calls);
        log_set_lock(RecordLock);
        log_set_quiet(1);
        log_set_fp(nullptr);
        log_set_level(LOG_LEVEL_WARN);

        log_log(LOG_LEVEL_INFO, "f.c", 1, "skipped");
        QCOMPARE(calls, 0);

        log_log(LOG_LEVEL_ERROR, "f.c", 1, "quiet, no stream");
        QCOMPARE(g_lockCalls, QList<int>({1, 0}));
        log_set_lock(nullptr);
        log_set_level(LOG_LEVEL_TRACE);
    }

    void loggerFileLine_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::newRow("info") << int(LOG_LEVEL_INFO) << "INFO ";
        QTest::newRow("fatal") << int(LOG_LEVEL_FATAL) << "FATAL";
        QTest::newRow("unknown level") << 42 << "?    ";
    }

    void loggerFileLine()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        FILE* fp = tmpfile();
        QVERIFY(fp);
        log_set_fp(fp);
        log_set_quiet(1);
        log_set_level(LOG_LEVEL_TRACE);
        log_log(level, "f.c", 12, "msg %d %s", 7, "x");
        log_set_fp(nullptr);
        const QString text = ReadAll(fp);
        fclose(fp);
        const QRegularExpression line(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d %1 f\.c:12: msg 7 x\n$)")
                                          .arg(QRegularExpression::escape(name)));
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    }

    // ---- framework monitor ----

    void frameworkProcessCheck_data()
    {
        // Each row: the command lines of a fake process list (empty: a kernel
        // thread), and the answer.
        QTest::addColumn<QByteArrayList>("cmdlines");
        QTest::addColumn<bool>("running");
        const QByteArray framework = Args({"/usr/bin/dbus-daemon", "--fork", "--config-file", "/usr/share/fcitx/dbus/daemon.conf"});
        const QByteArray session = Args({"/usr/bin/dbus-daemon", "--session"});
        QTest::newRow("framework bus daemon") << QByteArrayList{session, framework} << true;
        QTest::newRow("only other processes") << QByteArrayList{session, Args({"/sbin/init"})} << false;
        QTest::newRow("longer word") << QByteArrayList{Args({"x", "/usr/share/fcitx/dbus/daemon.confx"})}
                                     << false;
        QTest::newRow("glued to a word before")
            << QByteArrayList{Args({"x", "a/usr/share/fcitx/dbus/daemon.conf"})} << false;
        QTest::newRow("after a dash") << QByteArrayList{Args({"--config=/usr/share/fcitx/dbus/daemon.conf"})}
                                      << true;
        QTest::newRow("kernel threads and empty list") << QByteArrayList{QByteArray(), QByteArray()} << false;
        QTest::newRow("no processes") << QByteArrayList{} << false;
    }

    void frameworkProcessCheck()
    {
        QFETCH(QByteArrayList, cmdlines);
        QFETCH(bool, running);
        FakeProcesses processes;
        int pid = 100;
        for (const QByteArray& cmdline : cmdlines)
            QVERIFY(processes.Start(pid++, cmdline));
        // Entries that are not processes are never read, whatever they hold.
        QVERIFY(WriteEntry(processes.Root(), QStringLiteral("self"), QByteArray("/usr/share/fcitx/dbus/daemon.conf")));
        QVERIFY(TestEnv::setFakeProgramOutput(QStringLiteral("ps"), QByteArray()));
        TestEnv::clearFakeCalls();
        QCOMPARE(processes.FrameworkOn(), running);
        QVERIFY(TestEnv::fakeCalls(QStringLiteral("ps")).isEmpty());
    }

    void frameworkCheckSkipsVanishedAndUnreadable()
    {
        FakeProcesses processes;
        // 100 ended between the listing and the read (its directory is
        // empty); 101's command line cannot be read as a file.
        QVERIFY(QDir(processes.Root()).mkpath(QStringLiteral("100")));
        QVERIFY(QDir(processes.Root()).mkpath(QStringLiteral("101/cmdline")));
        QVERIFY(!processes.FrameworkOn());
        QVERIFY(processes.Start(102, FrameworkLine()));
        QVERIFY(processes.FrameworkOn());

        processes.monitor.SetProcRoot(processes.Root() + QStringLiteral("/missing"));
        QVERIFY(!processes.FrameworkOn());
    }

    void frameworkCheckFollowsTheProcessList()
    {
        // A process caught between fork and exec shows its parent's line
        // first; the next check sees the program it became. A process that
        // ended is forgotten, and its number may come back as another one.
        FakeProcesses processes;
        QVERIFY(processes.Start(200, Args({"/usr/bin/fcitx"})));
        QVERIFY(!processes.FrameworkOn());
        QVERIFY(processes.Start(200, FrameworkLine()));
        QVERIFY(processes.FrameworkOn());
        QVERIFY(processes.FrameworkOn());
        QVERIFY(processes.End(200));
        QVERIFY(!processes.FrameworkOn());
        QVERIFY(processes.Start(200, FrameworkLine()));
        QVERIFY(processes.FrameworkOn());
    }

    void frameworkCheckListsOnlyWhenNeeded()
    {
        // The list is walked again only when its answer can have changed.
        FakeProcesses processes;
        QVERIFY(processes.SetNewest(400));
        QVERIFY(processes.Start(300, Args({"/usr/bin/fcitx"})));
        QVERIFY(processes.Start(400, Args({"/usr/bin/fcitx"})));
        QVERIFY(!processes.FrameworkOn());
        // 400 was forked from fcitx and has now become the framework's bus
        // daemon: a line read once is read again, whatever the newest id.
        QVERIFY(processes.Start(400, FrameworkLine()));
        QVERIFY(processes.FrameworkOn());
        QVERIFY(processes.End(400));
        QVERIFY(!processes.FrameworkOn());
        QVERIFY(!processes.FrameworkOn());

        // Nothing was started since a listing with every line settled: no
        // listing (a real kernel moves the newest id with every fork).
        QVERIFY(processes.Start(500, FrameworkLine()));
        QVERIFY(!processes.FrameworkOn());
        QVERIFY(processes.SetNewest(500));
        QVERIFY(processes.FrameworkOn());
        QVERIFY(processes.FrameworkOn());

        // While 500 runs nothing else is read; when it ends and its number
        // comes back as another program, and 300 has become the framework's
        // daemon under the same number, all is read anew.
        QVERIFY(processes.FrameworkOn());
        QVERIFY(processes.End(500));
        QVERIFY(processes.Start(500, Args({"/usr/bin/fcitx"})));
        QVERIFY(processes.End(300));
        QVERIFY(processes.Start(300, FrameworkLine()));
        QVERIFY(processes.FrameworkOn());
        QVERIFY(processes.End(300));
        QVERIFY(processes.SetNewest(501));
        QVERIFY(!processes.FrameworkOn());
    }

    void frameworkCheckOnThisMachine()
    {
        // The test's own command line is in the real /proc.
        InputMethodFrameworkMonitor monitor;
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(monitor.IsProccessOn(self));
        QVERIFY(!monitor.IsProccessOn(self + QStringLiteral("-no-such-process")));
    }

    void monitorStartsOneTimer()
    {
        InputMethodFrameworkMonitor monitor;
        QVERIFY(!monitor.Timer());
        monitor.StartMonitor();
        QTimer* timer = monitor.Timer();
        QVERIFY(timer);
        monitor.StartMonitor();
        QCOMPARE(monitor.Timer(), timer);
        QCOMPARE(monitor.findChildren<QTimer*>().size(), 1);
        QVERIFY(timer->isActive());
        QVERIFY(!timer->isSingleShot());
        QCOMPARE(timer->interval(), 5000);
    }

    void monitorTickStartsNoProgram()
    {
        QVERIFY(TestEnv::setFakeProgramOutput(QStringLiteral("ps"), QByteArray()));
        TestEnv::clearFakeCalls();
        InputMethodFrameworkMonitor monitor;
        monitor.StartMonitor();
        QVERIFY(QMetaObject::invokeMethod(&monitor, "TimeIsUp"));
        QVERIFY(TestEnv::fakeCalls(QStringLiteral("ps")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestParts)
#include "tst_parts.moc"
