#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// Base of the daemon's periodic tasks: a thread that runs one round of work,
// then waits "timer/time_interval" minutes (task_sleep), forever. The round
// is a plain method, so tests call it directly on their own thread; the wait
// between rounds can be cut short (Wake) or ended for good (RequestStop), so
// tests can drive the loop and tear the thread down cleanly. The daemon
// itself never stops its tasks: they end with the process.
class TaskThread : public QThread
{
    Q_OBJECT
public:
    // What the loop does after a round.
    enum class NextRound {
        AfterInterval, // wait the interval, then run the next round
        AtOnce,        // run the next round without waiting
        Never          // end the thread
    };

    explicit TaskThread(QObject* parent = nullptr);
    ~TaskThread() override;

    // One round of the task's work. Each task applies its own policy for
    // exceptions here (end the round, start again at once, or end for good);
    // the loop itself catches nothing.
    virtual NextRound RunRound() = 0;

    // The pause after a round, in minutes. By default read before every
    // wait with the task's default; a task that reads it once overrides this.
    virtual int IntervalMinutes();
    virtual int DefaultIntervalMinutes() const = 0;

    // The wait after a round that asks for the interval: IntervalMinutes()
    // minutes, cut short by Wake() and ended by RequestStop(). A task that
    // does more around its wait (a log line) overrides it.
    virtual void task_sleep();

    // Ends the current wait early: the next round starts at once. A wake
    // that arrives during a round ends the following wait.
    void Wake();
    // Ends the loop: the current round finishes, then the thread returns.
    void RequestStop();
    // RequestStop and join. A derived task whose round uses its own members
    // calls this in its destructor, before those members go away.
    void StopAndWait();
    bool IsStopRequested() const;

    // Waits up to ms milliseconds; returns false once a stop was requested.
    bool WaitForNextRound(qint64 ms);

    // Number of rounds run by the thread's loop so far.
    int RoundsRun() const;

protected:
    void run() override;
    // Runs once on the task's thread before its first round.
    virtual void OnThreadStart() {}
    // Waits `minutes` (an unusable value: the task's default) as the wait
    // between rounds does.
    void SleepMinutes(qint64 minutes);

private:
    mutable QMutex m_mutex;
    QWaitCondition m_wakeUp;
    bool m_stop = false;
    bool m_wakePending = false;
    int m_rounds = 0;
};
