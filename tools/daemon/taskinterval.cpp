#include "taskinterval.h"

#include "config.h"
#include "settingsreader.h"

int TaskInterval::ReadMinutes(int defaultMinutes)
{
    return ReadMinutesFrom(Config::StateConfigPath(), defaultMinutes);
}

int TaskInterval::ReadMinutesFrom(const QString& iniPath, int defaultMinutes)
{
    SettingsReader settings(iniPath);
    bool ok = false;
    const qint64 minutes = settings->value(QStringLiteral("timer/time_interval")).toLongLong(&ok);
    return ok ? Bounded(minutes, defaultMinutes) : defaultMinutes;
}

int TaskInterval::Bounded(qint64 minutes, int defaultMinutes)
{
    // Zero would make a task spin and hammer the server and its log; a
    // negative value would turn into an endless sleep.
    if (minutes <= 0 || minutes > kMaxMinutes)
        return defaultMinutes;
    return static_cast<int>(minutes);
}

qint64 TaskInterval::ToMilliseconds(qint64 minutes)
{
    return minutes * qint64(60) * 1000;
}
