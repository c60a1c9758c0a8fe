/*
 * Tests the scheduling pieces shared by the daemon tasks: TaskInterval bounding and conversion,
 * the interval read from config.ini, TaskLog line format and files, and the TaskThread loop.
 * CountingTask drives the loop. RunRound counts rounds and returns a scripted NextRound, or Never
 * once m_stopAfter is reached, and task_sleep counts waits before the base wait. Tests start the
 * thread, poll its atomic counters with QTRY macros and steer it with Wake, RequestStop and wait.
 * The destructor joins the thread.
 */
#include "taskinterval.h"
#include "tasklog.h"
#include "taskthread.h"
#include "testenv.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>

namespace {

// A task whose rounds only count, with a scripted answer for what follows.
class CountingTask : public TaskThread
{
public:
    explicit CountingTask(int intervalMinutes, NextRound next = NextRound::AfterInterval)
        : m_interval(intervalMinutes), m_next(next)
    {
    }
    // Joining here keeps the thread from outliving the object. stopDuringTheWaitEndsTheThread
    // relies on this.
    ~CountingTask() override { StopAndWait(); }

    NextRound RunRound() override
    {
        // Pre-increment makes the count 1-based, so m_stopAfter = 5 ends the thread in round 5.
        // The default of -1 is never reached.
        const int n = ++m_rounds;
        if (n == m_stopAfter)
            return NextRound::Never;
        return m_next;
    }
    // Returned unbounded, so a 0 here exercises the loop's own handling of a zero interval.
    int IntervalMinutes() override { return m_interval; }
    int DefaultIntervalMinutes() const override { return 60; }
    void task_sleep() override
    {
        ++m_sleeps;
        TaskThread::task_sleep();
    }

    // Written by the task thread and read by the test thread, hence atomic.
    std::atomic<int> m_rounds{0};
    std::atomic<int> m_sleeps{0};
    int m_stopAfter = -1;

private:
    int m_interval;
    NextRound m_next;
};

} // namespace

class TestTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::requireIsolation(); }

    void boundedInterval_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<int>("expected");
        QTest::newRow("usual") << qint64(15) << 15;
        QTest::newRow("one minute") << qint64(1) << 1;
        // Zero, negative and over-a-week values fall back to 240 for kWordlibTasks. Values from 1
        // up to 7 × 24 × 60 = 10,080 are kept.
        QTest::newRow("zero would spin") << qint64(0) << 240;
        QTest::newRow("negative") << qint64(-5) << 240;
        QTest::newRow("a week") << qint64(7 * 24 * 60) << 7 * 24 * 60;
        QTest::newRow("beyond a week") << qint64(7 * 24 * 60 + 1) << 240;
        // Cut to 32 bits this would read 15. The expected 240 shows the bound is checked on the
        // full 64-bit value.
        QTest::newRow("wraps to 15 in 32 bits") << qint64(4294967296LL + 15) << 240;
        QTest::newRow("huge") << qint64(99999999999LL) << 240;
    }

    void boundedInterval()
    {
        QFETCH(qint64, minutes);
        QFETCH(int, expected);
        QCOMPARE(TaskInterval::Bounded(minutes, TaskInterval::kWordlibTasks), expected);
    }

    void millisecondsDoNotOverflow()
    {
        // 35,792 minutes no longer fit into 32-bit milliseconds.
        QCOMPARE(TaskInterval::ToMilliseconds(35792), qint64(2147520000LL));
        // 10,080 minutes × 60,000 ms = 604,800,000 ms, which shows kMaxMinutes is one week.
        QCOMPARE(TaskInterval::ToMilliseconds(TaskInterval::kMaxMinutes), qint64(604800000LL));
    }

    void intervalFromStateFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected");
        QTest::newRow("set") << QByteArray("[timer]\ntime_interval=30\n") << 30;
        // For kStatistics, a zero, negative, non-numeric or too-large value, a wrong group or a
        // missing file all give 15.
        QTest::newRow("zero") << QByteArray("[timer]\ntime_interval=0\n") << 15;
        QTest::newRow("negative") << QByteArray("[timer]\ntime_interval=-3\n") << 15;
        QTest::newRow("not a number") << QByteArray("[timer]\ntime_interval=abc\n") << 15;
        // 4294967296 would read as 0 if cut to 32 bits; either way it must not be taken.
        QTest::newRow("huge") << QByteArray("[timer]\ntime_interval=4294967296\n") << 15;
        QTest::newRow("other group") << QByteArray("[account]\ntime_interval=30\n") << 15;
        QTest::newRow("no file") << QByteArray() << 15;
    }

    void intervalFromStateFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        const QString path = TestEnv::configDir() + QStringLiteral("config.ini");
        // Removes the previous row's file, so the "no file" row really has none.
        QFile::remove(path);
        if (!content.isEmpty())
            QVERIFY(TestEnv::writeFile(path, content));
        QCOMPARE(TaskInterval::ReadMinutes(TaskInterval::kStatistics), expected);
    }

    void logLines()
    {
        // The timestamp is followed by "-tag" when tagged, even for an empty tag, then ':' and the
        // message, ending with a newline.
        QCOMPARE(TaskLog::FormatLine("2024-3-5 09:07:01", QString(), false, "Update task start"),
                 QString("2024-3-5 09:07:01:Update task start\n"));
        QCOMPARE(TaskLog::FormatLine("2024-3-5 09:07:01", "alice", true, "x"),
                 QString("2024-3-5 09:07:01-alice:x\n"));
        QCOMPARE(TaskLog::FormatLine("2024-3-5 09:07:01", QString(), true, "x"),
                 QString("2024-3-5 09:07:01-:x\n"));

        const QString dir = TestEnv::configDir() + QStringLiteral("logs/");
        QCOMPARE(TaskLog::DirPath(), dir);
        TaskLog::Write(TaskLog::kUpdateTask, QStringLiteral("first"));
        TaskLog::WriteTagged(TaskLog::kStatsTask, QStringLiteral("default"), QStringLiteral("检查"));
        // Two update lines in the order written, while the tagged stats line goes to its own file.
        TaskLog::Write(TaskLog::kUpdateTask, QStringLiteral("second"));

        const QString update = QString::fromUtf8(TestEnv::readFile(dir + "quillon-updatetask-log"));
        const QRegularExpression updateLines(
            R"(^\d{4}-\d{1,2}-\d{1,2} \d\d:\d\d:\d\d:first\n\d{4}-\d{1,2}-\d{1,2} \d\d:\d\d:\d\d:second\n$)");
        QVERIFY2(updateLines.match(update).hasMatch(), qPrintable(update));
        const QString stats = QString::fromUtf8(TestEnv::readFile(dir + "quillon-statstask-log"));
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d{1,2}-\d{1,2} \d\d:\d\d:\d\d-default:检查\n$)")
                     .match(stats).hasMatch(), qPrintable(stats));
    }

    void unwritableLogIsDropped()
    {
        // The logs directory cannot be created when a file has its name.
        QDir(TestEnv::configDir() + "logs").removeRecursively();
        // A file named "logs" stops the directory from being created. Write must then drop the
        // line and leave that file as it is.
        QVERIFY(TestEnv::writeFile(TestEnv::configDir() + "logs", "not a directory"));
        TaskLog::Write(TaskLog::kBakCheckTask, QStringLiteral("lost"));
        QVERIFY(QFileInfo(TestEnv::configDir() + "logs").isFile());
        QFile::remove(TestEnv::configDir() + "logs");
    }

    void waitEndsOnWakeAndStop()
    {
        CountingTask task(60);
        task.Wake();
        // A second wait with zero timeout also returns true while no stop is requested. After
        // RequestStop even an hour-long wait returns false.
        QVERIFY(task.WaitForNextRound(3600000));   // a pending wake ends the wait at once
        QVERIFY(task.WaitForNextRound(0));
        task.RequestStop();
        QVERIFY(!task.WaitForNextRound(3600000));
        QVERIFY(task.IsStopRequested());
    }

    void loopWaitsBetweenRounds()
    {
        CountingTask task(60);
        task.start();
        QTRY_COMPARE_WITH_TIMEOUT(task.m_rounds.load(), 1, 10000);
        // With a 60-minute interval, no second round may start within the 100 ms wait.
        QTest::qWait(100);
        QCOMPARE(task.m_rounds.load(), 1);
        // The wait between rounds is the task's own task_sleep().
        QTRY_COMPARE_WITH_TIMEOUT(task.m_sleeps.load(), 1, 10000);
        task.Wake();
        QTRY_COMPARE_WITH_TIMEOUT(task.m_rounds.load(), 2, 10000);
        task.RequestStop();
        QVERIFY(task.wait(10000));
        QCOMPARE(task.RoundsRun(), 2);
        // The sleep after round 2 also counts; RequestStop ended it, so it did not run a third
        // round.
        QCOMPARE(task.m_sleeps.load(), 2);
    }

    void zeroIntervalDoesNotSpin()
    {
        // A zero interval must not make rounds run back to back; only one round occurs in 200 ms.
        CountingTask task(0);
        task.start();
        QTRY_COMPARE_WITH_TIMEOUT(task.m_rounds.load(), 1, 10000);
        QTest::qWait(200);
        QCOMPARE(task.m_rounds.load(), 1);
    }

    void roundDecidesWhatFollows()
    {
        // Never ends the thread after one round. AtOnce skips the wait, and rounds repeat until
        // round 5 returns Never.
        CountingTask once(60, TaskThread::NextRound::Never);
        once.start();
        QVERIFY(once.wait(10000));
        QCOMPARE(once.m_rounds.load(), 1);

        CountingTask atOnce(60, TaskThread::NextRound::AtOnce);
        atOnce.m_stopAfter = 5;
        atOnce.start();
        QVERIFY(atOnce.wait(10000));
        QCOMPARE(atOnce.m_rounds.load(), 5);
    }

    void stopDuringTheWaitEndsTheThread()
    {
        // A day-long interval keeps the thread waiting when the object is deleted.
        auto* task = new CountingTask(24 * 60);
        task->start();
        QTRY_COMPARE_WITH_TIMEOUT(task->m_rounds.load(), 1, 10000);
        delete task;   // must stop and join, not abort the process
    }
};

QTEST_GUILESS_MAIN(TestTasks)
#include "tst_tasks.moc"
