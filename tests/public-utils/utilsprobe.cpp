// Test helper started by the tests as a separate process.
//
//   quillon_utils_probe single APP_ID MESSAGE [TIMEOUT_MS]
//       Sends MESSAGE to the running instance of APP_ID and prints "sent", or
//       "no-answer" (exit 2) when one runs but does not answer; otherwise
//       becomes that instance, prints "primary" and then "received:TEXT" for
//       every message, and "bus-lost" when its session bus goes, until killed.
//   quillon_utils_probe rejoin APP_ID MESSAGE [TIMEOUT_MS]
//       The same, as an instance that keeps answering after its bus went and
//       takes its name again on the bus that comes back.
//   quillon_utils_probe send ADDRESS MESSAGE TIMEOUT_MS [UID]
//       Hands MESSAGE to the instance channel at ADDRESS (as user UID when
//       given) and prints "sent" or "no-answer" (exit 2).
//   quillon_utils_probe listen ADDRESS [UID]
//       Listens at ADDRESS (as user UID when given), prints "listening" and
//       then "received:TEXT" for every message, until killed.
//   quillon_utils_probe client-id
//       Prints the client id.
//   quillon_utils_probe segv
//       Installs the crash handler and crashes.
#include "instancechannel.h"
#include "singleinstance.h"
#include "utils.h"

#include <grp.h>
#include <unistd.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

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
    if (instance.sendMessage(args.at(3), timeout)) {
        say(QStringLiteral("sent"));
        return 0;
    }
    if (instance.isRunning()) {
        say(QStringLiteral("no-answer"));
        return 2;
    }
    QObject::connect(&instance, &SingleInstance::messageReceived,
                     [](const QString& message) { say(QStringLiteral("received:") + message); });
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
    const bool sent = InstanceChannel::send(args.at(2), args.at(3), args.at(4).toInt());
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("single") || command == QLatin1String("rejoin"))
        return single(app, args, command == QLatin1String("rejoin"));
    if (command == QLatin1String("send"))
        return send(args);
    if (command == QLatin1String("listen"))
        return listen(app, args);
    if (command == QLatin1String("client-id")) {
        say(Utils::GethostMac());
        return 0;
    }
    if (command == QLatin1String("segv")) {
        SegvHandlerInstall();
        std::raise(SIGSEGV);
        return 3;  // not reached: the handler ends the process with 1
    }
    std::fputs("usage: quillon_utils_probe single|rejoin APP_ID MESSAGE [TIMEOUT_MS] | send ADDRESS MESSAGE TIMEOUT_MS [UID] | listen ADDRESS [UID] | client-id | segv\n", stderr);
    return 64;
}
