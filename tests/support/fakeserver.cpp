/*
 * Runs the fake server's Python script as a child process in a fresh temporary directory and talks
 * to it through files there. These are the scenario JSON it serves from, the request log it writes
 * one line per request to, the port file it writes once listening, and its standard error. port(),
 * url(), requests() and the other readers only mean something after start() returned true. The
 * static builders make the reply objects that a scenario is put together from.
 */
#include "fakeserver.h"

#include "serverini.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// qWait keeps processing events while waiting, so the test's own objects go on working; a plain
// sleep is used when there is no application object.
void pause(int ms)
{
    if (QCoreApplication::instance())
        QTest::qWait(ms);
    else
        QThread::msleep(ms);
}

} // namespace

FakeServer::FakeServer() = default;

FakeServer::FakeServer(const QJsonObject& scenario, Cert cert)
{
    start(scenario, cert);
}

FakeServer::FakeServer(const QJsonObject& scenario, const Options& options)
{
    start(scenario, options);
}

FakeServer::~FakeServer()
{
    stop();
}

QString FakeServer::scriptPath()
{
    return TestEnv::sourceDir() + QStringLiteral("fakeserver/fakeserver.py");
}

namespace {

QJsonObject scenarioFile(const QString& name)
{
    const QByteArray text = TestEnv::readFile(TestEnv::sourceDir() + QStringLiteral("fakeserver/") + name);
    return QJsonDocument::fromJson(text).object();
}

} // namespace

QJsonObject FakeServer::devScenario()
{
    return scenarioFile(QStringLiteral("dev-scenario.json"));
}

QJsonObject FakeServer::demoScenario()
{
    return scenarioFile(QStringLiteral("demo-scenario.json"));
}

QString FakeServer::caPath(Cert cert)
{
    // Cert::Dev picks the dev CA; any other value picks the other one.
    return TestEnv::pkiDir() + (cert == Cert::Dev ? QStringLiteral("dev-ca.pem") : QStringLiteral("other-ca.pem"));
}

QString FakeServer::file(const char* name) const
{
    // Before any start() there is no directory, so every file path is empty.
    return m_dir ? m_dir->filePath(QString::fromLatin1(name)) : QString();
}

bool FakeServer::start(const QJsonObject& scenario, Cert cert)
{
    Options options;
    options.cert = cert;
    return start(scenario, options);
}

bool FakeServer::start(const QJsonObject& scenario, const Options& options)
{
    // A repeated start() first stops the earlier server. Replacing m_dir drops the earlier
    // QTemporaryDir, which by default removes its directory.
    stop();
    m_error.clear();
    m_port = 0;
    m_plain = options.plain;
    m_dir = std::make_unique<QTemporaryDir>(QDir(TestEnv::tmpDir()).filePath(QStringLiteral("fakeserver-XXXXXX")));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a directory for the fake server: %1").arg(m_dir->errorString());
        return false;
    }
    if (!writeScenario(scenario))
        return false;
    // Creates the log empty, so it exists before the first request.
    QFile(file("requests.jsonl")).open(QIODevice::WriteOnly);

    // The certificate and key prefix follows the same Cert choice as caPath(), so a client
    // trusting that CA accepts the server.
    const QString prefix = TestEnv::pkiDir() + (options.cert == Cert::Dev ? QStringLiteral("dev-server") : QStringLiteral("other-server"));
    QStringList args{scriptPath(),
                     QStringLiteral("--scenario"), file("scenario.json"),
                     QStringLiteral("--log"), file("requests.jsonl"),
                     QStringLiteral("--port-file"), file("port"),
                     QStringLiteral("--lifetime"), QString::number(options.lifetimeSec)};
    args << options.extraArguments;
    // A plain server gets no certificate; m_plain makes baseUrl() and writeServerIni() say http to
    // match.
    if (options.plain)
        args << QStringLiteral("--plain");
    else
        args << QStringLiteral("--cert") << prefix + QStringLiteral(".pem") << QStringLiteral("--key") << prefix + QStringLiteral(".key");

    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QStringLiteral(QUILLON_TEST_PYTHON));
    m_process->setArguments(args);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // Standard error goes to a file, so serverOutput() can still show it after the process has
    // gone.
    m_process->setStandardErrorFile(file("stderr.txt"));
    m_process->start();
    if (!m_process->waitForStarted(options.startTimeoutMs)) {
        m_error = QStringLiteral("cannot start the fake server: %1").arg(m_process->errorString());
        m_process.reset();
        return false;
    }

    QElapsedTimer timer;
    timer.start();
    // waitForFinished(20) both paces the polling of the port file and notices an early exit. A
    // port file holding "8443" gives 8443; text that does not parse gives 0, and start() returns
    // false.
    while (timer.elapsed() < options.startTimeoutMs) {
        const QByteArray text = TestEnv::readFile(file("port")).trimmed();
        if (!text.isEmpty()) {
            m_port = static_cast<quint16>(text.toUInt());
            return m_port != 0;
        }
        if (m_process->waitForFinished(20)) {
            m_error = QStringLiteral("the fake server exited at start: %1").arg(QString::fromUtf8(serverOutput()));
            m_process.reset();
            return false;
        }
    }
    m_error = QStringLiteral("the fake server did not start listening within %1 ms").arg(options.startTimeoutMs);
    // Ends a server that runs but never wrote its port, so it does not outlive the failed start.
    stop();
    return false;
}

void FakeServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // Asks the server to end first, and kills it only if it has not ended after 5 s.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool FakeServer::isRunning() const
{
    if (!m_process || m_port == 0)
        return false;
    // The state is only refreshed through the event loop or a wait.
    return !m_process->waitForFinished(0) && m_process->state() != QProcess::NotRunning;
}

QString FakeServer::errorString() const
{
    return m_error;
}

QByteArray FakeServer::serverOutput() const
{
    return TestEnv::readFile(file("stderr.txt"));
}

quint16 FakeServer::port() const
{
    return m_port;
}

QString FakeServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_plain ? QStringLiteral("http") : QStringLiteral("https")).arg(m_port);
}

QString FakeServer::url(const QString& pathAndQuery) const
{
    return baseUrl() + pathAndQuery;
}

bool FakeServer::writeServerIni() const
{
    // Without a known port no file is written and false is returned.
    return m_port != 0 && ::writeServerIni(m_port, QStringLiteral("127.0.0.1"),
                                           m_plain ? QStringLiteral("http") : QStringLiteral("https"));
}

bool FakeServer::writeScenario(const QJsonObject& scenario)
{
    // Replaced in one step, so the server never reads half a file.
    QSaveFile out(file("scenario.json"));
    // QSaveFile writes nothing to the final path unless commit() succeeds, so any failing step
    // leaves the earlier scenario in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(scenario).toJson()) < 0 || !out.commit()) {
        m_error = QStringLiteral("cannot write the scenario: %1").arg(out.errorString());
        return false;
    }
    return true;
}

bool FakeServer::setScenario(const QJsonObject& scenario)
{
    // Before start() there is no directory, so this returns false.
    return m_dir && writeScenario(scenario);
}

QList<RecordedRequest> FakeServer::requests() const
{
    QList<RecordedRequest> result;
    const QByteArray log = TestEnv::readFile(file("requests.jsonl"));
    int start = 0;
    // A line without its end is still being written: leave it for the next read.
    for (int end = log.indexOf('\n'); end >= 0; start = end + 1, end = log.indexOf('\n', start)) {
        // A line that is not a JSON object is skipped.
        const QJsonDocument doc = QJsonDocument::fromJson(log.mid(start, end - start));
        if (doc.isObject())
            result.append(RecordedRequest(doc.object()));
    }
    return result;
}

QList<RecordedRequest> FakeServer::requests(const QString& path) const
{
    QList<RecordedRequest> result;
    for (const RecordedRequest& r : requests()) {
        if (r.path() == path)
            result.append(r);
    }
    return result;
}

int FakeServer::requestCount() const
{
    // Counts only newline-ended lines, as requests() does, but counts lines that are not valid
    // JSON too, so it can exceed requests().size().
    return TestEnv::readFile(file("requests.jsonl")).count('\n');
}

bool FakeServer::waitForRequests(int n, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (requestCount() < n) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        // Polls every 20 ms until n lines are in the log or the time runs out.
        pause(20);
    }
    return true;
}

void FakeServer::clearRequests()
{
    QFile log(file("requests.jsonl"));
    // Truncated in place rather than removed, so the log file keeps existing at the same path.
    if (log.open(QIODevice::ReadWrite))
        log.resize(0);
}

QJsonObject FakeServer::json(const QJsonValue& body, int status)
{
    return QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("json"), body}};
}

QJsonObject FakeServer::envelope(const QString& code, const QJsonValue& result, const QString& message)
{
    QJsonObject body{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    // Only an undefined result leaves "result" out; a JSON null is written as null.
    if (!result.isUndefined())
        body.insert(QStringLiteral("result"), result);
    return json(body);
}

QJsonObject FakeServer::text(const QString& body, int status)
{
    return QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), body}};
}

QJsonObject FakeServer::bytes(const QByteArray& data, const Headers& headers, int status)
{
    // Base64 lets any bytes, not only valid text, travel inside the JSON scenario.
    QJsonObject reply{{QStringLiteral("status"), status},
                      {QStringLiteral("bodyBase64"), QString::fromLatin1(data.toBase64())}};
    return withHeaders(reply, headers);
}

QJsonObject FakeServer::status(int code)
{
    return QJsonObject{{QStringLiteral("status"), code}};
}

QJsonObject FakeServer::silence()
{
    return QJsonObject{{QStringLiteral("silence"), true}};
}

QJsonObject FakeServer::delayed(QJsonObject reply, int ms)
{
    reply.insert(QStringLiteral("delayMs"), ms);
    return reply;
}

QJsonObject FakeServer::repeated(const QString& prefix, const QString& fill, qint64 count, const QString& suffix,
                                 bool announced)
{
    // The count is stored as a double, the type of JSON numbers, so it is exact only up to 2^53.
    QJsonObject reply{{QStringLiteral("repeat"), QJsonObject{{QStringLiteral("prefix"), prefix},
                                                             {QStringLiteral("fill"), fill},
                                                             {QStringLiteral("count"), double(count)},
                                                             {QStringLiteral("suffix"), suffix}}}};
    // "noLength" is added only when the length is not announced.
    if (!announced)
        reply.insert(QStringLiteral("noLength"), true);
    return reply;
}

QJsonObject FakeServer::endless(const QString& fill, int status)
{
    // Unlike repeated(), this sets a count of -1 and a status, with no prefix, suffix or noLength.
    return QJsonObject{{QStringLiteral("repeat"), QJsonObject{{QStringLiteral("fill"), fill},
                                                              {QStringLiteral("count"), -1}}},
                       {QStringLiteral("status"), status}};
}

QJsonObject FakeServer::gzipZeros(qint64 size)
{
    return QJsonObject{{QStringLiteral("gzipZeros"), double(size)}};
}

QJsonObject FakeServer::dripped(QJsonObject reply, int ms, int bytes)
{
    reply.insert(QStringLiteral("dripMs"), ms);
    reply.insert(QStringLiteral("dripBytes"), bytes);
    return reply;
}

QJsonObject FakeServer::zipArchive(const QList<ZipEntry>& entries)
{
    QJsonArray list;
    for (const ZipEntry& e : entries) {
        QJsonObject entry{{QStringLiteral("name"), e.name}, {QStringLiteral("size"), double(e.size)}};
        // A negative declaredSize leaves the field out: an entry with size 10 and declaredSize -1
        // carries only name and size.
        if (e.declaredSize >= 0)
            entry.insert(QStringLiteral("declaredSize"), double(e.declaredSize));
        list.append(entry);
    }
    return QJsonObject{{QStringLiteral("zip"), QJsonObject{{QStringLiteral("entries"), list}}}};
}

QJsonObject FakeServer::withHeaders(QJsonObject reply, const Headers& headers)
{
    // With no new headers, the reply is returned unchanged, keeping an object-form headers field
    // as it is.
    if (headers.isEmpty())
        return reply;
    QJsonArray list;
    const QJsonValue old = reply.value(QStringLiteral("headers"));
    // Existing headers, either an array of pairs or an object of name to value, become pairs:
    // {"A":"1"} becomes [["A","1"]]. The new pairs follow, so an earlier header with the same name
    // is kept, not replaced.
    if (old.isArray()) {
        list = old.toArray();
    } else {
        const QJsonObject named = old.toObject();
        for (auto it = named.begin(); it != named.end(); ++it)
            list.append(QJsonArray{it.key(), it.value()});
    }
    for (const auto& h : headers)
        list.append(QJsonArray{h.first, h.second});
    reply.insert(QStringLiteral("headers"), list);
    return reply;
}
