#pragma once
// Waits, handling events, until `done` or the end of `timeoutMs`; whether
// `done` came. (QTRY would wait twice as long again after a failure.)

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

inline bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}
