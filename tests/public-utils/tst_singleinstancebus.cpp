// One instance per session with a session bus, checked with real processes
// (quillon_utils_probe): the bus name decides and carries the message, and
// an instance that rejoins is heard on its display's socket file, which only
// this user can bind and which hears and tells only this user. A bus that
// goes and comes back, at the same address or elsewhere, never ends up with
// two instances; a channel another user took first, or one nobody answers
// on, never stands in for the instance; a bus that never answers, or never
// answers a call, is no bus.
#include "laterstart.h"
#include "privatebus.h"
#include "sessionbusprobe.h"
#include "signalprocess.h"
#include "silentbus.h"
#include "singleinstance.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>
#include <signal.h>
#include <unistd.h>

namespace {

const char kNobody[] = "65534";
// An end or a start that is not held by a bus: within the bounds of what
// it waits for there (5 s each), even on a loaded machine; left to the bus
// library, 25 s or for good.
constexpr int kNotHungMs = 20000;

} // namespace

class TestSingleInstanceBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void busNameDecidesWithoutFiles();
    void otherUsersAreNotHeard();
    void squattedChannelKeepsOneInstance_data();
    void squattedChannelKeepsOneInstance();
    void unreachableInstanceIsNobody_data();
    void unreachableInstanceIsNobody();

    void placeIgnoresWhatARestartChanges_data();
    void placeIgnoresWhatARestartChanges();
    void lostBusIsReported();
    void rejoiningInstanceStaysTheOne();
    void busMovedElsewhere();
    void stallingBusAtTheOldPlace_data();
    void stallingBusAtTheOldPlace();
    void silentBusIsNoBus();
    void failedSessionConnectionSaysWhy();
    void closeWhileTheRejoinHangs_data();
    void closeWhileTheRejoinHangs();
    void laterStartWhereNoCallIsAnswered();
    void leftInstanceLetsTheNextStartIn_data();
    void leftInstanceLetsTheNextStartIn();

private:
    QProcess* start(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    // Waits for `line` on the probe's output; what was read before it goes
    // to `before`.
    bool waitForLine(QProcess& p, const QByteArray& line, QByteArray* before = nullptr);
    // Waits for all of `lines`, in any order.
    bool waitForLines(QProcess& p, QList<QByteArray> lines);
    // Runs a probe to its end; its exit code and first output line.
    int run(const QStringList& args, QByteArray* out, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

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

bool TestSingleInstanceBus::waitForLines(QProcess& p, QList<QByteArray> lines)
{
    QDeadlineTimer deadline(15000);
    QByteArray seen;
    while (!lines.isEmpty() && !deadline.hasExpired()) {
        while (p.canReadLine() && !lines.isEmpty()) {
            const QByteArray got = p.readLine().trimmed();
            lines.removeOne(got);
            seen += got + ' ';
        }
        if (lines.isEmpty() || (p.state() == QProcess::NotRunning && !p.canReadLine()))
            break;
        p.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
    }
    if (!lines.isEmpty())
        qWarning("expected \"%s\", saw: %s", lines.first().constData(), seen.constData());
    return lines.isEmpty();
}

int TestSingleInstanceBus::run(const QStringList& args, QByteArray* out, const QProcessEnvironment& env)
{
    QProcess* p = start(args, env);
    if (!p->waitForFinished(60000))
        return -1;
    *out = p->readAllStandardOutput().trimmed();
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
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

// Another user cannot even reach the display's channel: a message from
// another user is neither acknowledged nor passed on.
void TestSingleInstanceBus::otherUsersAreNotHeard()
{
    if (::geteuid() != 0)
        QSKIP("needs the superuser to send as another user");
    const QString app = QStringLiteral("guarded-app");
    QProcess* first = start({QStringLiteral("rejoin"), app, QStringLiteral("first")});
    QVERIFY(waitForLine(*first, "primary"));
    const QString channel = SingleInstance::DisplayChannelPath(app);
    QVERIFY(QFileInfo::exists(channel));
    QByteArray out;
    QCOMPARE(run({QStringLiteral("send"), channel, QStringLiteral("intruder"), QStringLiteral("2000"),
                  QString::fromLatin1(kNobody)},
                 &out),
             2);
    QCOMPARE(out, QByteArray("no-answer"));
    // Messages arrive in order: once this user's message is in, the other
    // user's would have been too.
    QCOMPARE(run({QStringLiteral("send"), channel, QStringLiteral("friend"), QStringLiteral("5000")}, &out), 0);
    QByteArray before;
    QVERIFY(waitForLine(*first, "received:friend", &before));
    QVERIFY2(!before.contains("intruder"), before.constData());
}

void TestSingleInstanceBus::squattedChannelKeepsOneInstance_data()
{
    laterstart::AddSquatRows();
}

// Another user binds, before the first instance runs, where its display's
// channel is (the socket file: refused, the directory is this user's) or
// its twin in the abstract namespace, and fills the queue or holds it open
// without ever answering. One instance all the same: the first start runs,
// a later start reaches it, and so does a start on the bus after a restart.
void TestSingleInstanceBus::squattedChannelKeepsOneInstance()
{
    QFETCH(bool, abstract);
    QFETCH(QString, queue);
    if (::geteuid() != 0)
        QSKIP("needs the superuser to listen as another user");
    const QString app = QStringLiteral("squatted-%1-%2").arg(abstract ? "abstract" : "file", queue);
    const QString channel = SingleInstance::DisplayChannelPath(app);
    QProcess* squatter = start({QStringLiteral("squat"), abstract ? QLatin1Char('@') + channel : channel,
                                QString::fromLatin1(kNobody), queue});
    QVERIFY(waitForLine(*squatter, abstract ? QByteArray("squatting") : QByteArray("cannot squat: Permission denied")));

    PrivateBus bus(TestEnv::root() + QStringLiteral("/squat-bus"));
    QVERIFY(bus.start());
    QProcess* first = start({QStringLiteral("rejoin"), app, QStringLiteral("first")}, bus.environment());
    QVERIFY(waitForLine(*first, "primary"));
    QList<qint64> pids{first->processId()};
    QByteArray out;
    QCOMPARE(run({QStringLiteral("rejoin"), app, QStringLiteral("before")}, &out, bus.environment()), 0);
    QCOMPARE(out, QByteArray("sent"));
    pids << m_started.back()->processId();
    QVERIFY(waitForLine(*first, "received:before"));

    bus.kill();
    QVERIFY(waitForLine(*first, "bus-lost"));
    QVERIFY(bus.start());
    QCOMPARE(run({QStringLiteral("rejoin"), app, QStringLiteral("after")}, &out, bus.environment()), 0);
    QCOMPARE(out, QByteArray("sent"));
    pids << m_started.back()->processId();
    QVERIFY(waitForLine(*first, "received:after"));
    QTRY_COMPARE_WITH_TIMEOUT(bus.ownerOf(SingleInstance::BusName(app)), first->processId(), 30000);
    QCOMPARE(laterstart::RunningAmong(pids), QList<qint64>{first->processId()});
}

void TestSingleInstanceBus::unreachableInstanceIsNobody_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("display locked, nobody listens") << false;
    QTest::newRow("left behind by a killed instance") << true;
}

// Where the display's lock says an instance lives but nobody of this user
// answers on its channel (its socket file is missing; or the instance was
// killed and left lock and socket behind), the start that won the name
// runs as the instance, and a later start reaches it.
void TestSingleInstanceBus::unreachableInstanceIsNobody()
{
    QFETCH(bool, killed);
    const QString app = killed ? QStringLiteral("killed-app") : QStringLiteral("unreachable-app");
    const QString channel = SingleInstance::DisplayChannelPath(app);
    QLockFile held(channel.left(channel.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".lock"));
    if (killed) {
        QProcess* dead = start({QStringLiteral("rejoin"), app, QStringLiteral("dead")});
        QVERIFY(waitForLine(*dead, "primary"));
        dead->kill();
        QVERIFY(dead->waitForFinished(10000));
        QVERIFY(QFileInfo::exists(channel));
    } else {
        QVERIFY(held.tryLock(0));
    }
    QProcess* first = start({QStringLiteral("rejoin"), app, QStringLiteral("first"), QStringLiteral("1000")});
    QVERIFY(waitForLine(*first, "primary"));
    QByteArray out;
    QCOMPARE(run({QStringLiteral("rejoin"), app, QStringLiteral("hello")}, &out), 0);
    QCOMPARE(out, QByteArray("sent"));
    QVERIFY(waitForLine(*first, "received:hello"));
    QCOMPARE(QDBusConnection::sessionBus().interface()->servicePid(SingleInstance::BusName(app)).value(),
             uint(first->processId()));
}

void TestSingleInstanceBus::placeIgnoresWhatARestartChanges_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("samePlace");
    QTest::newRow("new guid") << "unix:path=/run/user/1000/bus,guid=0123abcd"
                              << "unix:path=/run/user/1000/bus,guid=4567ef00" << true;
    QTest::newRow("guid first") << "unix:guid=0123abcd,path=/run/user/1000/bus"
                                << "unix:path=/run/user/1000/bus" << true;
    QTest::newRow("escaped") << "unix:path=/tmp/a%20b" << "unix:path=/tmp/a b" << true;
    QTest::newRow("other path") << "unix:path=/run/user/1000/bus" << "unix:path=/run/user/1001/bus" << false;
    QTest::newRow("abstract and path") << "unix:abstract=/tmp/bus" << "unix:path=/tmp/bus" << false;
}

// An instance that lost its bus rejoins at the bus's place, so two
// spellings of one place are one place and two places stay two.
void TestSingleInstanceBus::placeIgnoresWhatARestartChanges()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(bool, samePlace);
    QCOMPARE(SessionBusProbe::Place(one) == SessionBusProbe::Place(other), samePlace);
}

// An instance whose bus goes is told so (the daemon ends on it); the bus
// that comes back at the same address has the name free for a new start.
void TestSingleInstanceBus::lostBusIsReported()
{
    const QString app = QStringLiteral("lost-app");
    PrivateBus bus(TestEnv::root() + QStringLiteral("/lost-bus"));
    QVERIFY(bus.start());
    QProcess* first = start({QStringLiteral("single"), app, QStringLiteral("first")}, bus.environment());
    QVERIFY(waitForLine(*first, "primary"));
    QCOMPARE(bus.ownerOf(SingleInstance::BusName(app)), first->processId());

    bus.kill();
    QVERIFY(waitForLine(*first, "bus-lost"));
    QVERIFY(bus.start());
    QProcess* next = start({QStringLiteral("single"), app, QStringLiteral("next")}, bus.environment());
    QVERIFY(waitForLine(*next, "primary"));
    QCOMPARE(bus.ownerOf(SingleInstance::BusName(app)), next->processId());
}

// An instance that rejoins stays the one instance across restarts of its
// bus: a start on the bus that came back reaches it, also when that start
// comes before the instance has even noticed the loss (held here: the
// instance is stopped from before the bus goes until the start has taken
// the name), and after it is back on the bus; the name is the instance's
// again in the end.
void TestSingleInstanceBus::rejoiningInstanceStaysTheOne()
{
    const QString app = QStringLiteral("rejoin-app");
    const QString name = SingleInstance::BusName(app);
    PrivateBus bus(TestEnv::root() + QStringLiteral("/rejoin-bus"));
    QVERIFY(bus.start());
    QProcess* first = start({QStringLiteral("rejoin"), app, QStringLiteral("first")}, bus.environment());
    QVERIFY(waitForLine(*first, "primary"));
    QList<qint64> pids{first->processId()};

    for (int restart = 1; restart <= 2; ++restart) {
        SignalProcess(first->processId(), SIGSTOP);
        bus.kill();
        QVERIFY(bus.start());
        QList<qint64> owners;
        QDBusServiceWatcher watcher(name, bus.connection(), QDBusServiceWatcher::WatchForOwnerChange);
        connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [&](const QString&, const QString&, const QString& owner) {
                    if (!owner.isEmpty())
                        owners << qint64(bus.connection().interface()->servicePid(owner).value());
                });
        const QByteArray early = "early-" + QByteArray::number(restart);
        QProcess* before = start({QStringLiteral("rejoin"), app, QString::fromLatin1(early), QStringLiteral("20000")},
                                 bus.environment());
        QVERIFY(before->waitForStarted(10000));
        pids << before->processId();
        QTRY_VERIFY_WITH_TIMEOUT(owners.contains(before->processId()), 30000);
        SignalProcess(first->processId(), SIGCONT);
        QVERIFY(waitForLine(*before, "sent"));
        QVERIFY(waitForLines(*first, {"bus-lost", "received:" + early}));

        // Handed on by the bus once the start let go of it.
        QTRY_COMPARE_WITH_TIMEOUT(bus.ownerOf(name), first->processId(), 30000);
        const QByteArray late = "late-" + QByteArray::number(restart);
        QByteArray out;
        QCOMPARE(run({QStringLiteral("rejoin"), app, QString::fromLatin1(late), QStringLiteral("10000")}, &out,
                     bus.environment()),
                 0);
        QCOMPARE(out, QByteArray("sent"));
        pids << m_started.back()->processId();
        QVERIFY(waitForLine(*first, "received:" + late));
        QCOMPARE(bus.ownerOf(name), first->processId());
    }
    QCOMPARE(laterstart::RunningAmong(pids), QList<qint64>{first->processId()});
}

// The bus comes back at another address (as a new dbus-launch gives): a
// start there finds the instance through its display's channel, and the
// instance takes its name on the new bus, moves its bus use to that
// connection, and later starts reach it there.
void TestSingleInstanceBus::busMovedElsewhere()
{
    const QString app = QStringLiteral("moved-app");
    const QString name = SingleInstance::BusName(app);
    PrivateBus oldBus(TestEnv::root() + QStringLiteral("/moved-bus-old"));
    QVERIFY(oldBus.start());
    QProcess* first = start({QStringLiteral("rejoin"), app, QStringLiteral("first")}, oldBus.environment());
    QVERIFY(waitForLine(*first, "primary"));
    QList<qint64> pids{first->processId()};
    oldBus.kill();
    QVERIFY(waitForLine(*first, "bus-lost"));

    PrivateBus newBus(TestEnv::root() + QStringLiteral("/moved-bus-new"));
    QVERIFY(newBus.start());
    QByteArray out;
    QCOMPARE(run({QStringLiteral("rejoin"), app, QStringLiteral("moved")}, &out, newBus.environment()), 0);
    QCOMPARE(out, QByteArray("sent"));
    pids << m_started.back()->processId();
    QVERIFY(waitForLine(*first, "received:moved"));
    QTRY_COMPARE_WITH_TIMEOUT(newBus.ownerOf(name), first->processId(), 30000);
    // Its bus use moved to the connection that holds the name there.
    const QString owner = newBus.connection().interface()->serviceOwner(name).value();
    QVERIFY(waitForLine(*first, "moved:" + owner.toUtf8()));

    QCOMPARE(run({QStringLiteral("rejoin"), app, QStringLiteral("there")}, &out, newBus.environment()), 0);
    QCOMPARE(out, QByteArray("sent"));
    pids << m_started.back()->processId();
    QVERIFY(waitForLine(*first, "received:there"));
    QCOMPARE(laterstart::RunningAmong(pids), QList<qint64>{first->processId()});
}

void TestSingleInstanceBus::stallingBusAtTheOldPlace_data()
{
    SilentBus::AddModeRows();
}

// After its bus went, something takes the bus's place that stalls in the
// greeting (or says nothing at all). The instance keeps looking for its bus
// there, never on the thread that answers: that thread never stalls, later
// starts (without a bus, which is what such a bus counts as) reach it all
// the while, nothing ends it, and once a real bus is back at the place the
// instance takes its name there.
void TestSingleInstanceBus::stallingBusAtTheOldPlace()
{
    QFETCH(int, mode);
    const QString app = QStringLiteral("stalled-app-%1").arg(mode);
    const QString place = TestEnv::root() + QStringLiteral("/stalled-bus");
    auto bus = std::make_unique<PrivateBus>(place);
    QVERIFY(bus->start());
    const QProcessEnvironment env = bus->environment();
    QProcess* first = start({QStringLiteral("rejoin"), app, QStringLiteral("first")}, env);
    QVERIFY(waitForLine(*first, "primary"));
    bus.reset();
    QVERIFY(waitForLine(*first, "bus-lost"));

    QByteArray seen;
    {
        SilentBus stalling(place, SilentBus::Mode(mode));
        QVERIFY(stalling.isListening());
        for (const QByteArray& message : {QByteArray("stalled-1"), QByteArray("stalled-2")}) {
            QByteArray out;
            QCOMPARE(run({QStringLiteral("rejoin"), app, QString::fromLatin1(message)}, &out, env), 0);
            QCOMPARE(out, QByteArray("sent"));
            QByteArray before;
            QVERIFY(waitForLine(*first, "received:" + message, &before));
            seen += before;
        }
    }
    PrivateBus back(place);
    QVERIFY(back.start());
    QTRY_COMPARE_WITH_TIMEOUT(back.ownerOf(SingleInstance::BusName(app)), first->processId(), 30000);
    QCOMPARE(first->state(), QProcess::Running);
    seen += first->readAllStandardOutput();
    // Generous: a loaded machine may hold any thread for a moment; looking
    // for the bus on it held it for seconds at every attempt.
    for (const QByteArray& line : seen.split(' ') + seen.split('\n')) {
        if (line.startsWith("stalled:"))
            QVERIFY2(line.mid(8).trimmed().toInt() < 2000, line.constData());
    }
}

// A bus that takes the connection and never answers would hold the start
// for good: the start gives it up within its bound and goes on as without
// a bus, where the lock file decides.
void TestSingleInstanceBus::silentBusIsNoBus()
{
    const QString app = QStringLiteral("silent-app");
    SilentBus silent(TestEnv::root() + QStringLiteral("/silent-bus"));
    QVERIFY(silent.isListening());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), silent.address());
    QProcess* first = start({QStringLiteral("single"), app, QStringLiteral("first")}, env);
    QVERIFY(waitForLine(*first, "primary"));
    QByteArray out;
    QCOMPARE(run({QStringLiteral("single"), app, QStringLiteral("hello")}, &out, env), 0);
    QCOMPARE(out, QByteArray("sent"));
    QVERIFY(waitForLine(*first, "received:hello"));
}

// The session bus lets the look through and then hangs up on the
// connection made after it: the start goes on as without a bus and says
// that the connection failed, and why, not that it ran out of time.
void TestSingleInstanceBus::failedSessionConnectionSaysWhy()
{
    const QString app = QStringLiteral("hung-up-app");
    PrivateBus real(TestEnv::root() + QStringLiteral("/hung-up-real-bus"));
    QVERIFY(real.start());
    SilentBus hangsUp(TestEnv::root() + QStringLiteral("/hung-up-bus"), SilentBus::Mode::HangsUp,
                      real.address().mid(int(qstrlen("unix:path="))));
    QVERIFY(hangsUp.isListening());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), hangsUp.address());
    QProcess* first = start({QStringLiteral("single"), app, QStringLiteral("first")}, env);
    QVERIFY(waitForLine(*first, "primary"));
    const QByteArray failed = "the connection failed: ";
    QByteArray err;
    QTRY_VERIFY2_WITH_TIMEOUT((err += first->readAllStandardError()).contains(failed), err.constData(), 10000);
    const QByteArray reason = err.mid(err.indexOf(failed) + failed.size()).split('\n').value(0);
    QVERIFY2(reason.contains(": going on without a bus"), err.constData());
    QVERIFY2(!reason.startsWith(": going on"), err.constData());
    QVERIFY2(!err.contains("did not complete"), err.constData());
    QCOMPARE(hangsUp.connectionsTaken(), 2);
}

void TestSingleInstanceBus::closeWhileTheRejoinHangs_data()
{
    QTest::addColumn<int>("mode");
    for (SilentBus::Mode mode : SilentBus::ForwardingModes())
        QTest::newRow(SilentBus::name(mode)) << int(mode);
}

// After its bus went, something takes the bus's place that lets the look
// through to a working bus and then holds the connection made after it
// (silent, no answer to Hello, its queue full) or never answers a call on
// it. Closed meanwhile, the instance lets go of what it listens to on its
// bus and ends through its usual clean-up within the attempt's bound: the
// bus library's thread, which letting go waits for, is never held for
// good, whatever state the attempt's socket is in.
void TestSingleInstanceBus::closeWhileTheRejoinHangs()
{
    QFETCH(int, mode);
    const QString app = QStringLiteral("closed-app-%1").arg(mode);
    const QString place = TestEnv::root() + QStringLiteral("/closed-bus");
    auto bus = std::make_unique<PrivateBus>(place);
    QVERIFY(bus->start());
    QProcess* first = start({QStringLiteral("rejoin"), app, QStringLiteral("first")}, bus->environment());
    QVERIFY(waitForLine(*first, "primary"));
    bus.reset();
    QVERIFY(waitForLine(*first, "bus-lost"));

    PrivateBus lookedAt(TestEnv::root() + QStringLiteral("/closed-looked-at-bus"));
    QVERIFY(lookedAt.start());
    SilentBus stalling(place, SilentBus::Mode(mode), lookedAt.address().mid(int(qstrlen("unix:path="))));
    QVERIFY(stalling.isListening());
    QTRY_VERIFY_WITH_TIMEOUT(stalling.isHolding(first->processId()), 30000);
    QElapsedTimer clock;
    clock.start();
    first->write("quit\n");
    const bool ended = first->waitForFinished(kNotHungMs);
    qInfo("%s: ended %lld ms after it was closed", SilentBus::name(SilentBus::Mode(mode)), clock.elapsed());
    QVERIFY2(ended, "the closed instance hangs behind its bus");
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
}

// A bus that completes the greeting and never answers a call stands
// between a later start and the running instance's bus. The later start
// gives that bus up at its first unanswered call, within the call's bound,
// and finds the instance on its display's channel.
void TestSingleInstanceBus::laterStartWhereNoCallIsAnswered()
{
    const QString app = QStringLiteral("unanswered-app");
    PrivateBus bus(TestEnv::root() + QStringLiteral("/unanswered-bus"));
    QVERIFY(bus.start());
    QProcess* first = start({QStringLiteral("rejoin"), app, QStringLiteral("first")}, bus.environment());
    QVERIFY(waitForLine(*first, "primary"));
    SilentBus dropping(TestEnv::root() + QStringLiteral("/unanswered-fake-bus"), SilentBus::Mode::NeverAnswersCalls,
                       bus.address().mid(int(qstrlen("unix:path="))));
    QVERIFY(dropping.isListening());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), dropping.address());

    QProcess* later = start({QStringLiteral("rejoin"), app, QStringLiteral("unanswered")}, env);
    QElapsedTimer clock;
    clock.start();
    const bool ended = later->waitForFinished(kNotHungMs);
    qInfo("the later start ended: %s, after %lld ms", ended ? "yes" : "no", clock.elapsed());
    QVERIFY2(ended, "the later start waits for calls nobody answers");
    QCOMPARE(later->exitCode(), 0);
    QCOMPARE(later->readAllStandardOutput().trimmed(), QByteArray("sent"));
    QVERIFY(waitForLine(*first, "received:unanswered"));
    QCOMPARE(bus.ownerOf(SingleInstance::BusName(app)), first->processId());
}

void TestSingleInstanceBus::leftInstanceLetsTheNextStartIn_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("an instance that does not rejoin") << "single";
    QTest::newRow("an instance that rejoins (its display's channel)") << "rejoin";
}

// An instance that leaves (its window gone while its process finishes what
// the user left behind) lets go of the name, and of its display's channel,
// at once: the next start owns the name and is the instance, though the one
// that left runs on; later starts reach the new one only, and the one that
// left takes nothing back.
void TestSingleInstanceBus::leftInstanceLetsTheNextStartIn()
{
    QFETCH(QString, mode);
    const QString app = QStringLiteral("leaving-app");
    QProcess* first = start({mode, app, QStringLiteral("first")});
    QVERIFY(waitForLine(*first, "primary"));
    first->write("leave\n");
    QVERIFY(waitForLine(*first, "left"));
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY_WITH_TIMEOUT(!bus->isServiceRegistered(SingleInstance::BusName(app)).value(), 15000);

    QProcess* next = start({mode, app, QStringLiteral("next")});
    QVERIFY(waitForLine(*next, "primary"));
    QCOMPARE(bus->servicePid(SingleInstance::BusName(app)).value(), uint(next->processId()));
    QByteArray out;
    QCOMPARE(run({QStringLiteral("single"), app, QStringLiteral("hello")}, &out), 0);
    QCOMPARE(out, QByteArray("sent"));
    QVERIFY(waitForLine(*next, "received:hello"));
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(first->readAllStandardOutput(), QByteArray());
    QCOMPARE(bus->servicePid(SingleInstance::BusName(app)).value(), uint(next->processId()));
}

QTEST_GUILESS_MAIN(TestSingleInstanceBus)
#include "tst_singleinstancebus.moc"
