/*
 * Runs a task's rounds in a loop on its own thread. A mutex guards the stop flag, the pending-wake
 * flag and the round counter that other threads read or set. run calls RunRound, counts it, then
 * ends, loops at once or sleeps according to the returned NextRound. The sleep waits on a
 * condition variable until its deadline, a Wake or a RequestStop.
 */
#include "taskthread.h"

#include "taskinterval.h"

#include <QDeadlineTimer>

TaskThread::TaskThread(QObject* parent)
    : QThread(parent)
{
}

TaskThread::~TaskThread()
{
    // Deleting a running QThread aborts the process; stop and join first.
    StopAndWait();
}

void TaskThread::StopAndWait()
{
    RequestStop();
    wait();
}

int TaskThread::IntervalMinutes()
{
    return TaskInterval::ReadMinutes(DefaultIntervalMinutes());
}

void TaskThread::task_sleep()
{
    SleepMinutes(IntervalMinutes());
}

void TaskThread::SleepMinutes(qint64 minutes)
{
    // An unusable value falls back to the task's default: 0 minutes gives
    // DefaultIntervalMinutes().
    const qint64 bounded = TaskInterval::Bounded(minutes, DefaultIntervalMinutes());
    WaitForNextRound(TaskInterval::ToMilliseconds(bounded));
}

void TaskThread::Wake()
{
    QMutexLocker lock(&m_mutex);
    m_wakePending = true;
    m_wakeUp.wakeAll();
}

void TaskThread::RequestStop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wakeUp.wakeAll();
}

bool TaskThread::IsStopRequested() const
{
    QMutexLocker lock(&m_mutex);
    return m_stop;
}

bool TaskThread::WaitForNextRound(qint64 ms)
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(ms);
    // The loop absorbs spurious wakeups; a wait that reaches its deadline returns false and ends
    // it.
    while (!m_stop && !m_wakePending) {
        if (!m_wakeUp.wait(&m_mutex, deadline))
            break;
    }
    // Clearing the pending wake means one Wake shortens one wait only.
    m_wakePending = false;
    return !m_stop;
}

int TaskThread::RoundsRun() const
{
    QMutexLocker lock(&m_mutex);
    return m_rounds;
}

void TaskThread::run()
{
    OnThreadStart();
    // The stop flag is checked before each round, so a stop requested during AtOnce rounds still
    // ends the loop.
    while (!IsStopRequested()) {
        const NextRound next = RunRound();
        {
            QMutexLocker lock(&m_mutex);
            // Counted under the mutex because RoundsRun reads it from other threads.
            ++m_rounds;
        }
        if (next == NextRound::Never)
            return;
        if (next == NextRound::AtOnce)
            continue;
        // A stop requested meanwhile ends the wait and then the loop.
        task_sleep();
    }
}
