#pragma once

#include "taskthread.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// Reports to the server how many characters the user typed: today's count
// once a day, and every day whose count grew beyond what was reported (one
// history report). A per-user record file holds what was reported, so no
// character is reported twice.
class StatsInfoUploader : public TaskThread
{
    Q_OBJECT
public:
    // Day key ("yyyy-M-d") -> count, in byte-wise order of the keys.
    using DayCounts = QMap<QByteArray, int>;

    static const int kRequestTimeoutMs = 60000;

    StatsInfoUploader();
    ~StatsInfoUploader() override;

    // One pass: today's report, then the history check. An exception ends
    // the pass; the loop then sleeps as usual.
    NextRound RunRound() override;
    int DefaultIntervalMinutes() const override;
    // The wait between rounds; the interval is read again before each.
    void task_sleep() override;

    int GetTodayInputCount();
    int GetTodayAlreadyInputCount();
    bool HasUploadTodayInput();
    void UpdateAlreadyUploadCount(int count);
    // 0 reported (HTTP 200); 1 timed out; 2 network error; 7 no HTTP status;
    // 99 another status.
    int UploadInputInfo(QString time, int count);
    // True only when the statistics file is missing.
    bool check_history_input();
    int UploadMultiHistoryRecord(const DayCounts& pending);
    // As UploadInputInfo, and 5 for an exception while sending.
    int UploadHistoryInputInfo(const DayCounts& report);

    QString GetStatsFileAddr(QString id);
    QString GetRecordFilePath();
    QString GetCurrentDate();
    QString GetlocalIpAddr();
    void WriteLog(QString message);

protected:
    void OnThreadStart() override;

private:
    // The day a pass works on, taken once at its start, so a pass that runs
    // over midnight records its count under the day it read it from.
    QString m_passDay;
};
