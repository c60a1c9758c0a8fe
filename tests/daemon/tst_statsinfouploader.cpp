/*
 * Tests StatsInfoUploader against a FakeServer that records every request. A test first writes the
 * engine's statistics file and, optionally, an upload record holding the last reported count per
 * day. It then runs a round or check_history_input and inspects the recorded requests, the record
 * and the stats task log. The tests expect today's count to go to the notifyinputcount path while
 * the record has no entry for today. Growth over recorded counts goes in one
 * notifyhistoryinputcount request, but not when only today has grown. cleanup deletes both
 * directories and resets the wait cap and the login, so no test sees another's files.
 */
#include "config.h"
#include "serverfixture.h"
#include "serverrequest.h"
#include "statsinfouploader.h"
#include "tasklog.h"
#include "testenv.h"
#include "utils.h"

#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

namespace {

// Request paths the fake server answers and by which recorded requests are filtered.
const QString kToday = QStringLiteral("/taskapi/v1/stat/notifyinputcount");
const QString kHistory = QStringLiteral("/taskapi/v1/stat/notifyhistoryinputcount");

// Days have no zero padding, e.g. 2024-3-5. This is why byte-wise ordering of days differs from
// date order.
QString Day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-M-d"));
}

// Fields(120) gives "120" followed by 24 fields of "0", all joined by '#'. Passing count 24 or 26
// builds the malformed lines tested below.
QString Fields(int total, int count = 25)
{
    QStringList fields{QString::number(total)};
    while (fields.size() < count)
        fields << QStringLiteral("0");
    return fields.join(QLatin1Char('#'));
}

// The engine's statistics file for `id`, with one line per day.
bool WriteStats(const QList<QPair<QString, QString>>& days, const QString& id = QStringLiteral("default"))
{
    // Yields, for example, "[InputInfo]\n2024-3-5=120#0#…#0\n", one key per day.
    QByteArray text = "[InputInfo]\n";
    for (const auto& day : days)
        text += day.first.toUtf8() + '=' + day.second.toUtf8() + '\n';
    // The file name ends in the user id, so a logged-in user's statistics are kept apart from
    // "default".
    return TestEnv::writeFile(Config::GetStatsDir() + QStringLiteral("quillon-stats-") + id, text);
}

QString RecordPath(const QString& id = QStringLiteral("default"))
{
    return TestEnv::configDir() + QStringLiteral("upload-record-%1.ini").arg(id);
}

void WriteRecord(const QList<QPair<QString, int>>& days)
{
    QSettings record(RecordPath(), QSettings::IniFormat);
    for (const auto& day : days)
        record.setValue(QStringLiteral("bakinputcount/") + day.first, day.second);
    record.sync();
}

int Recorded(const QString& day, const QString& id = QStringLiteral("default"))
{
    // -1 stands for no entry, i.e. nothing has been reported for that day.
    return QSettings(RecordPath(id), QSettings::IniFormat).value(QStringLiteral("bakinputcount/") + day, -1).toInt();
}

QString Log()
{
    return QString::fromUtf8(TestEnv::readFile(TaskLog::FilePath(QString::fromLatin1(TaskLog::kStatsTask))));
}

} // namespace

class TestStatsInfoUploader : public QObject
{
    Q_OBJECT

private:
    FakeServer m_server;


private slots:
    void initTestCase() { TestEnv::requireIsolation(); }

    void cleanup()
    {
        // Undoes the cap that failedReportChangesNoRecord sets, before the next test runs.
        ServerRequest::SetWaitCapForTesting(0);
        QDir(TestEnv::configDir()).removeRecursively();
        QDir(Config::GetStatsDir()).removeRecursively();
        // Logged out again, so later tests use the "default" files.
        Config::SetIsLogin(0);
    }

    void firstPassReportsTodayOnce()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{kToday, FakeServer::status(200)}}));
        QVERIFY(WriteStats({{Day(0), Fields(120)}}));
        StatsInfoUploader task;
        task.RunRound();

        const QList<RecordedRequest> requests = m_server.requests();
        QCOMPARE(requests.size(), 1);
        const RecordedRequest r = requests.first();
        QCOMPARE(r.path(), kToday);
        // The parameter order is part of the check, not only the set of names.
        QCOMPARE(r.queryNames(), (QStringList{"clientid", "version", "inputcount", "date", "fromos", "loginid", "optype"}));
        QCOMPARE(r.query("clientid"), ServerFixture::ClientId());
        QCOMPARE(r.query("version"), Utils::GetVersion());
        QCOMPARE(r.query("inputcount"), QStringLiteral("120"));
        // Only the day part of the date is fixed; it is followed by a space and further text.
        QVERIFY(r.query("date").startsWith(Day(0) + QLatin1Char(' ')));
        QCOMPARE(r.query("fromos"), QString::number(Utils::GetOSTypeIndex()));
        QCOMPARE(r.query("loginid"), QString());
        QCOMPARE(r.query("optype"), QStringLiteral("1"));
        // The record now holds 120 for today, which is why the second round below sends nothing.
        QCOMPARE(Recorded(Day(0)), 120);

        task.RunRound();
        QCOMPARE(m_server.requestCount(), 1);
        QVERIFY(Log().contains(QStringLiteral("today has already uploaded input count")));
    }

    void malformedDayCountsAsNothing_data()
    {
        QTest::addColumn<int>("fields");
        // One field short or over marks the line malformed, and the day counts as having no input.
        QTest::newRow("24 fields") << 24;
        QTest::newRow("26 fields") << 26;
    }

    void malformedDayCountsAsNothing()
    {
        QFETCH(int, fields);
        QVERIFY(ServerFixture::Serve(m_server, {{kToday, FakeServer::status(200)}}));
        QVERIFY(WriteStats({{Day(0), Fields(120, fields)}}));
        StatsInfoUploader task;
        task.RunRound();
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(Log().contains(QStringLiteral("today don't have input count to upload")));
    }

    void emptyStatisticsSendNothing()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{kToday, FakeServer::status(200)}}));
        StatsInfoUploader task;
        task.RunRound();
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(Log().contains(QStringLiteral("check_history_input:%1 file doesn't exist")
                                   .arg(Config::GetStatsDir() + QStringLiteral("quillon-stats-default"))));
        // A missing statistics file must not create an empty record file.
        QVERIFY(!QFileInfo::exists(RecordPath()));
    }

    void failedReportChangesNoRecord_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        // Each failure must log the outcome code and its Errorcode_Map text: 99 for an HTTP 500, 1
        // for silence, 2 for a dropped connection.
        QTest::newRow("500") << FakeServer::status(500) << 99 << "unknown error";
        QTest::newRow("silence") << FakeServer::silence() << 1 << "request timeout";
        QTest::newRow("dropped") << ServerFixture::Dropped() << 2 << "reply code error";
    }

    void failedReportChangesNoRecord()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        // Sets the cap for these rows only; cleanup sets it back to 0.
        ServerRequest::SetWaitCapForTesting(1500);
        QVERIFY(ServerFixture::Serve(m_server, {{kToday, reply}}));
        QVERIFY(WriteStats({{Day(0), Fields(120)}}));
        StatsInfoUploader task;
        task.RunRound();
        QVERIFY2(Log().contains(QStringLiteral("upload statistic info error returncode:%1 Msg:%2").arg(outcome).arg(message)),
                 qPrintable(Log()));
        // A failed report leaves today unrecorded, so a later round can try again.
        QCOMPARE(Recorded(Day(0)), -1);
    }

    void historyReportsWhatGrew()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{kToday, FakeServer::status(200)}, {kHistory, FakeServer::status(200)}}));
        QVERIFY(WriteStats({{Day(-1), Fields(200)}, {Day(0), Fields(50)}}));
        // The statistics show 200 and 50 against recorded 150 and 20, so the deltas to send are 50
        // for yesterday and 30 for today.
        WriteRecord({{Day(-1), 150}, {Day(0), 20}});
        StatsInfoUploader task;
        task.RunRound();

        // Today already has a record entry, so its growth travels only in the history request.
        QCOMPARE(m_server.requests(kToday).size(), 0);
        const QList<RecordedRequest> history = m_server.requests(kHistory);
        QCOMPARE(history.size(), 1);
        const RecordedRequest r = history.first();
        QCOMPARE(r.queryNames(), (QStringList{"clientid", "version", "ip", "loginid", "fromos", "inputdata", "optype"}));
        QVERIFY(!r.query("ip").isEmpty());
        const QString inputdata = r.query("inputdata");
        // The JSON is indented with four spaces and ends in a newline, matching QJsonDocument's
        // indented form.
        QVERIFY2(inputdata.endsWith(QLatin1Char('\n')) && inputdata.contains(QStringLiteral("\n    {")),
                 qPrintable(inputdata));
        const QJsonArray entries = QJsonDocument::fromJson(inputdata.toUtf8()).array();
        QCOMPARE(entries.size(), 2);
        // Byte-wise order of the day keys.
        const bool yesterdayFirst = Day(-1).toUtf8() < Day(0).toUtf8();
        const QJsonObject yesterday = entries.at(yesterdayFirst ? 0 : 1).toObject();
        const QJsonObject today = entries.at(yesterdayFirst ? 1 : 0).toObject();
        QCOMPARE(yesterday.value("inputcount"), QJsonValue(QStringLiteral("50")));
        QCOMPARE(today.value("inputcount"), QJsonValue(QStringLiteral("30")));
        QVERIFY(yesterday.value("date").toString().startsWith(Day(-1) + QLatin1Char(' ')));
        // After success the record holds the full counts, not the deltas.
        QCOMPARE(Recorded(Day(-1)), 200);
        QCOMPARE(Recorded(Day(0)), 50);
    }

    void historyKeepsByteOrderOfDays()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{kHistory, FakeServer::status(200)}}));
        // "2024-10-1" sorts before "2024-9-30" because '1' < '9' at the first difference. Neither
        // date is today, so both count as history.
        QVERIFY(WriteStats({{QStringLiteral("2024-9-30"), Fields(5)}, {QStringLiteral("2024-10-1"), Fields(7)}}));
        StatsInfoUploader task;
        QVERIFY(!task.check_history_input());
        const QJsonArray entries =
            QJsonDocument::fromJson(m_server.requests(kHistory).first().query("inputdata").toUtf8()).array();
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries.at(0).toObject().value("date").toString().startsWith("2024-10-1 "));
        QVERIFY(entries.at(1).toObject().value("date").toString().startsWith("2024-9-30 "));
    }

    void historyFailureChangesNoRecord()
    {
        // A dropped connection gives outcome 2 in the log and must leave the record file
        // uncreated.
        QVERIFY(ServerFixture::Serve(m_server, {{kHistory, ServerFixture::Dropped()}}));
        QVERIFY(WriteStats({{QStringLiteral("2024-9-30"), Fields(5)}, {QStringLiteral("2024-10-1"), Fields(7)}}));
        StatsInfoUploader task;
        task.check_history_input();
        QVERIFY(Log().contains(QStringLiteral("upload history input data error:2")));
        QVERIFY(!QFileInfo::exists(RecordPath()));
    }

    void onlyTodayPendingIsNoHistory()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{kToday, FakeServer::status(200)}, {kHistory, FakeServer::status(200)}}));
        QVERIFY(WriteStats({{Day(0), Fields(150)}}));
        // Today grew from 120 to 150, but with no other day pending nothing is sent at all.
        WriteRecord({{Day(0), 120}});
        StatsInfoUploader task;
        task.RunRound();
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(Log().contains(QStringLiteral("only have today input don't upload history input")));
    }

    void loggedInUserHasOwnFiles()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{kToday, FakeServer::status(200)}}));
        QVERIFY(Config::SetLoginId(QStringLiteral("alice")));
        Config::SetIsLogin(1);
        // The statistics file and the record both take the login id as suffix; the default record
        // stays absent.
        QVERIFY(WriteStats({{Day(0), Fields(9)}}, QStringLiteral("alice")));
        StatsInfoUploader task;
        task.RunRound();
        QCOMPARE(m_server.requests(kToday).first().query("loginid"), QStringLiteral("alice"));
        QCOMPARE(Recorded(Day(0), QStringLiteral("alice")), 9);
        QVERIFY(!QFileInfo::exists(RecordPath()));
        // The log line is tagged with the id, in TaskLog's tagged form "-alice:".
        QVERIFY(Log().contains(QStringLiteral("-alice:user:alice upload:9 at")));
    }

    void threadRunsFirstPassAtOnceAndSleeps()
    {
        QVERIFY(ServerFixture::Serve(m_server, {{kToday, FakeServer::status(200)}}));
        QVERIFY(WriteStats({{Day(0), Fields(3)}}));
        StatsInfoUploader task;
        // The thread runs its first round at once, then sleeps for its 15-minute interval until
        // Wake() ends the wait.
        task.start();
        QTRY_COMPARE_WITH_TIMEOUT(task.RoundsRun(), 1, 30000);
        QCOMPARE(m_server.requestCount(), 1);
        QVERIFY(Log().contains(QStringLiteral("statisinofuploadertask initialized time:15min")));
        // The thread sleeps until woken.
        QVERIFY(task.isRunning());
        task.Wake();
        QTRY_COMPARE_WITH_TIMEOUT(task.RoundsRun(), 2, 30000);
        // Stops and joins the thread before the task object leaves scope.
        task.StopAndWait();
    }
};

QTEST_GUILESS_MAIN(TestStatsInfoUploader)
#include "tst_statsinfouploader.moc"
