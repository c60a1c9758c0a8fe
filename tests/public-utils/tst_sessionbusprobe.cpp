// The look at the session bus before anything connects to it for real: a
// bus is usable only when its whole greeting, the handshake and the answer
// to Hello, comes within the bound. Checked against a real bus and against
// fake buses that stop at each step of the way; and the connection made
// after the look, bounded as well, against a bus that lets the look
// through and stalls the connection; and the calls on a connection, against
// a bus that never answers one and a bus that answers late.
#include "boundedbuscall.h"
#include "boundedbusconnection.h"
#include "busgreeting.h"
#include "messagecapture.h"
#include "privatebus.h"
#include "sessionbusprobe.h"
#include "silentbus.h"
#include "testenv.h"

#include <QDBusError>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <ctime>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(BusGreeting::Outcome)

// Who a bounded call asks, and how.
enum class Asked { NameRequest, Bus, Peer };
Q_DECLARE_METATYPE(Asked)

namespace {

// A bound the stalling buses use up; a real bus answers long before it.
constexpr int kStallMs = 2000;
constexpr int kGenerousMs = 30000;
// Proves a call was not left to Qt's own bound (25 s): it ends within its
// own (5 s) even on a loaded machine.
constexpr int kNotHungMs = 20000;

// A message with the header fields a bus's reply carries (a signature
// first, so that the reply serial is not the first field) and a one-string
// body, in either byte order.
QByteArray message(char order, quint8 type, quint32 replySerial)
{
    auto uint32 = [order](quint32 value) {
        char bytes[4];
        if (order == 'B')
            qToBigEndian(value, bytes);
        else
            qToLittleEndian(value, bytes);
        return QByteArray(bytes, 4);
    };
    QByteArray fields;
    fields += QByteArray("\x08\x01g\0\x01s\0", 7);  // SIGNATURE "s"
    fields += QByteArray(1, '\0');                  // to the next field's 8
    fields += QByteArray("\x05\x01u\0", 4) + uint32(replySerial);
    const QByteArray body = uint32(1) + QByteArray("x\0", 2);
    QByteArray data;
    data += order;
    data += char(type);
    data += QByteArray("\0\x01", 2);
    data += uint32(quint32(body.size())) + uint32(7) + uint32(quint32(fields.size())) + fields;
    while (data.size() % 8 != 0)
        data += '\0';
    return data + body;
}

// A connected socket to the socket file or abstract name of `address`.
int connectTo(const QString& address)
{
    const QString path = address.section(QLatin1Char('='), 1).section(QLatin1Char(','), 0, 0);
    const QByteArray name = QByteArray::fromPercentEncoding(path.toUtf8());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const bool abstract = address.startsWith(QLatin1String("unix:abstract="));
    if (std::size_t(name.size()) + 1 >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path + (abstract ? 1 : 0), name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(name.size()) + (abstract ? 1 : 0));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const char kPeerService[] = "com.corvane.quillontest.peer";
const char kPeerInterface[] = "com.corvane.quillontest.Peer";

// Qt's coarse timers of whole seconds fire at a whole second of the
// monotonic clock, as much as 5 % early: one started 0.4 s into a second
// fires 0.4 s before 10 s are up, 0.25 s before 5 s. Waits for that moment,
// where an answer just inside a bound comes after such a timer.
void waitUntilACoarseTimerFiresEarly()
{
    constexpr long kInto = 400 * 1000 * 1000;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    timespec at{now.tv_sec + (now.tv_nsec < kInto ? 0 : 1), kInto};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

} // namespace

// A peer on the bus that answers a call at once, from a thread of its own
// (the test's thread waits in the call).
class AnsweringPeer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.corvane.quillontest.Peer")
public:
    explicit AnsweringPeer(const QString& address)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("answering-peer")))
    {
        m_thread.start();
        moveToThread(&m_thread);
    }
    ~AnsweringPeer() override
    {
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(m_connection.name());
    }
    bool start()
    {
        return m_connection.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportScriptableSlots)
            && m_connection.registerService(QLatin1String(kPeerService));
    }

public slots:
    Q_SCRIPTABLE QString Ping() { return QStringLiteral("pong"); }

private:
    QThread m_thread;
    QDBusConnection m_connection;
};

class TestSessionBusProbe : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void probeWantsTheWholeGreeting_data();
    void probeWantsTheWholeGreeting();
    void connectionAfterTheLookIsBounded_data();
    void connectionAfterTheLookIsBounded();
    void connectionSaysWhatHappened_data();
    void connectionSaysWhatHappened();
    void endsWhileAConnectionHangs_data();
    void endsWhileAConnectionHangs();
    void unansweredCallGivesTheBusUp();
    void answerBeforeTheBoundIsTheAnswer_data();
    void answerBeforeTheBoundIsTheAnswer();
    void greetingStopsWhereTheBusStops_data();
    void greetingStopsWhereTheBusStops();
    void replyIsKnownByItsSerial_data();
    void replyIsKnownByItsSerial();
};

void TestSessionBusProbe::initTestCase()
{
    TestEnv::requireIsolation();
    QVERIFY(!SessionBusProbe::SessionAddress().isEmpty());
}

void TestSessionBusProbe::probeWantsTheWholeGreeting_data()
{
    // "%fake%" stands for a stalling bus of the row's mode, "%tcp%" for a
    // tcp listener that never answers. `why`: what the look says of an
    // address that counts as no bus.
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("why");
    const QString stalled = QStringLiteral("did not complete the handshake and Hello");
    const QString fake = QStringLiteral("%fake%");
    for (SilentBus::Mode mode : {SilentBus::Mode::Silent, SilentBus::Mode::AnswersFirstLine,
                                 SilentBus::Mode::NeverAnswersHello, SilentBus::Mode::RejectsFirstLine,
                                 SilentBus::Mode::FullQueue})
        QTest::newRow(SilentBus::name(mode)) << fake << int(mode) << true << stalled;
    QTest::newRow("the session bus") << SessionBusProbe::SessionAddress() << 0 << false << QString();
    QTest::newRow("nobody there") << QStringLiteral("unix:path=") + TestEnv::root() + QStringLiteral("/no-bus") << 0
                                  << false << QString();
    // Left to the bus library, which finds out about it at once.
    QTest::newRow("tcp") << QStringLiteral("tcp:host=127.0.0.1,port=9") << 0 << false << QString();
    QTest::newRow("tcp, silent") << QStringLiteral("%tcp%") << 0 << true << stalled;
    QTest::newRow("no unix bus, then tcp, silent")
        << QStringLiteral("unix:path=") + TestEnv::root() + QStringLiteral("/no-bus;%tcp%") << 0 << true << stalled;
    // The bus library would start a bus of its own.
    QTest::newRow("no address") << QString() << 0 << true << QStringLiteral("no address names a bus");
    // The bus library starts a program of its own there: nothing to bound.
    const QString unused = QStringLiteral("is one this program will not use: there the bus library starts a "
                                          "program of its own");
    QTest::newRow("autolaunch") << QStringLiteral("autolaunch:") << 0 << true << "\"autolaunch:\", " + unused;
    QTest::newRow("unixexec") << QStringLiteral("unixexec:path=/bin/cat") << 0 << true << "\"unixexec:\", " + unused;
    QTest::newRow("launchd") << QStringLiteral("launchd:env=QUILLON_TEST_NO_SUCH") << 0 << true
                             << "\"launchd:\", " + unused;
    QTest::newRow("nobody there, then autolaunch")
        << QStringLiteral("unix:path=") + TestEnv::root() + QStringLiteral("/no-bus;autolaunch:") << 0 << true
        << "\"autolaunch:\", " + unused;
}

// A bus that stops anywhere on the way holds the bus library for good, or
// for its own long timeout: the probe counts it as silent, and so a bus
// that refuses us, where the bus library would try again. What it says of
// such an address is what happened: a bus that stalled, no address, or an
// entry this program will not use.
void TestSessionBusProbe::probeWantsTheWholeGreeting()
{
    QFETCH(QString, address);
    QFETCH(int, mode);
    QFETCH(bool, silent);
    QFETCH(QString, why);
    std::unique_ptr<SilentBus> stalling;
    if (address == QLatin1String("%fake%")) {
        stalling = std::make_unique<SilentBus>(TestEnv::root() + QStringLiteral("/stalling-bus"),
                                               SilentBus::Mode(mode));
        QVERIFY(stalling->isListening());
        address = stalling->address();
    } else if (address.contains(QLatin1String("%tcp%"))) {
        stalling = SilentBus::OnTcp();
        QVERIFY(stalling->isListening());
        address.replace(QLatin1String("%tcp%"), stalling->address());
    }
    const SessionBusProbe::Look look = SessionBusProbe::Judge(address, silent ? kStallMs : kGenerousMs);
    QCOMPARE(look.silent, silent);
    QVERIFY2(why.isEmpty() ? look.why.isEmpty() : look.why.contains(why), qPrintable(look.why));
}

void TestSessionBusProbe::connectionAfterTheLookIsBounded_data()
{
    QTest::addColumn<int>("mode");
    for (SilentBus::Mode mode : {SilentBus::Mode::Silent, SilentBus::Mode::NeverAnswersHello,
                                 SilentBus::Mode::FullQueue})
        QTest::newRow(SilentBus::name(mode)) << int(mode);
}

// A bus lets the look through and stalls the connection made after it:
// taken and never answered, or left waiting in its full queue. The
// connection is given up within its bound and closed, whatever state its
// socket is in, so that the bus library neither holds the process's bus
// thread for good nor ends the process once its own timeout strikes; the
// next connection, to a working bus, is made at once.
void TestSessionBusProbe::connectionAfterTheLookIsBounded()
{
    QFETCH(int, mode);
    PrivateBus real(TestEnv::root() + QStringLiteral("/bounded-real-bus"));
    QVERIFY(real.start());
    SilentBus stalling(TestEnv::root() + QStringLiteral("/bounded-fake-bus"), SilentBus::Mode(mode),
                       real.address().mid(int(qstrlen("unix:path="))));
    QVERIFY(stalling.isListening());
    const QString suffix = QString::fromLatin1(QTest::currentDataTag());
    const QDBusConnection stalled =
        BoundedBusConnection::ConnectToBus(stalling.address(), QStringLiteral("stalled-") + suffix, kStallMs);
    QVERIFY(!stalled.isConnected());
    // One that waited in the full queue was never taken.
    QCOMPARE(stalling.connectionsTaken(), SilentBus::Mode(mode) == SilentBus::Mode::FullQueue ? 1 : 2);
    const QDBusConnection next =
        BoundedBusConnection::ConnectToBus(real.address(), QStringLiteral("next-") + suffix, kGenerousMs);
    QVERIFY(next.isConnected());
    QDBusConnection::disconnectFromBus(QStringLiteral("next-") + suffix);
}

void TestSessionBusProbe::connectionSaysWhatHappened_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("unsaid");
    const QString failed = QStringLiteral("the connection failed: ");
    const QString stalled = QStringLiteral("the connection did not complete within %1 ms").arg(kStallMs);
    QTest::newRow(SilentBus::name(SilentBus::Mode::HangsUp)) << int(SilentBus::Mode::HangsUp) << failed << stalled;
    QTest::newRow(SilentBus::name(SilentBus::Mode::NeverAnswersHello))
        << int(SilentBus::Mode::NeverAnswersHello) << stalled << failed;
}

// A connection after the look that fails at once says that it failed, and
// the bus library's reason; only one that was given up at its bound says
// that it did not complete in time.
void TestSessionBusProbe::connectionSaysWhatHappened()
{
    QFETCH(int, mode);
    QFETCH(QString, said);
    QFETCH(QString, unsaid);
    PrivateBus real(TestEnv::root() + QStringLiteral("/said-real-bus"));
    QVERIFY(real.start());
    SilentBus fake(TestEnv::root() + QStringLiteral("/said-fake-bus"), SilentBus::Mode(mode),
                   real.address().mid(int(qstrlen("unix:path="))));
    QVERIFY(fake.isListening());
    const QString name = QStringLiteral("said-") + QString::fromLatin1(QTest::currentDataTag());
    MessageCapture warnings(QtWarningMsg);
    QVERIFY(!BoundedBusConnection::ConnectToBus(fake.address(), name, kStallMs).isConnected());
    const QString text = warnings.texts().join(QLatin1Char('\n'));
    QVERIFY2(text.contains(said), qPrintable(text));
    QVERIFY2(!text.contains(unsaid), qPrintable(text));
    if (said.contains(QLatin1String("failed"))) {
        // A reason follows, whatever words the bus library has for it.
        const QString reason = text.mid(text.indexOf(said) + said.size()).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(!reason.trimmed().isEmpty(), qPrintable(text));
    }
}

void TestSessionBusProbe::endsWhileAConnectionHangs_data()
{
    connectionAfterTheLookIsBounded_data();
}

// A process whose connection hangs in the bus library ends all the same
// through its usual clean-up: the bus library's thread, which that clean-up
// waits for, gets out within the connection's bound, and nothing else is
// joined.
void TestSessionBusProbe::endsWhileAConnectionHangs()
{
    QFETCH(int, mode);
    PrivateBus real(TestEnv::root() + QStringLiteral("/quit-real-bus"));
    QVERIFY(real.start());
    SilentBus stalling(TestEnv::root() + QStringLiteral("/quit-fake-bus"), SilentBus::Mode(mode),
                       real.address().mid(int(qstrlen("unix:path="))));
    QVERIFY(stalling.isListening());
    QProcess probe;
    probe.start(QStringLiteral(QUILLON_UTILS_PROBE), {QStringLiteral("connect-and-quit"), stalling.address()});
    QVERIFY(probe.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(stalling.isHolding(probe.processId()), 20000);
    QElapsedTimer clock;
    clock.start();
    probe.write("quit\n");
    const bool ended = probe.waitForFinished(60000);
    qInfo("ended %lld ms after it was told to", clock.elapsed());
    if (!ended)
        probe.kill();
    QVERIFY2(ended, "the process hangs at its end behind the bus library");
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
}

// A bus completes the greeting and never answers a call. A call on it
// gives up within its own bound, where Qt would wait 25 s; the connection
// then counts as not working, it is said once, and a later call there
// waits for nothing.
void TestSessionBusProbe::unansweredCallGivesTheBusUp()
{
    PrivateBus real(TestEnv::root() + QStringLiteral("/unanswered-real-bus"));
    QVERIFY(real.start());
    SilentBus dropping(TestEnv::root() + QStringLiteral("/unanswered-fake-bus"), SilentBus::Mode::NeverAnswersCalls,
                       real.address().mid(int(qstrlen("unix:path="))));
    QVERIFY(dropping.isListening());
    const QString name = QStringLiteral("unanswered");
    const QDBusConnection bus = BoundedBusConnection::ConnectToBus(dropping.address(), name, kGenerousMs);
    QVERIFY2(bus.isConnected(), "the greeting went through");
    QSignalSpy givenUp(BoundedBusCall::Notifier(), &BoundedBusCall::givenUp);

    QElapsedTimer clock;
    clock.start();
    const BoundedBusCall::NameAnswer answer =
        BoundedBusCall::RequestName(bus, QStringLiteral("com.corvane.quillontest.unanswered"), 0);
    qInfo("the call gave up after %lld ms", clock.elapsed());
    QCOMPARE(answer, BoundedBusCall::NoAnswer);
    QVERIFY2(clock.elapsed() < kNotHungMs, "the call waited as long as Qt's own bound");
    QVERIFY(BoundedBusCall::IsGivenUp(name));
    QCOMPARE(givenUp.count(), 1);
    QCOMPARE(givenUp.at(0).at(0).toString(), name);

    // Not sent at all.
    const QDBusMessage again = BoundedBusCall::Call(bus, BoundedBusCall::BusMethod(QStringLiteral("GetId"), {}));
    QCOMPARE(again.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(again.errorName(), QDBusError::errorString(QDBusError::Disconnected));
    QCOMPARE(givenUp.count(), 1);
    QDBusConnection::disconnectFromBus(name);
}

void TestSessionBusProbe::answerBeforeTheBoundIsTheAnswer_data()
{
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("busGivenUp");
    const int wait = BoundedBusCall::kAnswerAtAllMs;
    const int bound = BoundedBusCall::kLongestMs;
    QTest::newRow("name request, answered past a call's bound") << Asked::NameRequest << SilentBus::kLateMs << true
                                                                 << false;
    QTest::newRow("name request, answered just inside its wait") << Asked::NameRequest << wait - 300 << true << false;
    QTest::newRow("name request, answered past its wait") << Asked::NameRequest << wait + 600 << false << true;
    QTest::newRow("bus call, answered just inside its bound") << Asked::Bus << bound - 200 << true << false;
    QTest::newRow("bus call, answered past its bound") << Asked::Bus << bound + 300 << false << true;
    QTest::newRow("peer call, answered just inside its bound") << Asked::Peer << bound - 200 << true << false;
    QTest::newRow("peer call, answered past its bound") << Asked::Peer << bound + 300 << false << false;
}

// A bus on a loaded machine passes every call on late. An answer that comes
// before the call's bound (a name request's: its whole wait) is the
// answer, however Qt's own timers run; one that has not come by then is
// silence: the bus's, which gives that bus up, or a peer's, which leaves
// the connection in use.
void TestSessionBusProbe::answerBeforeTheBoundIsTheAnswer()
{
    QFETCH(Asked, asked);
    QFETCH(int, lateMs);
    QFETCH(bool, answered);
    QFETCH(bool, busGivenUp);
    static int row = 0;
    const QString tag = QString::number(++row);
    PrivateBus real(TestEnv::root() + QStringLiteral("/late-real-bus-") + tag);
    QVERIFY(real.start());
    AnsweringPeer peer(real.address());
    QVERIFY(peer.start());
    SilentBus late(TestEnv::root() + QStringLiteral("/late-fake-bus-") + tag, SilentBus::Mode::AnswersLate,
                   real.address().mid(int(qstrlen("unix:path="))), lateMs);
    QVERIFY(late.isListening());
    const QString name = QStringLiteral("late-") + tag;
    const QDBusConnection bus = BoundedBusConnection::ConnectToBus(late.address(), name, kGenerousMs);
    QVERIFY2(bus.isConnected(), "the greeting went through");
    const auto disconnect = qScopeGuard([&name] { QDBusConnection::disconnectFromBus(name); });
    QSignalSpy givenUp(BoundedBusCall::Notifier(), &BoundedBusCall::givenUp);

    waitUntilACoarseTimerFiresEarly();
    if (asked == Asked::NameRequest) {
        const QString wanted = QStringLiteral("com.corvane.quillontest.late") + tag;
        const BoundedBusCall::NameAnswer answer =
            BoundedBusCall::RequestName(bus, wanted, BoundedBusCall::kDoNotQueue);
        QCOMPARE(answer, answered ? BoundedBusCall::PrimaryOwner : BoundedBusCall::NoAnswer);
        if (answered)
            QCOMPARE(real.ownerOf(wanted), qint64(::getpid()));
    } else {
        QDBusMessage call = BoundedBusCall::BusMethod(QStringLiteral("GetId"), {});
        if (asked == Asked::Peer)
            call = QDBusMessage::createMethodCall(QLatin1String(kPeerService), QStringLiteral("/"),
                                                  QLatin1String(kPeerInterface), QStringLiteral("Ping"));
        const QDBusMessage reply = BoundedBusCall::Call(bus, call);
        if (answered) {
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
            QCOMPARE(reply.arguments().size(), 1);
        } else {
            QCOMPARE(reply.errorName(), QDBusError::errorString(QDBusError::NoReply));
        }
    }
    QCOMPARE(BoundedBusCall::IsGivenUp(name), busGivenUp);
    QCOMPARE(givenUp.count(), busGivenUp ? 1 : 0);
}

void TestSessionBusProbe::greetingStopsWhereTheBusStops_data()
{
    QTest::addColumn<int>("mode");  // -1: the session bus
    QTest::addColumn<BusGreeting::Outcome>("outcome");
    QTest::newRow("the session bus") << -1 << BusGreeting::Outcome::Answered;
    QTest::newRow(SilentBus::name(SilentBus::Mode::AnswersFirstLine))
        << int(SilentBus::Mode::AnswersFirstLine) << BusGreeting::Outcome::Stalled;
    QTest::newRow(SilentBus::name(SilentBus::Mode::NeverAnswersHello))
        << int(SilentBus::Mode::NeverAnswersHello) << BusGreeting::Outcome::Stalled;
    QTest::newRow(SilentBus::name(SilentBus::Mode::RejectsFirstLine))
        << int(SilentBus::Mode::RejectsFirstLine) << BusGreeting::Outcome::Refused;
}

// Only a real bus answers our Hello: a malformed call would be refused,
// which the probe cannot tell from a bus that works.
void TestSessionBusProbe::greetingStopsWhereTheBusStops()
{
    QFETCH(int, mode);
    QFETCH(BusGreeting::Outcome, outcome);
    std::unique_ptr<SilentBus> stalling;
    QString address = SessionBusProbe::SessionAddress();
    if (mode >= 0) {
        stalling = std::make_unique<SilentBus>(TestEnv::root() + QStringLiteral("/stalling-bus"),
                                               SilentBus::Mode(mode));
        QVERIFY(stalling->isListening());
        address = stalling->address();
    }
    const int fd = connectTo(address);
    QVERIFY2(fd >= 0, qPrintable(address));
    const BusGreeting::Outcome got =
        BusGreeting::Run(fd, QDeadlineTimer(outcome == BusGreeting::Outcome::Answered ? kGenerousMs : kStallMs));
    ::close(fd);
    QCOMPARE(got, outcome);
}

void TestSessionBusProbe::replyIsKnownByItsSerial_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("reply");
    QTest::newRow("return") << message('l', 2, 1) << true;
    QTest::newRow("big endian return") << message('B', 2, 1) << true;
    QTest::newRow("error") << message('l', 3, 1) << true;
    QTest::newRow("other serial") << message('l', 2, 2) << false;
    QTest::newRow("signal") << message('l', 4, 1) << false;
    QTest::newRow("our own call") << BusGreeting::HelloCall(1) << false;
}

// The bus may send other messages before Hello's reply; the reply is the
// one that names our call's serial, in whichever byte order the bus writes.
void TestSessionBusProbe::replyIsKnownByItsSerial()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, reply);
    QCOMPARE(BusGreeting::MessageLength(data), qint64(data.size()));
    QCOMPARE(BusGreeting::MessageLength(data.left(15)), qint64(0));
    QCOMPARE(BusGreeting::IsReplyTo(data, 1), reply);
}

QTEST_GUILESS_MAIN(TestSessionBusProbe)
#include "tst_sessionbusprobe.moc"
