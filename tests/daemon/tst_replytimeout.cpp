/*
 * Tests QReplyTimeout against a local TCP server that either sends a fixed HTTP 200 answer or
 * stays silent, and checks the texts in Errorcode_Map. Each request in these tests is awaited
 * through WaitForReply, which runs an event loop until the reply finishes, the time-out fires or a
 * 60-second guard ends it, then maps the result to a RequestOutcome. The tests expect a time-out
 * to leave the reply finished once with OperationCanceledError, and to be visible inside a
 * finished handler. They also expect a late timer, an already finished reply or a null reply to
 * change nothing. One QNetworkAccessManager serves all tests, with its proxy cleared before each.
 */
#include "errorcodemap.h"
#include "qreplytimeout.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// A local HTTP server that accepts every connection and then either answers
// at once or never says a word.
class LocalServer : public QObject
{
public:
    // Listens on a port chosen by the system. Accepted sockets are parented to this object, so
    // they close when it is destroyed. A silent server keeps them open, and the client waits until
    // the time-out.
    explicit LocalServer(bool answer)
        : m_answer(answer)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several queued connections, so the loop
            // drains them all.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                if (m_answer)
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        // The request bytes are discarded; the answer is the same for any request.
                        socket->readAll();
                        // A Content-Length of 2 matches the body "ok". Connection: close and the
                        // disconnect together end the exchange, so the reply finishes without
                        // waiting for more data.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                                      "Connection: close\r\n\r\nok");
                        socket->disconnectFromHost();
                    });
            }
        });
        // Port 0 asks the system for a free port. A failure to listen is checked by the tests
        // through isListening().
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(m_server.serverPort())); }
    bool isListening() const { return m_server.isListening(); }

private:
    QTcpServer m_server;
    bool m_answer;
};

// How every request of the programs waits on its reply: time-out first, then
// the reply's own error.
int WaitForReply(QNetworkReply* reply, QReplyTimeout* timeout)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(timeout, &QReplyTimeout::timeout, &loop, &QEventLoop::quit);
    // Keeps a broken time-out from hanging the test run.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // A timed-out reply also carries an error (OperationCanceledError in the test below), so the
    // time-out must be checked first. Otherwise it would be reported as ReplyCodeError.
    if (timeout->isTimeout())
        return RequestOutcome::Timeout;
    if (reply->error() != QNetworkReply::NoError)
        return RequestOutcome::ReplyCodeError;
    return RequestOutcome::Succeed;
}

} // namespace

class TestReplyTimeout : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_manager.setProxy(QNetworkProxy::NoProxy);
    }

    void silentServerRunsIntoTheTimeout()
    {
        LocalServer server(false);
        QVERIFY(server.isListening());
        // A QPointer lets the test see the reply being deleted at the end.
        QPointer<QNetworkReply> reply = m_manager.get(QNetworkRequest(server.url()));
        auto* timeout = new QReplyTimeout(reply, 200);
        QSignalSpy timeoutSpy(timeout, &QReplyTimeout::timeout);
        QSignalSpy finishedSpy(reply.data(), &QNetworkReply::finished);

        QCOMPARE(WaitForReply(reply, timeout), int(RequestOutcome::Timeout));
        QVERIFY(timeout->isTimeout());
        QCOMPARE(timeoutSpy.count(), 1);
        // The abort on time-out still emits finished, exactly once.
        QCOMPARE(finishedSpy.count(), 1);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        // The aborted reply goes away once control is back in an event loop,
        // and the time-out object with it.
        QTRY_VERIFY_WITH_TIMEOUT(reply.isNull(), 10000);
    }

    void finishedHandlerAlreadySeesTheTimeout()
    {
        LocalServer server(false);
        QNetworkReply* reply = m_manager.get(QNetworkRequest(server.url()));
        // The handler below reads the flag while finished is being emitted. It therefore sees true
        // only if the time-out sets the flag before it aborts the reply.
        auto* timeout = new QReplyTimeout(reply, 100);
        bool seenInHandler = false;
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, [&] {
            seenInHandler = timeout->isTimeout();
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(seenInHandler);
    }

    void fastServerFinishesFirst()
    {
        LocalServer server(true);
        QNetworkReply* reply = m_manager.get(QNetworkRequest(server.url()));
        auto* timeout = new QReplyTimeout(reply, 60000);
        QSignalSpy timeoutSpy(timeout, &QReplyTimeout::timeout);

        QCOMPARE(WaitForReply(reply, timeout), int(RequestOutcome::Succeed));
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        // The timer that fires after the reply finished changes nothing.
        QVERIFY(QMetaObject::invokeMethod(timeout, "onTimeout"));
        QVERIFY(!timeout->isTimeout());
        QCOMPARE(timeoutSpy.count(), 0);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        delete reply;
    }

    void finishedReplyArmsNothing()
    {
        LocalServer server(true);
        QNetworkReply* reply = m_manager.get(QNetworkRequest(server.url()));
        QSignalSpy finishedSpy(reply, &QNetworkReply::finished);
        // The reply has finished before the time-out object is created.
        QVERIFY(finishedSpy.wait(30000));

        // With 1 ms and a 50 ms wait, any timer armed on a finished reply would have fired.
        auto* timeout = new QReplyTimeout(reply, 1);
        QSignalSpy timeoutSpy(timeout, &QReplyTimeout::timeout);
        QTest::qWait(50);
        QCOMPARE(timeoutSpy.count(), 0);
        QVERIFY(!timeout->isTimeout());
        // The time-out object is a child of the reply, so deleting the reply below frees it too.
        QCOMPARE(timeout->parent(), reply);
        delete reply;
    }

    void nullReplyNeverFires()
    {
        // Built on the stack with no reply; the short wait shows no timer was started.
        QReplyTimeout timeout(nullptr, 1);
        QSignalSpy timeoutSpy(&timeout, &QReplyTimeout::timeout);
        QTest::qWait(20);
        QCOMPARE(timeoutSpy.count(), 0);
        QVERIFY(!timeout.isTimeout());
    }

    void errorcodeTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "request succeed";
        QTest::newRow("1") << 1 << "request timeout";
        QTest::newRow("2") << 2 << "reply code error";
        QTest::newRow("3") << 3 << "parser json reply error";
        QTest::newRow("4") << 4 << "reply field error";
        QTest::newRow("5") << 5 << "requeset throw exception";
        QTest::newRow("6") << 6 << "make url error";
        QTest::newRow("7") << 7 << "reply statusCode is invalid";
        QTest::newRow("8") << 8 << "certificate doesn't exist";
        QTest::newRow("9") << 9 << "input paramer error";
        QTest::newRow("10") << 10 << "The download file is corrupted";
        QTest::newRow("99") << 99 << "unknown error";
        // Codes absent from the map must yield an empty string, whether they lie beyond the table,
        // are negative or fall in the gap between 10 and 99.
        QTest::newRow("timeout of some requests") << 666 << "";
        QTest::newRow("server result code") << 710 << "";
        QTest::newRow("negative") << -1 << "";
        QTest::newRow("gap") << 11 << "";
    }

    void errorcodeTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(Errorcode_Map.value(code), text);
        QCOMPARE(Errorcode_Map[code], text);
        // Checked after operator[], so a lookup of an absent code must not have added an entry.
        // Codes 0 to 10 and 99 make the 12.
        QCOMPARE(Errorcode_Map.size(), 12);
    }

private:
    QNetworkAccessManager m_manager;
};

QTEST_GUILESS_MAIN(TestReplyTimeout)
#include "tst_replytimeout.moc"
