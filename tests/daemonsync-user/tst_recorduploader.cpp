// The input-record uploader and its date arithmetic: which records go up,
// which are deleted, which stay, with a clock set by the test.

#include "config.h"
#include "datehelper.h"
#include "fakeserver.h"
#include "messagecapture.h"
#include "recordwrodlibuploader.h"
#include "serverfixture.h"
#include "serverrequest.h"
#include "testenv.h"
#include "userwltest.h"
#include "utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>
#include <QtTest>

#include <unistd.h>

// Tests the input-record uploader and its date helper against a fake server, with the clock pinned
// to 10 March 2024. Each test function starts from an empty record directory, no login, an upload
// endpoint answering with a "200" envelope, and no recorded requests. The uploader does its whole
// pass while it is being constructed: each test builds a RecordWrodlibUploader, then at once
// inspects the server's recorded requests and the files left on disk. The date tests check
// DateHelper's parsing, formatting, day subtraction and comparison, and the interval rows check
// how minutes become milliseconds.
class TestRecordUploader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void dates_data();
    void dates();
    void preDay_data();
    void preDay();
    void laterThanAnyOther_data();
    void laterThanAnyOther();
    void interval_data();
    void interval();
    void retention_data();
    void retention();
    void uploadForm();
    void failedUploadKeepsEverything_data();
    void failedUploadKeepsEverything();
    void unreadableRecordIsKept();

private:
    // QVERIFY here returns only from this helper, so a failed write records a failure but the
    // calling test keeps running.
    void Record(const QString& name, const QByteArray& data = "record") { QVERIFY(userwl::Write(Dir() + name, data)); }
    static QString Dir() { return RecordWrodlibUploader::GetWordlibDir(); }
    FakeServer m_server;
};

void TestRecordUploader::initTestCase()
{
    FakeServer::Options options;
    options.lifetimeSec = 600;
    QVERIFY2(m_server.start(FakeServer::devScenario(), options), qPrintable(m_server.errorString()));
    QVERIFY(ServerFixture::Use(m_server));
    ServerRequest::SetWaitCapForTesting(2000);
    // The retention rows are written relative to this pinned day. They hold whatever the real date
    // is, until cleanupTestCase clears the clock with an empty function.
    DateHelper::SetClockForTesting([] { return QDate(2024, 3, 10); });
}

void TestRecordUploader::cleanupTestCase()
{
    DateHelper::SetClockForTesting({});
}

void TestRecordUploader::init()
{
    // Records left by an earlier row would otherwise be uploaded or deleted in the next row and
    // change its counts.
    QDir(Dir()).removeRecursively();
    userwl::LogOut();
    // failedUploadKeepsEverything swaps in failing replies, so the success reply is restored
    // before every test function.
    QVERIFY(m_server.setScenario(QJsonObject{{"/taskapi/v1/word/uploadinputfile", FakeServer::envelope("200")}}));
    m_server.clearRequests();
}

void TestRecordUploader::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("legal");
    QTest::addColumn<QString>("formatted");
    // Text is eight characters as yyyymmdd. Format inserts dashes whether or not the date is legal
    // ("abcdefgh" gives "abcd-ef-gh"), but gives an empty string for any other length.
    QTest::newRow("leap day 2024") << "20240229" << true << "2024-02-29";
    QTest::newRow("leap day 2000") << "20000229" << true << "2000-02-29";
    QTest::newRow("no leap day 1900") << "19000229" << false << "1900-02-29";
    QTest::newRow("no leap day 2023") << "20230229" << false << "2023-02-29";
    QTest::newRow("month 13") << "20241301" << false << "2024-13-01";
    QTest::newRow("day 00") << "20240100" << false << "2024-01-00";
    QTest::newRow("letters") << "abcdefgh" << false << "abcd-ef-gh";
    QTest::newRow("seven characters") << "2024031" << false << "";
    // Dates before 1970 are rejected even though they are real calendar days.
    QTest::newRow("before 1970") << "19691231" << false << "1969-12-31";
}

void TestRecordUploader::dates()
{
    QFETCH(QString, text);
    QFETCH(bool, legal);
    QFETCH(QString, formatted);
    tagDate date;
    // All three entry points must agree on legality for every row.
    QCOMPARE(DateHelper::ConvertStringToDate(text.toStdString(), date), legal);
    QCOMPARE(DateHelper(text.toStdString()).GetDateStatus(), legal);
    QCOMPARE(QString::fromStdString(DateHelper::Format(text.toStdString())), formatted);
}

void TestRecordUploader::preDay_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("expected");
    QTest::newRow("into a leap February") << "20240301" << 1 << "20240229";
    QTest::newRow("into a common February") << "20230301" << 1 << "20230228";
    QTest::newRow("across a year") << "20250101" << 1 << "20241231";
    QTest::newRow("five days across a year") << "20250103" << 5 << "20241229";
    // Subtracting one day from 19700101 still reports ok, but the result cannot be written back,
    // so the text is empty.
    QTest::newRow("first day of all") << "19700101" << 1 << "";
    // The same five-day step the retention window uses: the 10th minus 5 is the 5th.
    QTest::newRow("five days before the 10th of March") << "20240310" << 5 << "20240305";
}

void TestRecordUploader::preDay()
{
    QFETCH(QString, date);
    QFETCH(int, days);
    QFETCH(QString, expected);
    tagDate d;
    QVERIFY(DateHelper::ConvertStringToDate(date.toStdString(), d));
    bool ok = false;
    const tagDate before = DateHelper::GetNDaysBeforeDate(d, days, &ok);
    QVERIFY(ok);
    QCOMPARE(QString::fromStdString(DateHelper::ConvertDateToStr(before)), expected);
}

void TestRecordUploader::laterThanAnyOther_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("later");
    QTest::newRow("later than a legal date") << "20240310" << "20240305" << true;
    QTest::newRow("earlier than a legal date") << "20240305" << "20240310" << false;
    QTest::newRow("the same date") << "20240310" << "20240310" << false;
    QTest::newRow("this one not valid") << "20241301" << "20240305" << false;
    // An invalid other keeps what its text gave before the failed test.
    QTest::newRow("other letters: nothing read") << "20240310" << "abcdefgh" << true;
    QTest::newRow("other seven characters: nothing read") << "20240310" << "2024031" << true;
    // The other is read only as 1969, so 19700101 counts as later.
    QTest::newRow("other before 1970: only its year") << "19700101" << "19691231" << true;
    // Here month 13 is read, so 2024-12 against 2024-13 is not later.
    QTest::newRow("other month 13, same year") << "20241231" << "20241301" << false;
    QTest::newRow("other month 13, a later year") << "20250101" << "20241301" << true;
    // Day 00 is read as day 0, so the 1st is later.
    QTest::newRow("other day 00") << "20240101" << "20240100" << true;
    QTest::newRow("other 29 February of a common year, later") << "20230301" << "20230229" << true;
    // The impossible 29 February still compares as a full date: 0228 is before it and 0301 after
    // it.
    QTest::newRow("other 29 February of a common year, earlier") << "20230228" << "20230229" << false;
}

void TestRecordUploader::laterThanAnyOther()
{
    QFETCH(QString, date);
    QFETCH(QString, other);
    QFETCH(bool, later);
    DateHelper self(date.toStdString());
    DateHelper against(other.toStdString());
    QCOMPARE(self.IsLarge(against), later);
}

void TestRecordUploader::interval_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<int>("ms");
    // Values from 10 to 720 convert at 60000 ms per minute (10 gives 600000, 720 gives 43200000),
    // while 5, 721, 0 and -30 all get 14400000.
    QTest::newRow("5") << qint64(5) << 14400000;
    QTest::newRow("10") << qint64(10) << 600000;
    QTest::newRow("720") << qint64(720) << 43200000;
    QTest::newRow("721") << qint64(721) << 14400000;
    QTest::newRow("0") << qint64(0) << 14400000;
    QTest::newRow("-30") << qint64(-30) << 14400000;
    // Multiplied in 32 bits, 71593 × 60000 = 4295580000 would wrap to 612704, which looks like a
    // valid ten-minute interval; the row expects the default, so the range check must see the full
    // value.
    QTest::newRow("wraps in 32 bits") << qint64(71593) << 14400000;
}

void TestRecordUploader::interval()
{
    QFETCH(qint64, minutes);
    QFETCH(int, ms);
    QCOMPARE(RecordWrodlibUploader::IntervalFromMinutes(minutes), ms);
}

// Today is the 10th of March 2024.
void TestRecordUploader::retention_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<bool>("kept");
    // Files named from the 5th to the 9th are uploaded and deleted. Older dated files, undated
    // names and invalid dates are deleted without upload. Today's file is neither sent nor
    // removed.
    QTest::newRow("older than five days") << "20240304.uwl" << false << false;
    QTest::newRow("five days old") << "20240305.uwl" << true << false;
    QTest::newRow("yesterday") << "20240309.uwl" << true << false;
    QTest::newRow("today") << "20240310.uwl" << false << true;
    QTest::newRow("no date") << "notadate.uwl" << false << false;
    QTest::newRow("month 13") << "20241301.uwl" << false << false;
    // A quote in the name keeps the file out of the upload and on disk, even though its date is
    // inside the window.
    QTest::newRow("header-breaking name") << "20240306\";x.uwl" << false << true;
}

void TestRecordUploader::retention()
{
    QFETCH(QString, name);
    QFETCH(bool, uploaded);
    QFETCH(bool, kept);
    Record(name);
    // The .bak sibling must share the record's fate: kept when it is kept, removed when it is
    // removed.
    Record(name + ".bak", "backup");
    RecordWrodlibUploader uploader;
    QVERIFY(!uploader.IsWorking());
    const QList<RecordedRequest> sent = m_server.requests("/taskapi/v1/word/uploadinputfile");
    QCOMPARE(sent.size(), uploaded ? 1 : 0);
    if (uploaded) {
        QCOMPARE(sent.first().part("countfile").value("filename").toString(), name);
        QCOMPARE(QString::fromUtf8(sent.first().partData("filedate")),
                 QString::fromStdString(DateHelper::Format(name.left(8).toStdString())));
        QCOMPARE(sent.first().partData("countfile"), QByteArray("record"));
    }
    QCOMPARE(QFileInfo::exists(Dir() + name), kept);
    QCOMPARE(QFileInfo::exists(Dir() + name + ".bak"), kept);
}

void TestRecordUploader::uploadForm()
{
    Record("20240308.uwl");
    RecordWrodlibUploader uploader;
    const QList<RecordedRequest> sent = m_server.requests("/taskapi/v1/word/uploadinputfile");
    QCOMPARE(sent.size(), 1);
    const RecordedRequest& r = sent.first();
    QCOMPARE(r.method(), QString("POST"));
    // The part names are compared as an ordered list, so the form's field order is checked too.
    QCOMPARE(r.partNames(), QStringList({"countfile", "loginid", "version", "clientid", "fromos", "filedate"}));
    // With nobody logged in, loginid falls back to the host MAC string.
    QCOMPARE(QString::fromUtf8(r.partData("loginid")), Utils::GethostMac());   // nobody logged in
    QCOMPARE(r.query("optype"), QString("1"));
    QCOMPARE(r.part("countfile").value("contentType").toString(), QString("application/octet-stream"));

    // The whole address the record went to.
    const QUrl url(RecordWrodlibUploader::GetUrl());
    QCOMPARE(url.path(), QString("/taskapi/v1/word/uploadinputfile"));
    QCOMPARE(QUrlQuery(url).queryItemValue("optype"), QString("1"));
    // Host and port coming from the fake server shows that GetUrl follows the fixture rather than
    // a fixed address.
    QCOMPARE(url.host(), QUrl(m_server.url("/")).host());
    QCOMPARE(url.port(), QUrl(m_server.url("/")).port());
}

void TestRecordUploader::failedUploadKeepsEverything_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("code");       // the error's name in the log
    QTest::addColumn<QString>("errorText");  // a piece of the reply's own error text
    QTest::newRow("500") << FakeServer::status(500) << "InternalServerError" << "server replied";
    QTest::newRow("silence") << FakeServer::silence() << "TimeoutError" << "cancel";
    // A dropped connection gives no name and no text. contains("") is always true, so this row
    // only needs the line after the error to exist and be non-empty.
    QTest::newRow("dropped") << ServerFixture::Dropped() << "" << "";
}

void TestRecordUploader::failedUploadKeepsEverything()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, code);
    QFETCH(QString, errorText);
    QVERIFY(m_server.setScenario(QJsonObject{{"/taskapi/v1/word/uploadinputfile", reply}}));
    Record("20240307.uwl");
    Record("20240308.uwl");
    MessageCapture debug(QtDebugMsg);
    RecordWrodlibUploader uploader;
    QVERIFY(!uploader.IsWorking());
    // The error's name, then the reply's own text.
    const QStringList texts = debug.texts();
    int at = -1;
    // The loop stops at the first matching line, because `at` becomes non-negative. Each miss sets
    // it back to -1.
    for (int i = 0; i < texts.size() && at < 0; ++i)
        at = texts.at(i).startsWith("upload record uwl error, error num is: ") ? i : -1;
    QVERIFY2(at >= 0 && at + 1 < texts.size(), qPrintable(texts.join('\n')));
    QVERIFY2(texts.at(at).contains(code), qPrintable(texts.at(at)));
    QVERIFY2(!texts.at(at + 1).isEmpty() && texts.at(at + 1).contains(errorText, Qt::CaseInsensitive),
             qPrintable(texts.join('\n')));
    // The second record is not tried (the network layer may resend the first
    // over a dropped connection).
    QSet<QString> tried;
    for (const RecordedRequest& r : m_server.requests("/taskapi/v1/word/uploadinputfile"))
        tried.insert(r.part("countfile").value("filename").toString());
    // A set of filenames counts a resent first record only once, so repeats cannot push the count
    // past one.
    QCOMPARE(tried.size(), 1);
    // Both records survive: the first because its upload failed, the second because it was never
    // tried.
    QVERIFY(QFileInfo::exists(Dir() + "20240307.uwl"));
    QVERIFY(QFileInfo::exists(Dir() + "20240308.uwl"));
}

void TestRecordUploader::unreadableRecordIsKept()
{
    // Root would read the file despite the permissions, so the record would upload and the test
    // would mean nothing.
    if (::geteuid() == 0)
        QSKIP("root reads every file");
    Record("20240307.uwl");
    Record("20240308.uwl");
    // An empty permission set makes the first record unreadable for the uploader's pass.
    QFile::setPermissions(Dir() + "20240307.uwl", QFileDevice::Permissions());
    RecordWrodlibUploader uploader;
    // Read and write access comes back right after the pass, so the file checks and later cleanup
    // deal with an ordinary file.
    QFile::setPermissions(Dir() + "20240307.uwl", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(QFileInfo::exists(Dir() + "20240307.uwl"));
    QVERIFY(!QFileInfo::exists(Dir() + "20240308.uwl"));   // the next one still went up
    // Only the readable record reached the server; the unreadable one stays on disk without a
    // request.
    QCOMPARE(m_server.requests("/taskapi/v1/word/uploadinputfile").size(), 1);
}

QTEST_GUILESS_MAIN(TestRecordUploader)
#include "tst_recorduploader.moc"
