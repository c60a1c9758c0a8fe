#include "wayout.h"

#include "boundedbuscall.h"
#include "sessionconnection.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What Qt's X connection says, on the GUI thread from its event handling or
// on any thread from Xlib's I/O error handler, right before its exit(1).
const char kDisplayBroke[] = "The X11 connection broke";

// The handler the program had before the way out listened in.
QtMessageHandler g_programMessages = nullptr;

// Written by the handler, read on the event loop. Set before the handler is
// installed and never closed.
int g_signalPipe[2] = {-1, -1};

// How often a step's end is looked for while the way out waits for it.
const int kStepPollMs = 10;

// The desktop's side of the waits (WayOut::SetDesktop); set at start-up,
// before any wait.
WayOut::Desktop g_desktop;

// An end signal by the name a user knows it by.
QString SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

extern "C" void OnEndSignalCaught(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request to end: losing this one is fine.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

WayOut::WayOut()
{
    // The signal pipe is read on the application's event loop, whichever
    // thread (a task owing the engine a message) asked first.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

WayOut* WayOut::Instance()
{
    static WayOut* const instance = new WayOut;
    instance->HearEndSignals();
    return instance;
}

bool WayOut::CatchEndSignals()
{
    static const bool all = [] {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            std::fprintf(stderr, "way out: no pipe for the end signals (%s); they keep their default action\n",
                         std::strerror(errno));
            return false;
        }
        struct sigaction action = {};
        action.sa_handler = OnEndSignalCaught;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        bool caught = true;
        for (const int signalNumber : kEndSignals) {
            // Whoever started us asked for a signal to be ignored (nohup, a
            // shell's background job ignoring SIGINT): it stays ignored.
            struct sigaction before = {};
            if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
                continue;
            if (::sigaction(signalNumber, &action, nullptr) != 0) {
                std::fprintf(stderr, "way out: signal %d cannot be caught (%s)\n", signalNumber,
                             std::strerror(errno));
                caught = false;
            }
        }
        return caught;
    }();
    // Caught after the application was made: heard on its loop from now.
    if (QCoreApplication::instance())
        Instance();
    return all;
}

void WayOut::CatchDisplayLoss()
{
    static const bool installed = [] {
        g_programMessages = qInstallMessageHandler(&WayOut::OnMessage);
        return true;
    }();
    Q_UNUSED(installed);
}

void WayOut::OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_programMessages)
        g_programMessages(type, context, message);
    if (type == QtWarningMsg && message.startsWith(QLatin1String(kDisplayBroke)))
        Instance()->OnDisplayLost();
}

void WayOut::SetDesktop(Desktop desktop)
{
    g_desktop = std::move(desktop);
}

void WayOut::OnDisplayLost()
{
    NoteDisplayLost();
    const QThread* here = QThread::currentThread();
    if (here != thread()) {
        // Another thread met the broken connection: the event loop's thread
        // leaves (it would meet the break itself at its next look), and this
        // one never returns to the exit that follows the warning.
        QMetaObject::invokeMethod(this, [this] { Leave(kDisplayLostStatus); }, Qt::QueuedConnection);
        for (;;)
            ::pause();
    }
    if (m_leaveRunning.load()) {
        // The way out runs on another thread: it ends the process.
        if (m_leavingThread.load() != here) {
            for (;;)
                ::pause();
        }
        // The way out handled events on its way, which it never should: Qt
        // would end the process now. What is still owed goes first.
        qWarning("way out: the display went while leaving; paying what is still owed");
        PayAll();
        FlushBus();
        std::fflush(nullptr);
        ::_exit(EndStatus(m_leaveStatus.load()));
    }
    m_displayLossHeard.store(true);
    qInfo("way out: the display is gone");
    emit sessionEnding();
    Leave(kDisplayLostStatus);
}

void WayOut::HearEndSignals()
{
    if (m_hearing.load())
        return;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_signalPipe[0] < 0 || QThread::currentThread() != app->thread() || thread() != app->thread())
        return;
    QMutexLocker lock(&m_mutex);
    if (m_notifier)
        return;
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WayOut::OnSignalPipe);
    m_hearing.store(true);
}

int WayOut::TakeSignals()
{
    if (g_signalPipe[0] < 0)
        return 0;
    unsigned char bytes[16];
    ssize_t n;
    int first = 0;
    // Emptied whole: the signals after the first ask for the same end.
    while ((n = ::read(g_signalPipe[0], bytes, sizeof bytes)) > 0) {
        if (first == 0)
            first = bytes[0];
    }
    return first;
}

void WayOut::OnSignalPipe()
{
    if (const int signalNumber = TakeSignals())
        OnEndSignal(signalNumber);
}

void WayOut::NoteSignal(int signalNumber)
{
    int none = 0;
    m_firstSignal.compare_exchange_strong(none, signalNumber);
    NoteSessionEnd(SessionEnd::Signal);
}

void WayOut::NoteSessionEnd(SessionEnd end)
{
    int none = int(SessionEnd::None);
    m_firstEnd.compare_exchange_strong(none, int(end));
}

void WayOut::NoteDisplayLost()
{
    if (!m_displayLost.exchange(true))
        NoteSessionEnd(SessionEnd::DisplayLost);
}

void WayOut::NoteLogout()
{
    if (m_loggedOut.exchange(true))
        return;
    NoteSessionEnd(SessionEnd::Logout);
    qInfo("way out: the desktop logs out");
    emit sessionEnding();
}

void WayOut::OnEndSignal(int signalNumber)
{
    NoteSignal(signalNumber);
    emit sessionEnding();
    if (isSignalConnected(QMetaMethod::fromSignal(&WayOut::endRequested)))
        emit endRequested(signalNumber);
    else
        Leave(128 + signalNumber);
}

void WayOut::AwaitStep(const std::function<bool()>& ended)
{
    const bool hears = QThread::currentThread() == thread();
    while (!ended()) {
        if (hears)
            ServeWhileWaiting();
        else
            QThread::msleep(kStepPollMs);
    }
}

// The event loop does not turn while the way out waits, so what it would
// hear is heard here: the end signals; the session manager, whose save is
// answered at once and whose logout ends the session (NoteLogout); and the
// display's loss, which the event loop would meet only as Qt's exit(1).
// No X event is handled: on a broken connection Qt would end the process.
void WayOut::ServeWhileWaiting()
{
    const int manager = g_desktop.managerSocket ? g_desktop.managerSocket() : -1;
    // A negative descriptor is left out of the poll.
    pollfd heard[2] = {{g_signalPipe[0], POLLIN, 0}, {manager, POLLIN, 0}};
    if (::poll(heard, 2, kStepPollMs) > 0) {
        if (heard[0].revents != 0)
            OnSignalPipe();
        if (heard[1].revents != 0 && g_desktop.serveManager)
            g_desktop.serveManager();
    }
    // Also a loss Qt told another thread of (OnDisplayLost), whose own
    // leaving waits behind this one.
    const bool lost = m_displayLost.load() || (g_desktop.displayBroken && g_desktop.displayBroken());
    if (lost && !m_displayLossHeard.exchange(true)) {
        NoteDisplayLost();
        qInfo("way out: the display is gone");
        emit sessionEnding();
    }
}

// ---------------------------------------------------------------- debts

quint64 WayOut::Owe(const QString& what, std::function<void()> pay, const std::function<void()>& begin)
{
    QMutexLocker lock(&m_mutex);
    if (m_leaving)
        return 0;
    if (begin)
        begin();
    const quint64 id = m_nextId++;
    m_debts.push_back(Entry{id, what, std::move(pay)});
    return id;
}

void WayOut::Pay(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_debts.begin(); it != m_debts.end(); ++it) {
        if (it->id != id)
            continue;
        const std::function<void()> pay = std::move(it->pay);
        m_debts.erase(it);
        if (pay)
            pay();
        return;
    }
}

void WayOut::PayAll()
{
    QMutexLocker lock(&m_mutex);
    m_leaving = true;
    while (!m_debts.empty()) {
        Entry entry = std::move(m_debts.front());
        m_debts.pop_front();
        qInfo("way out: paying what is owed for %s", qPrintable(entry.what));
        if (entry.pay)
            entry.pay();
    }
}

QStringList WayOut::OpenDebts() const
{
    QMutexLocker lock(&m_mutex);
    QStringList open;
    for (const Entry& entry : m_debts)
        open << entry.what;
    return open;
}

WayOut::Debt::Debt(const QString& what, std::function<void()> pay, const std::function<void()>& begin)
    : m_id(WayOut::Instance()->Owe(what, std::move(pay), begin))
{
}

WayOut::Debt::~Debt()
{
    pay();
}

WayOut::Debt::Debt(Debt&& other) noexcept
    : m_id(other.m_id)
{
    other.m_id = 0;
}

WayOut::Debt& WayOut::Debt::operator=(Debt&& other) noexcept
{
    if (this != &other) {
        pay();
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void WayOut::Debt::pay()
{
    const quint64 id = std::exchange(m_id, 0);
    if (id != 0)
        WayOut::Instance()->Pay(id);
}

bool WayOut::RunStep(const std::function<void()>& step)
{
    QMutexLocker lock(&m_mutex);
    if (m_leaving)
        return false;
    if (step)
        step();
    return true;
}

// ---------------------------------------------------------------- leaving

void WayOut::SetStepsEnding(std::function<void()> endSteps)
{
    m_endSteps = std::move(endSteps);
}

void WayOut::SetFinalSteps(std::function<void()> finalSteps)
{
    m_finalSteps = std::move(finalSteps);
}

void WayOut::Leave(int status)
{
    if (m_leaveRunning.exchange(true))
        return;
    m_leavingThread.store(QThread::currentThread());
    m_leaveStatus.store(status);
    // Before there is an application (a start refused on its arguments)
    // the program's own words are all its output.
    const bool tells = QCoreApplication::instance() != nullptr;
    if (tells)
        qInfo("way out: ending with status %d", status);
    if (m_endSteps)
        m_endSteps();
    PayAll();
    FlushBus();
    // The engine has what it is owed: a step of minutes no longer keeps it
    // from saving its library.
    if (m_finalSteps)
        m_finalSteps();
    // A signal that came after the last look at the pipe still decides.
    if (const int signalNumber = TakeSignals())
        NoteSignal(signalNumber);
    const int first = m_firstSignal.load();
    const int end = EndStatus(status);
    if (tells && end != status && first != 0)
        qInfo("way out: signal %d came, ending with status %d", first, end);
    else if (tells && end != status)
        qInfo("way out: the display went, ending with status %d", end);
    std::fflush(nullptr);
    // Nothing more is owed to anyone: the objects still alive (threads of
    // the pool or of the daemon's tasks among them) end with the process
    // instead of being torn down under each other.
    ::_exit(end);
}

int WayOut::EndStatus(int status) const
{
    const int first = m_firstSignal.load();
    if (first != 0)
        return 128 + first;
    return m_displayLost.load() ? kDisplayLostStatus : status;
}

bool WayOut::IsLeaving() const
{
    return m_leaveRunning.load();
}

bool WayOut::SessionEnds() const
{
    return FirstSessionEnd() != SessionEnd::None;
}

WayOut::SessionEnd WayOut::FirstSessionEnd() const
{
    return SessionEnd(m_firstEnd.load());
}

QString WayOut::SessionEndReason() const
{
    switch (FirstSessionEnd()) {
    case SessionEnd::Signal:
        return QStringLiteral("the end signal %1 came").arg(SignalName(m_firstSignal.load()));
    case SessionEnd::Logout:
        return QStringLiteral("the desktop logged out");
    case SessionEnd::DisplayLost:
        return QStringLiteral("the display went away");
    case SessionEnd::None:
        break;
    }
    return QString();
}

// A call to the bus itself is answered only after the bus has read every
// message this connection sent before it: once the answer is here, the
// signals paid above are on the bus.
void WayOut::FlushBus()
{
    // A program that never spoke on a bus has nothing there to wait for,
    // and a connection made now would only delay its end.
    if (!SessionConnection::InUse())
        return;
    QDBusConnection bus = SessionConnection::Bus();
    if (!bus.isConnected())
        return;
    const QDBusMessage reply =
        BoundedBusCall::Call(bus, BoundedBusCall::BusMethod(QStringLiteral("GetId"), {}), kBusFlushMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("way out: the bus did not confirm the last messages: %s", qPrintable(reply.errorMessage()));
}
