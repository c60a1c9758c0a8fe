// One instance per session with a session bus, checked with real processes
// (quillon_utils_probe): the bus name decides, nothing is kept in files, and
// the abstract message channel, which has no file permissions, hears and
// tells only this user.
#include "singleinstance.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>
#include <unistd.h>

namespace {

const char kNobody[] = "65534";

} // namespace

class TestSingleInstanceBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void busNameDecidesWithoutFiles();
    void otherUsersAreNotHeard();
    void socketOfAnotherUserGetsNothing();

private:
    QProcess* start(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    // Waits for `line` on the probe's output; what was read before it goes
    // to `before`.
    bool waitForLine(QProcess& p, const QByteArray& line, QByteArray* before = nullptr);
    // Runs a probe to its end; its exit code and first output line.
    int run(const QStringList& args, QByteArray* out, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    QString channel(const QString& app) const;

    std::vector<std::unique_ptr<QProcess>> m_started;
};

void TestSingleInstanceBus::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestSingleInstanceBus::cleanup()
{
    for (auto& p : m_started) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
    m_started.clear();
}

QProcess* TestSingleInstanceBus::start(const QStringList& args, const QProcessEnvironment& env)
{
    m_started.push_back(std::make_unique<QProcess>());
    QProcess* p = m_started.back().get();
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(QUILLON_UTILS_PROBE), args);
    return p;
}

bool TestSingleInstanceBus::waitForLine(QProcess& p, const QByteArray& line, QByteArray* before)
{
    QDeadlineTimer deadline(15000);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        while (p.canReadLine()) {
            const QByteArray got = p.readLine().trimmed();
            if (got == line) {
                if (before)
                    *before = seen;
                return true;
            }
            seen += got + ' ';
        }
        if (p.state() == QProcess::NotRunning && !p.canReadLine())
            break;
        p.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
    }
    qWarning("expected \"%s\", saw: %s stderr: %s", line.constData(), seen.constData(),
             p.readAllStandardError().constData());
    return false;
}

int TestSingleInstanceBus::run(const QStringList& args, QByteArray* out, const QProcessEnvironment& env)
{
    QProcess* p = start(args, env);
    if (!p->waitForFinished(60000))
        return -1;
    *out = p->readAllStandardOutput().trimmed();
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
}

QString TestSingleInstanceBus::channel(const QString& app) const
{
    return SingleInstance::ChannelName(app, SingleInstance::BusId(QDBusConnection::sessionBus()));
}

// The first start owns the program's name on the bus; a later start with
// none of the first one's directories still finds it and is heard; no lock
// or socket file is made anywhere; the name goes with the process.
void TestSingleInstanceBus::busNameDecidesWithoutFiles()
{
    const QString app = QStringLiteral("bus-app");
    QProcess* first = start({QStringLiteral("single"), app, QStringLiteral("first")});
    QVERIFY(waitForLine(*first, "primary"));
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QCOMPARE(bus->servicePid(SingleInstance::BusName(app)).value(), uint(first->processId()));

    QProcessEnvironment elsewhere = QProcessEnvironment::systemEnvironment();
    elsewhere.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    elsewhere.insert(QStringLiteral("HOME"), TestEnv::tmpDir());
    elsewhere.insert(QStringLiteral("XDG_CACHE_HOME"), TestEnv::tmpDir());
    QByteArray out;
    QCOMPARE(run({QStringLiteral("single"), app, QStringLiteral("hello")}, &out, elsewhere), 0);
    QCOMPARE(out, QByteArray("sent"));
    QVERIFY(waitForLine(*first, "received:hello"));
    for (const QString& dir : {qEnvironmentVariable("XDG_RUNTIME_DIR"), TestEnv::cacheHome() + "/quillon",
                               TestEnv::tmpDir()}) {
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.lock"), QStringLiteral("*.sock")},
                                                      QDir::Files | QDir::System | QDir::Hidden);
        QVERIFY2(files.isEmpty(), qPrintable(dir + ": " + files.join(' ')));
    }

    first->kill();
    QVERIFY(first->waitForFinished(10000));
    QProcess* next = start({QStringLiteral("single"), app, QStringLiteral("next")});
    QVERIFY(waitForLine(*next, "primary"));
}

// Anyone on the machine can connect to an abstract name: a message from
// another user is neither acknowledged nor passed on.
void TestSingleInstanceBus::otherUsersAreNotHeard()
{
    if (::geteuid() != 0)
        QSKIP("needs the superuser to send as another user");
    const QString app = QStringLiteral("guarded-app");
    QProcess* first = start({QStringLiteral("single"), app, QStringLiteral("first")});
    QVERIFY(waitForLine(*first, "primary"));
    QByteArray out;
    QCOMPARE(run({QStringLiteral("send"), channel(app), QStringLiteral("intruder"), QStringLiteral("2000"),
                  QString::fromLatin1(kNobody)},
                 &out),
             2);
    QCOMPARE(out, QByteArray("no-answer"));
    // Messages arrive in order: once this user's message is in, the other
    // user's would have been too.
    QCOMPARE(run({QStringLiteral("send"), channel(app), QStringLiteral("friend"), QStringLiteral("5000")}, &out), 0);
    QByteArray before;
    QVERIFY(waitForLine(*first, "received:friend", &before));
    QVERIFY2(!before.contains("intruder"), before.constData());
}

// A socket of another user that took the name before the first instance
// listened: the bus name still decides who runs, and no later start hands
// its message to that socket.
void TestSingleInstanceBus::socketOfAnotherUserGetsNothing()
{
    if (::geteuid() != 0)
        QSKIP("needs the superuser to listen as another user");
    const QString app = QStringLiteral("squatted-app");
    QProcess* squatter = start({QStringLiteral("listen"), channel(app), QString::fromLatin1(kNobody)});
    QVERIFY(waitForLine(*squatter, "listening"));
    QProcess* first = start({QStringLiteral("single"), app, QStringLiteral("first")});
    QVERIFY(waitForLine(*first, "primary"));
    QByteArray out;
    QCOMPARE(run({QStringLiteral("single"), app, QStringLiteral("secret"), QStringLiteral("2000")}, &out), 2);
    QCOMPARE(out, QByteArray("no-answer"));
    QVERIFY(!squatter->readAllStandardOutput().contains("received"));
    QCOMPARE(first->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSingleInstanceBus)
#include "tst_singleinstancebus.moc"
