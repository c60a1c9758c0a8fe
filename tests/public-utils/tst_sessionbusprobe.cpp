// The look at the session bus before anything connects to it for real: a
// bus is usable only when its whole greeting, the handshake and the answer
// to Hello, comes within the bound. Checked against a real bus and against
// fake buses that stop at each step of the way.
#include "busgreeting.h"
#include "sessionbusprobe.h"
#include "silentbus.h"
#include "testenv.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(BusGreeting::Outcome)

namespace {

// A bound the stalling buses use up; a real bus answers long before it.
constexpr int kStallMs = 2000;
constexpr int kGenerousMs = 30000;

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

} // namespace

class TestSessionBusProbe : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void probeWantsTheWholeGreeting_data();
    void probeWantsTheWholeGreeting();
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
    QTest::addColumn<QString>("address");  // empty: a stalling bus of the row's mode
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("silent");
    for (SilentBus::Mode mode :
         {SilentBus::Mode::Silent, SilentBus::Mode::AnswersFirstLine, SilentBus::Mode::NeverAnswersHello})
        QTest::newRow(SilentBus::name(mode)) << QString() << int(mode) << true;
    QTest::newRow("the session bus") << SessionBusProbe::SessionAddress() << 0 << false;
    QTest::newRow("nobody there") << QStringLiteral("unix:path=") + TestEnv::root() + QStringLiteral("/no-bus") << 0
                                  << false;
    // Left to the bus library, which finds out about it at once.
    QTest::newRow("tcp") << QStringLiteral("tcp:host=127.0.0.1,port=9") << 0 << false;
}

// A bus that stops anywhere on the way holds the bus library for good, or
// for its own long timeout: the probe counts it as silent.
void TestSessionBusProbe::probeWantsTheWholeGreeting()
{
    QFETCH(QString, address);
    QFETCH(int, mode);
    QFETCH(bool, silent);
    std::unique_ptr<SilentBus> stalling;
    if (address.isEmpty()) {
        stalling = std::make_unique<SilentBus>(TestEnv::root() + QStringLiteral("/stalling-bus"),
                                               SilentBus::Mode(mode));
        QVERIFY(stalling->isListening());
        address = stalling->address();
    }
    QCOMPARE(SessionBusProbe::IsSilent(address, silent ? kStallMs : kGenerousMs), silent);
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
