/*
 * Runs as a periodic task that reports the day's input counts to the product server. Each round
 * reads the day's total from a per-client statistics settings file and the count already reported
 * from a record file. It uploads the difference once per day, then compares every day in both
 * files and sends the outstanding amounts in one JSON history report. Each successful report adds
 * its counts to the record file, so later differences count only new input. m_passDay pins the
 * date for a whole round, so every lookup in that round uses the same day.
 */
#include "statsinfouploader.h"

#include "config.h"
#include "errorcodemap.h"
#include "serverrequest.h"
#include "settingsfile.h"
#include "settingsreader.h"
#include "taskinterval.h"
#include "tasklog.h"
#include "utils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QNetworkReply>

#include <exception>

namespace {

const QString kStatsGroup = QStringLiteral("InputInfo");
const QString kRecordGroup = QStringLiteral("bakinputcount");

// Field 1 of a statistics value of exactly 25 fields joined by "#"; else 0.
int DayTotal(const QVariant& value)
{
    // A value holding commas comes back as a list; it is not a count then.
    if (value.type() == QVariant::StringList)
        return 0;
    // A list of 25 fields such as "12#0#…#0" gives 12; 24 or 26 fields, or a non-numeric first
    // field, give 0.
    const QStringList fields = value.toString().split(QLatin1Char('#'));
    return fields.size() == 25 ? fields.first().toInt() : 0;
}

QString Now()
{
    // Month, day and hour-free parts are unpadded in the date ("yyyy-M-d") but the clock part is
    // zero-padded; this text is both sent as the report's date and logged.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-M-d hh:mm:ss"));
}

QString Enc(const QString& value)
{
    return ServerRequest::Encoded(value);
}

} // namespace

StatsInfoUploader::StatsInfoUploader() = default;

StatsInfoUploader::~StatsInfoUploader()
{
    // Stops the thread and waits before members go away, so a running round never touches a
    // destroyed object.
    StopAndWait();
}

int StatsInfoUploader::DefaultIntervalMinutes() const
{
    return TaskInterval::kStatistics;
}

void StatsInfoUploader::task_sleep()
{
    TaskThread::task_sleep();
}

void StatsInfoUploader::OnThreadStart()
{
    WriteLog(QStringLiteral("<<<---------StatsInfo Update Task Start--------->>>"));
    WriteLog(QStringLiteral("statisinofuploadertask initialized time:%1min").arg(IntervalMinutes()));
    WriteLog(QStringLiteral("current clientid:%1 server addr is:%2")
                 .arg(Utils::GethostMac(), Config::Instance()->GetServerUrl()));
}

TaskThread::NextRound StatsInfoUploader::RunRound()
{
    // Every GetCurrentDate call in the round returns this value, so a round crossing midnight
    // still reads and writes one consistent day key.
    m_passDay = QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
    try {
        WriteLog(QStringLiteral("-----------------------------------"));
        const int total = GetTodayInputCount();
        const int done = GetTodayAlreadyInputCount();
        const int pending = total - done;
        WriteLog(QStringLiteral("today input is:%1 already upload:%2 wait to uploadcount is:%3")
                     .arg(total)
                     .arg(done)
                     .arg(pending));
        // Any recorded upload for today blocks a second daily upload; counts typed after it are
        // left to the history pass below.
        if (HasUploadTodayInput()) {
            WriteLog(QStringLiteral("today has already uploaded input count"));
        } else if (pending < 1) {
            WriteLog(QStringLiteral("today don't have input count to upload"));
        } else {
            const QString time = Now();
            const int outcome = UploadInputInfo(time, pending);
            if (outcome == RequestOutcome::Succeed) {
                // Only a successful report moves the record; on failure the record stays as it was
                // and the next round retries the same difference.
                UpdateAlreadyUploadCount(pending);
                WriteLog(QStringLiteral("Update Local bak Record timeStamp is:%1,").arg(time));
            } else {
                WriteLog(QStringLiteral("upload statistic info error returncode:%1 Msg:%2")
                             .arg(outcome)
                             .arg(Errorcode_Map.value(outcome)));
            }
        }
        // Runs on every branch, including after a daily upload, and its errors are logged rather
        // than thrown.
        check_history_input();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("uploadstatsinfotask throw exception:%1").arg(QString::fromLocal8Bit(e.what())));
    }
    // Cleared so calls outside a round fall back to the live date.
    m_passDay.clear();
    return NextRound::AfterInterval;
}

// ---------------------------------------------------------------- today's count

int StatsInfoUploader::GetTodayInputCount()
{
    QString id;
    // The id may come back empty; GetStatsFileAddr then uses "default".
    Config::GetClientInfo(id);
    SettingsReader stats(GetStatsFileAddr(id));
    stats->beginGroup(kStatsGroup);
    const QString today = GetCurrentDate();
    // A day with no key counts as 0, as does a malformed value (see DayTotal).
    return stats->childKeys().contains(today) ? DayTotal(stats->value(today)) : 0;
}

int StatsInfoUploader::GetTodayAlreadyInputCount()
{
    SettingsReader record(GetRecordFilePath());
    // The key is "bakinputcount/<date>"; a missing key reads as 0.
    return record->value(kRecordGroup + QLatin1Char('/') + GetCurrentDate(), 0).toInt();
}

bool StatsInfoUploader::HasUploadTodayInput()
{
    return GetTodayAlreadyInputCount() > 0;
}

void StatsInfoUploader::UpdateAlreadyUploadCount(int count)
{
    SettingsFile record(GetRecordFilePath());
    const QString key = kRecordGroup + QLatin1Char('/') + GetCurrentDate();
    // Adds rather than overwrites, so after total 30 with 10 already recorded, uploading 20 stores
    // 30.
    record.setValue(key, record.value(key, 0).toInt() + count);
    // On a failed save the file keeps its old contents; the upload is not undone, so that count
    // can be reported again.
    if (!record.save())
        WriteLog(QStringLiteral("upload record left as it was:%1").arg(record.errorString()));
}

// ---------------------------------------------------------------- reports

namespace {

// Sends one report and maps the answer to its outcome; `networkError`
// receives the reply's error on outcome 2.
int SendReport(const QString& url, int* networkError)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setSslConfiguration(Utils::GetQsslConfig());
    QVariant status;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // HTTP error statuses come back as replies with a status, so only transport failures reach the
    // NetworkError branch.
    const ServerRequest::Outcome outcome = ServerRequest::Get(
        request, StatsInfoUploader::kRequestTimeoutMs,
        [&](QNetworkReply* reply) { status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); }, &error,
        ServerRequest::HttpErrors::AreReplies);
    if (outcome == ServerRequest::Outcome::TimedOut)
        return RequestOutcome::Timeout;
    if (outcome == ServerRequest::Outcome::NetworkError) {
        *networkError = int(error);
        return RequestOutcome::ReplyCodeError;
    }
    // A reply with no HTTP status at all is kept apart from a non-200 status, which maps to
    // Unknown.
    if (!status.isValid())
        return RequestOutcome::StatusCodeInvalid;
    return status.toInt() == 200 ? RequestOutcome::Succeed : RequestOutcome::Unknown;
}

} // namespace

int StatsInfoUploader::UploadInputInfo(QString time, int count)
{
    const QString loginId = Config::GetLoginId();
    QString url = Config::Instance()->GetServerUrl()
        + QStringLiteral("/taskapi/v1/stat/notifyinputcount?clientid=%1&version=%2&inputcount=%3&date=%4&fromos=%5&loginid=%6")
              .arg(Enc(Utils::GethostMac()), Enc(Utils::GetVersion()), QString::number(count), Enc(time),
                   QString::number(Utils::GetOSTypeIndex()), Enc(loginId));
    // Appends the common task parameters after the encoded query values.
    Utils::AddSystemExtraParamer(url, OP_TYPE_TASK);
    int error = 0;
    const int outcome = SendReport(url, &error);
    if (outcome == RequestOutcome::ReplyCodeError)
        WriteLog(QStringLiteral(" %1 Upload input info send Request Error: %2").arg(loginId).arg(error));
    else if (outcome == RequestOutcome::StatusCodeInvalid)
        WriteLog(QStringLiteral("%1 Upload failed statusCode:%2").arg(loginId).arg(0));
    else if (outcome == RequestOutcome::Succeed)
        WriteLog(QStringLiteral("user:%1 upload:%2 at%3 succeed").arg(loginId).arg(count).arg(time));
    return outcome;
}

bool StatsInfoUploader::check_history_input()
{
    QString id;
    Config::GetClientInfo(id);
    // Same fallback as GetStatsFileAddr, repeated so the log line below names "default" too.
    if (id.isEmpty())
        id = QStringLiteral("default");
    const QString statsPath = GetStatsFileAddr(id);
    if (!QFileInfo::exists(statsPath)) {
        WriteLog(QStringLiteral("%1:%2 file doesn't exist").arg(QStringLiteral("check_history_input"), statsPath));
        return true;
    }

    // Each map holds one entry per day key of its file; the scopes close each reader before the
    // next file is opened.
    DayCounts totals;
    {
        SettingsReader stats(statsPath);
        stats->beginGroup(kStatsGroup);
        const QStringList days = stats->childKeys();
        for (const QString& day : days)
            totals.insert(day.toUtf8(), DayTotal(stats->value(day)));
    }
    DayCounts uploaded;
    {
        SettingsReader record(GetRecordFilePath());
        record->beginGroup(kRecordGroup);
        const QStringList days = record->childKeys();
        for (const QString& day : days)
            uploaded.insert(day.toUtf8(), record->value(day).toInt());
    }

    DayCounts pending;
    // A day becomes pending with total minus recorded when recorded is lower, or with its full
    // total when unrecorded and positive; recorded values at or above the total yield nothing.
    // Example: total 50, recorded 20 gives 30.
    for (auto it = totals.cbegin(); it != totals.cend(); ++it) {
        const auto done = uploaded.constFind(it.key());
        if (done != uploaded.cend()) {
            if (done.value() < it.value())
                pending.insert(it.key(), it.value() - done.value());
        } else if (it.value() > 0) {
            pending.insert(it.key(), it.value());
        }
    }
    QString summary;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        summary += QString::fromUtf8(it.key()) + QLatin1Char('-') + QString::number(it.value()) + QLatin1Char(';');
    WriteLog(QStringLiteral("%1:have:%2days history input to upload:%3").arg(id).arg(pending.size()).arg(summary));
    UploadMultiHistoryRecord(pending);
    return false;
}

int StatsInfoUploader::UploadMultiHistoryRecord(const DayCounts& pending)
{
    QString who = Config::GetLoginId();
    if (who.isEmpty())
        who = QStringLiteral("default");
    if (pending.isEmpty()) {
        WriteLog(QStringLiteral("%1 don't have history input data").arg(who));
        return 0;
    }
    // Today alone is left for the daily path; if other days are pending too, today's outstanding
    // amount travels with them.
    if (pending.size() == 1 && pending.firstKey() == GetCurrentDate().toUtf8()) {
        WriteLog(QStringLiteral("only have today input don't upload history input"));
        return 0;
    }
    // One time of day is appended to every day key, for instance "<date> 14:05:09", to form the
    // report's date fields.
    const QByteArray timeOfDay = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toUtf8();
    DayCounts report;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        report.insert(it.key() + ' ' + timeOfDay, it.value());
    WriteLog(QStringLiteral("%1 have history input data:%2").arg(who).arg(pending.size()));
    const int outcome = UploadHistoryInputInfo(report);
    // Returns 2 without touching the record, so the same amounts are pending again next round.
    if (outcome != RequestOutcome::Succeed) {
        WriteLog(QStringLiteral("upload history input data error:%1").arg(outcome));
        return 2;
    }
    SettingsFile record(GetRecordFilePath());
    record.beginGroup(kRecordGroup);
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const QString day = QString::fromUtf8(it.key());
        // Adds each reported amount to the day's recorded value, which then equals that day's
        // total as read at the start of the pass.
        record.setValue(day, record.value(day, 0).toInt() + it.value());
    }
    record.endGroup();
    // The report already succeeded, so a failed save is only logged and still returns 0.
    if (!record.save()) {
        WriteLog(QStringLiteral("update local history inputcount record failed:%1").arg(record.errorString()));
        return 0;
    }
    WriteLog(QStringLiteral("update local history inputcount record succeed"));
    return 0;
}

int StatsInfoUploader::UploadHistoryInputInfo(const DayCounts& report)
{
    try {
        QJsonArray entries;
        for (auto it = report.cbegin(); it != report.cend(); ++it)
            entries.append(QJsonObject{{QStringLiteral("date"), QString::fromUtf8(it.key())},
                                       {QStringLiteral("inputcount"), QString::number(it.value())}});
        // The JSON array becomes a single query value, percent-encoded with the others below.
        const QString inputdata = QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Indented));
        QString url = Config::Instance()->GetServerUrl()
            + QStringLiteral("/taskapi/v1/stat/notifyhistoryinputcount?clientid=%1&version=%2&ip=%3&loginid=%4&fromos=%5&inputdata=%6")
                  .arg(Enc(Utils::GethostMac()), Enc(Utils::GetVersion()), Enc(GetlocalIpAddr()),
                       Enc(Config::GetLoginId()), QString::number(Utils::GetOSTypeIndex()), Enc(inputdata));
        Utils::AddSystemExtraParamer(url, OP_TYPE_TASK);
        int error = 0;
        const int outcome = SendReport(url, &error);
        if (outcome == RequestOutcome::StatusCodeInvalid)
            WriteLog(QStringLiteral("upload history input reply statuscode is unvalid:%1").arg(0));
        else if (outcome == RequestOutcome::Succeed)
            WriteLog(QStringLiteral("upload history input succeed"));
        return outcome;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("upload history statistic info error throw exception:%1")
                     .arg(QString::fromLocal8Bit(e.what())));
        // Exceptions while building the request are turned into an outcome code so the caller's
        // failure path handles them.
        return RequestOutcome::ThrowException;
    }
}

// ---------------------------------------------------------------- paths, helpers

QString StatsInfoUploader::GetStatsFileAddr(QString id)
{
    if (id.isEmpty())
        id = QStringLiteral("default");
    // The stats directory from Config is joined directly to the file name, so it is expected to
    // end with a separator.
    return Config::GetStatsDir() + QStringLiteral("quillon-stats-") + id;
}

QString StatsInfoUploader::GetRecordFilePath()
{
    QString id;
    // The id is passed to Config::GetRecordFilePath and then discarded here.
    return Config::GetRecordFilePath(id);
}

QString StatsInfoUploader::GetCurrentDate()
{
    // Inside a round this returns the pinned day; otherwise the current date in the same unpadded
    // format.
    if (!m_passDay.isEmpty())
        return m_passDay;
    return QDate::currentDate().toString(QStringLiteral("yyyy-M-d"));
}

QString StatsInfoUploader::GetlocalIpAddr()
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        // Returns the first IPv4 address that is neither loopback nor all-zero, in the order Qt
        // lists the interfaces.
        if (address != QHostAddress(QHostAddress::LocalHost) && address.toIPv4Address() != 0)
            return address.toString();
    }
    return QHostAddress(QHostAddress::LocalHost).toString();
}

void StatsInfoUploader::WriteLog(QString message)
{
    // Every line is tagged with the statistics task and the current login id.
    TaskLog::WriteTagged(QString::fromLatin1(TaskLog::kStatsTask), Config::GetLoginId(), message);
}
