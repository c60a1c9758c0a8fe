#pragma once

#include <QString>
#include <QtGlobal>

// The pause between two rounds of a daemon task: "timer/time_interval" of
// the login-state file, in minutes, with a default per task.
class TaskInterval
{
public:
    // Defaults in minutes.
    static constexpr int kStatistics = 15;
    static constexpr int kWordlibTasks = 240;
    static constexpr int kUpdateCheck = 360;
    static constexpr int kBakServerCheck = 360;

    // Longest pause a task accepts: beyond a week a task would in effect
    // never run again during a session, so such a value is taken as a typo.
    static constexpr qint64 kMaxMinutes = 7 * 24 * 60;

    // The interval in minutes from the login-state file; a missing, unreadable,
    // zero, negative or absurdly large value gives defaultMinutes.
    static int ReadMinutes(int defaultMinutes);
    // The same read from an explicit ini file (what ReadMinutes uses).
    static int ReadMinutesFrom(const QString& iniPath, int defaultMinutes);

    // minutes if it is a usable interval, else defaultMinutes.
    static int Bounded(qint64 minutes, int defaultMinutes);
    // Milliseconds of a number of minutes, computed in 64 bits.
    static qint64 ToMilliseconds(qint64 minutes);
};
