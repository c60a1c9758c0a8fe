// The timer-driven user word-library uploader that the daemon keeps beside
// its user word-library task.

#include "config.h"
#include "fakeserver.h"
#include "serverrequest.h"
#include "utils.h"
#include "messagecapture.h"
#include "serverfixture.h"
#include "userwltest.h"
#include "userwordlibuploader.h"

#include <QDate>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// Qt Test suite for UserWordlibUploader that shares one FakeServer across its slots. Slots run in
// declaration order, so noInputTodaySendsNothing runs before uploadLog writes any statistics for
// today.
class TestUserWordlibUploader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noInputTodaySendsNothing();
    void wordCount_data();
    void wordCount();
    void uploadLog_data();
    void uploadLog();
    void answeredUploadEndsTheCycle();

private:
    // Started once in initTestCase and reused by every slot. Its request log carries across slots
    // unless a slot clears it, as uploadLog does.
    FakeServer m_server;
};

void TestUserWordlibUploader::initTestCase()
{
    QVERIFY2(m_server.start(FakeServer::devScenario()), qPrintable(m_server.errorString()));
    QVERIFY(ServerFixture::Use(m_server));
}

void TestUserWordlibUploader::noInputTodaySendsNothing()
{
    // Only the library is written here: no statistics entry for today exists yet, so the cycle
    // must end without Done and without any request to the server.
    QVERIFY(userwl::Write(UserWordlibUploader::GetUserWordlibPath(), userwl::Lib(userwl::LocalWords())));
    UserWordlibUploader uploader;
    // Zero wait, so the cycle is not held up by the save delay.
    uploader.SetSaveWaitMs(0);
    QSignalSpy done(&uploader, &UserWordlibUploader::Done);
    uploader.Start();
    // Polls for up to 20 s until the cycle stops; only then are the Done count and the server's
    // request count meaningful.
    QTRY_VERIFY_WITH_TIMEOUT(!uploader.IsWorking(), 20000);
    QCOMPARE(done.count(), 0);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestUserWordlibUploader::wordCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    // The word count sits at byte offset 68 of a 72-byte header. Byte 68 = 3 gives 3. Byte 69 = 1
    // gives 0x0100 = 256, which shows the count is read little-endian across more than one byte.
    QByteArray header(72, '\0');
    header[68] = 3;
    QByteArray big(72, '\0');
    big[69] = 1;
    // One byte short of the header fails outright; an all-zero header counts no words and also
    // fails.
    QTest::newRow("shorter than 72 bytes") << QByteArray(71, '\0') << false << 0;
    QTest::newRow("no word") << QByteArray(72, '\0') << false << 0;
    QTest::newRow("three words") << header << true << 3;
    QTest::newRow("256 words") << big << true << 256;
}

void TestUserWordlibUploader::wordCount()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(int, count);
    // Every row overwrites the same file in the config directory.
    const QString path = Config::configDirPath() + "count.uwl";
    QVERIFY(userwl::Write(path, bytes));
    int words = 0;
    // The word count is checked only when the row expects success, because nothing is asserted
    // about it on failure.
    QCOMPARE(UserWordlibUploader::AnalysisUwl(path, words), ok);
    if (ok)
        QCOMPARE(words, count);
}

void TestUserWordlibUploader::uploadLog_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("errorText");  // a piece of the reply's error text; empty: none
    QTest::addColumn<bool>("status");        // whether the status line is written
    // The library's first page is damaged (its header still counts words):
    // nothing is sent, and the task log says why.
    QTest::addColumn<bool>("damaged");
    // A 200 envelope carrying an md5, used both for the accepted upload and for the
    // damaged-library row.
    const QJsonObject taken = FakeServer::envelope("200", QJsonObject{{"md5", "0123456789abcdef0123456789abcdef"}});
    QTest::newRow("taken") << taken << QString() << true << false;
    // A 500 reply must leave out the status line yet log text containing "server replied".
    QTest::newRow("500") << FakeServer::status(500) << "server replied" << false << false;
    QTest::newRow("damaged library") << taken << QString() << false << true;
}

void TestUserWordlibUploader::uploadLog()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, errorText);
    QFETCH(bool, status);
    QFETCH(bool, damaged);
    // Words typed today, and a server copy other than the local library.
    QString id;
    if (!Config::GetClientInfo(id))
        id = "default";
    // Builds 25 '#'-joined fields, "12" followed by 24 zeros, with 12 in the first field as
    // today's typed words. The key is today's date without zero padding of month or day.
    QStringList fields{"12"};
    while (fields.size() < 25)
        fields << "0";
    {
        QSettings stats(Config::GetStatsDir() + "quillon-stats-" + id, QSettings::IniFormat);
        stats.setValue("InputInfo/" + QDate::currentDate().toString("yyyy-M-d"), fields.join('#'));
    }
    QByteArray library = userwl::Lib(userwl::LocalWords());
    if (damaged) {
        // Writes ff 7f 00 00 as a little-endian length of 0x7fff = 32767 into the first page's
        // length field. The header still counts words, so only the later validity test rejects the
        // file.
        const char tooLong[4] = {char(0xff), char(0x7f), 0, 0};
        library.replace(3072 + 12, 4, tooLong, 4);   // the first page's data length
    }
    QVERIFY(userwl::Write(UserWordlibUploader::GetUserWordlibPath(), library));
    const QString logPath = Config::configDirPath() + "logs/quillon-userwordlibupdate-log";
    // Removes the old log so the damaged row only sees lines from this run.
    QFile::remove(logPath);
    // The server's copy differs from the local library and was last uploaded by another machine.
    // The upload route is then replaced by the row's reply.
    QJsonObject scenario = userwl::Scenario(m_server, userwl::Lib(userwl::ServerWords()), userwl::OtherMachine(), "200");
    scenario.insert("POST /taskapi/v1/dict/customupload", reply);
    QVERIFY(m_server.setScenario(scenario));
    // Clears the request log so that only this run's uploads are counted.
    m_server.clearRequests();

    // Created before the uploader so that every debug line of the cycle is captured.
    MessageCapture debug(QtDebugMsg);
    UserWordlibUploader uploader;
    uploader.SetSaveWaitMs(0);
    QSignalSpy done(&uploader, &UserWordlibUploader::Done);
    uploader.Start();
    if (damaged) {
        // A damaged library ends with Done but without an upload, and its log line names the
        // failing file.
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 20000);
        QCOMPARE(m_server.requests("/taskapi/v1/dict/customupload").size(), 0);
        const QString log = QString::fromUtf8(userwl::Read(logPath));
        QVERIFY2(log.contains(":user.uwl fails the validity test, nothing uploaded\n"), qPrintable(log));
        QVERIFY(!uploader.IsWorking());
        return;
    }
    // First waits for the single upload, then for the cycle to end, so that all of its debug lines
    // are present before they are checked.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requests("/taskapi/v1/dict/customupload").size() == 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!uploader.IsWorking(), 20000);
    const QStringList texts = debug.texts();
    const QString all = texts.join('\n');
    QCOMPARE(!texts.filter("Upload User Wordlib Status Code: ").isEmpty(), status);
    if (status)
        QVERIFY2(!texts.filter(QRegularExpression("^Upload User Wordlib Status Code:\\s+200$")).isEmpty(), qPrintable(all));
    // No row, including the 500 reply, may log the generic upload error line.
    QVERIFY2(texts.filter("upload user wordlib error:").isEmpty(), qPrintable(all));
    if (!errorText.isEmpty())
        QVERIFY2(!texts.filter(errorText, Qt::CaseInsensitive).isEmpty(), qPrintable(all));
}

// Whatever brings the answer of an upload, OnUploadDone reads it and ends
// the cycle: the status line, the server's feedback, Done.
void TestUserWordlibUploader::answeredUploadEndsTheCycle()
{
    // Serves a 200 envelope with no data and the message "stored" at a plain GET route.
    QVERIFY(m_server.setScenario(QJsonObject{{"/answer", FakeServer::envelope("200", QJsonValue(QJsonValue::Undefined), "stored")}}));
    UserWordlibUploader uploader;
    QSignalSpy done(&uploader, &UserWordlibUploader::Done);
    MessageCapture debug(QtDebugMsg);
    QNetworkRequest request{QUrl(m_server.url("/answer"))};
    request.setSslConfiguration(Utils::GetQsslConfig());
    // OnUploadDone is fed a reply from an ordinary GET without Start. Its status line, feedback
    // line, Done and the working flag therefore depend only on the reply it is handed.
    QCOMPARE(ServerRequest::Get(request, 20000, [&](QNetworkReply* reply) { uploader.OnUploadDone(reply); }),
             ServerRequest::Outcome::Finished);
    const QStringList texts = debug.texts();
    const QString all = texts.join('\n');
    QVERIFY2(!texts.filter(QRegularExpression("^Upload User Wordlib Status Code:\\s+200$")).isEmpty(), qPrintable(all));
    QVERIFY2(!texts.filter("Upload User Wordlib Feedback Message [ stored ]").isEmpty(), qPrintable(all));
    QCOMPARE(done.count(), 1);
    QVERIFY(!uploader.IsWorking());
}

QTEST_GUILESS_MAIN(TestUserWordlibUploader)
#include "tst_userwordlibuploader.moc"
