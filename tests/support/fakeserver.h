#pragma once
// Controls one tests/fakeserver/fakeserver.py process: HTTPS on 127.0.0.1 at
// a free port, replies from a scenario, every request recorded. The process
// stops by itself after its lifetime and is stopped by the destructor.
//
//   FakeServer server({{"/manuapi/v1/update", FakeServer::envelope("200", QJsonObject{{"update", "false"}})}});
//   QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
//   QVERIFY(server.writeServerIni());
//   ... QVERIFY(server.waitForRequests(1)); server.requests().first().query("optype") ...
//
// Scenario format: tests/fakeserver/README.md. Keys are "/path",
// "METHOD /path", "/prefix*" or "default"; values a reply object or an array
// of replies for successive calls.

#include "recordedrequest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;
class QTemporaryDir;

class FakeServer {
public:
    enum class Cert {
        Dev,    // signed by the build's development CA (the one compiled into the programs)
        Other,  // signed by an unrelated CA: clients must refuse it
    };
    struct Options {
        Cert cert = Cert::Dev;
        bool plain = false;         // plain HTTP instead of TLS
        // The process stops by itself after this, should the test die
        // without stopping it. Longer than any test program may run: a
        // server gone half-way through a slow run (a loaded machine) fails
        // every later row for a reason that is not theirs.
        int lifetimeSec = 1800;
        int startTimeoutMs = 60000;  // Python and TLS start slowly on a loaded machine
        QStringList extraArguments;  // further options of fakeserver.py (e.g. --state-dir)
    };
    using Headers = QList<QPair<QString, QString>>;

    FakeServer();
    explicit FakeServer(const QJsonObject& scenario, Cert cert = Cert::Dev);
    FakeServer(const QJsonObject& scenario, const Options& options);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    bool start(const QJsonObject& scenario, Cert cert = Cert::Dev);
    bool start(const QJsonObject& scenario, const Options& options);
    void stop();
    bool isRunning() const;
    QString errorString() const;
    QByteArray serverOutput() const;    // the server's stderr, for failure messages

    quint16 port() const;
    QString baseUrl() const;                            // "https://127.0.0.1:<port>"
    QString url(const QString& pathAndQuery) const;     // baseUrl() + pathAndQuery
    bool writeServerIni() const;                        // points the programs at this server

    // Replaces the replies; takes effect with the next request.
    bool setScenario(const QJsonObject& scenario);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString& path) const;
    int requestCount() const;
    // Waits (processing events) until at least n requests are recorded.
    bool waitForRequests(int n, int timeoutMs = 10000) const;
    void clearRequests();

    // CA certificate (PEM) that the server's certificate chains to.
    static QString caPath(Cert cert = Cert::Dev);
    static QString scriptPath();
    // Harmless replies for every known path (no updates, empty lists, "200"
    // envelopes for everything else); insert a test's own routes over it.
    static QJsonObject devScenario();
    // The development server of scripts/run (demo account, libraries, user
    // library kept between sessions); needs --state-dir among the extra
    // arguments.
    static QJsonObject demoScenario();

    // Reply builders.
    static QJsonObject json(const QJsonValue& body, int status = 200);
    // {"code": code, "message": message, "result": result}; no "result" when undefined.
    static QJsonObject envelope(const QString& code, const QJsonValue& result = QJsonValue(QJsonValue::Undefined),
                                const QString& message = QStringLiteral("ok"));
    static QJsonObject text(const QString& body, int status = 200);
    static QJsonObject bytes(const QByteArray& data, const Headers& headers = {}, int status = 200);
    static QJsonObject status(int code);
    static QJsonObject silence();
    static QJsonObject delayed(QJsonObject reply, int ms);
    static QJsonObject withHeaders(QJsonObject reply, const Headers& headers);
    // A body made while it is sent: prefix + fill * count + suffix. Without
    // `announced` no length goes with it (the closed connection ends it).
    static QJsonObject repeated(const QString& prefix, const QString& fill, qint64 count, const QString& suffix,
                                bool announced = true);
    // A body without length and without end, `fill` over and over, under
    // `status`, until the client closes the connection.
    static QJsonObject endless(const QString& fill, int status = 200);
    // `size` zero bytes gzip-compressed (about a thousandth of that), sent
    // with "Content-Encoding: gzip" whatever the request accepts.
    static QJsonObject gzipZeros(qint64 size);
    // `reply` sent `bytes` at a time with `ms` between the pieces.
    static QJsonObject dripped(QJsonObject reply, int ms, int bytes = 1);
    // A zip archive of entries holding zero bytes; a declared size other
    // than the real one is what both headers state.
    struct ZipEntry {
        QString name;
        qint64 size = 0;
        qint64 declaredSize = -1;   // -1: the real size
    };
    static QJsonObject zipArchive(const QList<ZipEntry>& entries);

private:
    bool writeScenario(const QJsonObject& scenario);
    QString file(const char* name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_plain = false;
    QString m_error;
};
