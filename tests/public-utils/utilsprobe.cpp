// Test helper started by the tests as a separate process.
//
//   quillon_utils_probe single APP_ID MESSAGE [TIMEOUT_MS]
//       Sends MESSAGE to the running instance of APP_ID and prints "sent", or
//       "no-answer" (exit 2) when one runs but does not answer; otherwise
//       becomes that instance, prints "primary" and then "received:TEXT" for
//       every message, and "bus-lost" when its session bus goes, until killed.
//       On a line "leave" on its input it lets go of being the instance
//       (SingleInstance::leave) and prints "left", running on.
//   quillon_utils_probe rejoin APP_ID MESSAGE [TIMEOUT_MS]
//       The same, as an instance that keeps answering after its bus went and
//       takes its name again on the bus that comes back. As the instance it
//       also prints "moved:UNIQUE_NAME" when its bus use moves to the
//       connection that came back, and "stalled:MS" whenever its thread did
//       not get to its 100 ms timer for more than 500 ms; it listens to a
//       signal on its bus as the settings window does, and on a line "quit"
//       on its input lets go of that listener and returns from main, as the
//       window does when it is closed.
//   quillon_utils_probe send ADDRESS MESSAGE TIMEOUT_MS [UID]
//       Hands MESSAGE to the instance channel at ADDRESS (as user UID when
//       given) and prints "sent" or "no-answer" (exit 2).
//   quillon_utils_probe listen ADDRESS [UID]
//       Listens at ADDRESS (as user UID when given), prints "listening" and
//       then "received:TEXT" for every message, until killed.
//   quillon_utils_probe squat ADDRESS UID full|open
//       As user UID, binds ADDRESS (a file path, or "@" and a name in the
//       abstract namespace) and never accepts: "full" fills its queue,
//       "open" leaves room, so that connections are made and wait. Prints
//       "squatting", or "cannot squat: REASON". Until killed.
//   quillon_utils_probe connect-and-quit ADDRESS
//       Connects to the bus at ADDRESS (bounded, on a thread of its own) and,
//       on a line on its input, returns from main whatever became of that:
//       the process ends through its usual clean-up.
//   quillon_utils_probe client-id
//       Prints the client id.
//   quillon_utils_probe segv
//       Installs the crash handler and crashes.
//   quillon_utils_probe owe N
//       Catches the end signals and owes N debts, each a signal "loadWordlib"
//       with the text "debt-I" on the engine's interface; debt 1 is held by a
//       thread of its own. Prints "owing". A line "pay" on its input pays
//       debt 2 at once ("paid"); a line "end" leaves through the way out with
//       status 3. An end signal leaves with 128 + its number once a step of
//       200 ms has ended ("steps ended" on standard error). A line "step"
//       starts a thread that runs a step of the way out (WayOut::RunStep):
//       it prints "stepping", takes 300 ms and sends "step"; then the thread
//       runs steps that send "late-I", one every 5 ms, until one is refused.
//       A line "await" leaves with status 3 through a way out whose steps
//       wait (WayOut::AwaitStep) for a step that ends by itself after 3 s;
//       a line "abandon" does the same for one of 60 s, and the probe then
//       hears the end signals itself: one that comes while it leaves
//       abandons the step ("told SIGNUM" on standard error). Either prints
//       "awaiting" as the wait begins, and says on standard error "step
//       abandoned" or "step ended by itself" as it ends. A line "broke"
//       does what Qt's X connection does when its display goes: the warning
//       "The X11 connection broke ...", then exit(1), on the event loop's
//       thread; "broke-thread" the same on a thread of its own, as Xlib's
//       I/O error handler may.
//   quillon_utils_probe early
//       Catches the end signals before there is an application, prints
//       "caught" and waits for a line on its input; then makes the
//       application and leaves through the way out with 0 at once.
#include "boundedbusconnection.h"
#include "instancechannel.h"
#include "sessionconnection.h"
#include "singleinstance.h"
#include "strictbussignal.h"
#include "utils.h"
#include "wayout.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kHeartbeatMs = 100;
constexpr int kLongestStallMs = 500;

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int single(QCoreApplication& app, const QStringList& args, bool rejoins)
{
    if (args.size() < 4)
        return 64;
    const int timeout = args.size() > 4 ? args.at(4).toInt() : 5000;
    SingleInstance instance(args.at(2));
    instance.setRejoinsLostBus(rejoins);
    QObject::connect(&instance, &SingleInstance::busLost, [] { say(QStringLiteral("bus-lost")); });
    switch (instance.handOver(args.at(3), timeout)) {
    case SingleInstance::Handover::Heard:
        say(QStringLiteral("sent"));
        return 0;
    case SingleInstance::Handover::Unheard:
        say(QStringLiteral("no-answer"));
        return 2;
    case SingleInstance::Handover::NoneRunning:
        break;
    }
    QObject::connect(&instance, &SingleInstance::messageReceived,
                     [](const QString& message) { say(QStringLiteral("received:") + message); });
    // What a window's user would feel: the thread that answers them held.
    QTimer heartbeat;
    QElapsedTimer sinceBeat;
    // What the window has on its bus, let go of when it is closed.
    auto listener = std::make_unique<QObject>();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&app, &listener, &input, &instance, rejoins] {
        char line[16] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0) {
            input.setEnabled(false);
            return;
        }
        if (std::strncmp(line, "leave", 5) == 0) {
            instance.leave();
            say(QStringLiteral("left"));
            return;
        }
        if (!rejoins || std::strncmp(line, "quit", 4) != 0)
            return;
        listener.reset();
        app.quit();
    });
    if (rejoins) {
        StrictBusSignal::ListenOnSession(QStringLiteral("com.corvane.quillontest.probe"), QStringLiteral("ping"),
                                         QString(), listener.get(), [](const QVariantList&) {});
        QObject::connect(SessionConnection::Instance(), &SessionConnection::moved, [] {
            say(QStringLiteral("moved:") + SessionConnection::Bus().baseService());
        });
        QObject::connect(&heartbeat, &QTimer::timeout, [&sinceBeat] {
            if (sinceBeat.elapsed() > kLongestStallMs)
                say(QStringLiteral("stalled:") + QString::number(sinceBeat.elapsed()));
            sinceBeat.restart();
        });
        sinceBeat.start();
        heartbeat.start(kHeartbeatMs);
    }
    say(QStringLiteral("primary"));
    return app.exec();
}

// Becomes another user for good; false when that is not possible.
bool becomeUser(const QString& uidText)
{
    bool ok = false;
    const uid_t uid = uid_t(uidText.toUInt(&ok));
    return ok && ::setgroups(0, nullptr) == 0 && ::setresgid(gid_t(uid), gid_t(uid), gid_t(uid)) == 0
        && ::setresuid(uid, uid, uid) == 0;
}

int send(const QStringList& args)
{
    if (args.size() < 5 || (args.size() > 5 && !becomeUser(args.at(5))))
        return 64;
    const bool sent = InstanceChannel::send(args.at(2), args.at(3), args.at(4).toInt())
        == InstanceChannel::Delivery::Acknowledged;
    say(sent ? QStringLiteral("sent") : QStringLiteral("no-answer"));
    return sent ? 0 : 2;
}

int listen(QCoreApplication& app, const QStringList& args)
{
    if (args.size() < 3 || (args.size() > 3 && !becomeUser(args.at(3))))
        return 64;
    InstanceChannel channel(args.at(2));
    if (!channel.listen()) {
        say(QStringLiteral("cannot listen: ") + channel.errorString());
        return 2;
    }
    QObject::connect(&channel, &InstanceChannel::messageReceived,
                     [](const QString& message, qint64) { say(QStringLiteral("received:") + message); });
    say(QStringLiteral("listening"));
    return app.exec();
}

// A socket that another user binds where an instance would listen, with a
// queue that is full and stays full: nothing ever accepts.
int squat(QCoreApplication& app, const QStringList& args)
{
    if (args.size() < 5 || !becomeUser(args.at(3)))
        return 64;
    const bool full = args.at(4) == QLatin1String("full");
    const QString address = args.at(2);
    const bool abstract = address.startsWith(QLatin1Char('@'));
    const QByteArray name = abstract ? address.mid(1).toUtf8() : QFile::encodeName(address);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (name.isEmpty() || std::size_t(name.size()) >= sizeof addr.sun_path - 1)
        return 64;
    std::memcpy(addr.sun_path + (abstract ? 1 : 0), name.constData(), std::size_t(name.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(fd, full ? 0 : 16) != 0) {
        say(QStringLiteral("cannot squat: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return 2;
    }
    // Connections of its own until the kernel refuses more.
    for (int i = 0; full && i < 64; ++i) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&addr), length) != 0)
            break;
    }
    say(QStringLiteral("squatting"));
    return app.exec();
}

void sendLoadWordlib(const QString& text)
{
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/"),
                                                      QStringLiteral("com.corvane.quillon.setting"),
                                                      QStringLiteral("loadWordlib"));
    message << text;
    SessionConnection::Bus().send(message);
}

void oweLoadWordlib(std::vector<std::unique_ptr<WayOut::Debt>>& debts, int index)
{
    const QString text = QStringLiteral("debt-%1").arg(index);
    debts.push_back(std::make_unique<WayOut::Debt>(text, [text] { sendLoadWordlib(text); }));
}

void stepThenKeepStepping(WayOut* out)
{
    out->RunStep([] {
        say(QStringLiteral("stepping"));
        QThread::msleep(300);
        sendLoadWordlib(QStringLiteral("step"));
    });
    for (int i = 1; out->RunStep([i] { sendLoadWordlib(QStringLiteral("late-%1").arg(i)); }); ++i)
        QThread::msleep(5);
}

// What the way out waits for as it leaves: a plain step of 200 ms, or one
// it awaits that ends by itself after `awaitedMs`, or once abandoned.
struct StepsUnderWay {
    int awaitedMs = 0;
    std::atomic<bool> abandoned{false};
};

void endSteps(StepsUnderWay& steps)
{
    if (steps.awaitedMs == 0) {
        QThread::msleep(200);
    } else {
        say(QStringLiteral("awaiting"));
        QElapsedTimer clock;
        clock.start();
        WayOut::Instance()->AwaitStep([&steps, &clock] {
            return steps.abandoned.load() || clock.hasExpired(steps.awaitedMs);
        });
        std::fputs(steps.abandoned.load() ? "step abandoned\n" : "step ended by itself\n", stderr);
    }
    std::fputs("steps ended\n", stderr);
}

// A step that no peer waits on, let end after the debts were paid: it says
// so, then ends by itself after 3 s, whatever comes meanwhile.
void finalStep()
{
    say(QStringLiteral("finishing"));
    QElapsedTimer clock;
    clock.start();
    WayOut::Instance()->AwaitStep([&clock] { return clock.hasExpired(3000); });
    std::fputs("final step ended\n", stderr);
}

// From now on the probe decides what an end signal does: while it leaves,
// the signal abandons the awaited step.
void hearEndSignals(WayOut* out, StepsUnderWay& steps)
{
    QObject::connect(out, &WayOut::endRequested, out, [out, &steps](int signalNumber) {
        std::fprintf(stderr, "told %d\n", signalNumber);
        if (out->IsLeaving())
            steps.abandoned.store(true);
        else
            out->Leave(128 + signalNumber);
    });
}

// What Qt's X connection does when the display goes.
void displayBreaks()
{
    qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    std::exit(1);
}

int owe(QCoreApplication& app, const QStringList& args)
{
    const int count = args.value(2).toInt();
    if (!WayOut::CatchEndSignals())
        return 65;
    WayOut::CatchDisplayLoss();
    WayOut* out = WayOut::Instance();
    StepsUnderWay steps;
    out->SetStepsEnding([&steps] { endSteps(steps); });
    std::vector<std::unique_ptr<WayOut::Debt>> debts;
    // The first debt is a worker's: owed from its thread, never paid by it.
    std::thread([&debts] { oweLoadWordlib(debts, 1); }).join();
    for (int i = 2; i <= count; ++i)
        oweLoadWordlib(debts, i);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&debts, &input, &steps, out] {
        char line[16] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0) {
            input.setEnabled(false);
            return;
        }
        if (std::strncmp(line, "pay", 3) == 0 && debts.size() > 1) {
            debts.at(1)->pay();
            say(QStringLiteral("paid"));
        } else if (std::strncmp(line, "step", 4) == 0) {
            std::thread(stepThenKeepStepping, out).detach();
        } else if (std::strncmp(line, "end", 3) == 0) {
            out->Leave(3);
        } else if (std::strncmp(line, "await", 5) == 0) {
            steps.awaitedMs = 3000;
            out->Leave(3);
        } else if (std::strncmp(line, "final", 5) == 0) {
            out->SetFinalSteps(finalStep);
            out->Leave(3);
        } else if (std::strncmp(line, "broke-thread", 12) == 0) {
            std::thread(displayBreaks).detach();
        } else if (std::strncmp(line, "broke", 5) == 0) {
            displayBreaks();
        } else if (std::strncmp(line, "abandon", 7) == 0) {
            steps.awaitedMs = 60000;
            hearEndSignals(out, steps);
            out->Leave(3);
        }
    });
    say(QStringLiteral("owing"));
    return app.exec();
}

// A signal that comes before there is an application waits in the way
// out's pipe until the program leaves.
int early(int argc, char** argv)
{
    if (!WayOut::CatchEndSignals())
        return 65;
    say(QStringLiteral("caught"));
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 66;
    QCoreApplication app(argc, argv);
    WayOut::Instance()->Leave(0);
    return 67;  // not reached
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "early") == 0)
        return early(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("single") || command == QLatin1String("rejoin"))
        return single(app, args, command == QLatin1String("rejoin"));
    if (command == QLatin1String("send"))
        return send(args);
    if (command == QLatin1String("listen"))
        return listen(app, args);
    if (command == QLatin1String("squat"))
        return squat(app, args);
    if (command == QLatin1String("connect-and-quit")) {
        const QString address = args.value(2);
        std::thread([address] { BoundedBusConnection::ConnectToBus(address, QStringLiteral("probe"), 5000); }).detach();
        char line[16];
        return std::fgets(line, sizeof line, stdin) ? 0 : 1;
    }
    if (command == QLatin1String("client-id")) {
        say(Utils::GethostMac());
        return 0;
    }
    if (command == QLatin1String("owe"))
        return owe(app, args);
    if (command == QLatin1String("segv")) {
        SegvHandlerInstall();
        std::raise(SIGSEGV);
        return 3;  // not reached: the handler ends the process with 1
    }
    std::fputs("usage: quillon_utils_probe single|rejoin APP_ID MESSAGE [TIMEOUT_MS] | send ADDRESS MESSAGE TIMEOUT_MS [UID] | listen ADDRESS [UID] | squat ADDRESS UID full|open | connect-and-quit ADDRESS | client-id | segv | owe N | early\n", stderr);
    return 64;
}
