// The timer-driven user word-library uploader that the daemon keeps beside
// its user word-library task.

#include "config.h"
#include "fakeserver.h"
#include "serverfixture.h"
#include "userwltest.h"
#include "userwordlibuploader.h"

#include <QSignalSpy>
#include <QtTest>

class TestUserWordlibUploader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noInputTodaySendsNothing();
    void wordCount_data();
    void wordCount();

private:
    FakeServer m_server;
};

void TestUserWordlibUploader::initTestCase()
{
    QVERIFY2(m_server.start(FakeServer::devScenario()), qPrintable(m_server.errorString()));
    QVERIFY(ServerFixture::Use(m_server));
}

void TestUserWordlibUploader::noInputTodaySendsNothing()
{
    QVERIFY(userwl::Write(UserWordlibUploader::GetUserWordlibPath(), userwl::Lib(userwl::LocalWords())));
    UserWordlibUploader uploader;
    uploader.SetSaveWaitMs(0);
    QSignalSpy done(&uploader, &UserWordlibUploader::Done);
    uploader.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!uploader.IsWorking(), 20000);
    QCOMPARE(done.count(), 0);
    QCOMPARE(m_server.requestCount(), 0);
}

void TestUserWordlibUploader::wordCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    QByteArray header(72, '\0');
    header[68] = 3;
    QByteArray big(72, '\0');
    big[69] = 1;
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
    const QString path = Config::configDirPath() + "count.uwl";
    QVERIFY(userwl::Write(path, bytes));
    int words = 0;
    QCOMPARE(UserWordlibUploader::AnalysisUwl(path, words), ok);
    if (ok)
        QCOMPARE(words, count);
}

QTEST_GUILESS_MAIN(TestUserWordlibUploader)
#include "tst_userwordlibuploader.moc"
