#include "desktopsession.h"

#include "wayout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QX11Info>

#include <X11/ICE/ICElib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The connection to the session manager and its descriptor; none (-1)
// while there is none.
std::atomic<IceConn> g_manager{nullptr};
std::atomic<int> g_managerSocket{-1};

// libICE calls this once a read or write on the connection failed, from
// within Qt's handling of the connection on the GUI thread, and makes no
// further use of the connection itself. Qt goes on watching its descriptor,
// though, which would now report its end at every turn of the event loop:
// a descriptor that never becomes readable takes its number, so the loop
// sleeps as before and the number is never handed to anything else.
void OnManagerGone(IceConn connection)
{
    const int socket = IceConnectionNumber(connection);
    const int quiet = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const bool setAside = socket >= 0 && quiet >= 0 && ::dup3(quiet, socket, O_CLOEXEC) >= 0;
    if (!setAside)
        qWarning("session manager: its connection could not be set aside (%s)", std::strerror(errno));
    if (quiet >= 0)
        ::close(quiet);
    qWarning("session manager: the connection is gone; going on without session management");
}

// libICE tells every connection it opens or closes: the programs have one,
// the session manager's, which Qt opens while the application is made.
void WatchConnection(IceConn connection, IcePointer, Bool opening, IcePointer*)
{
    g_managerSocket.store(opening ? IceConnectionNumber(connection) : -1);
    g_manager.store(opening ? connection : nullptr);
}

// What Qt does when the manager's descriptor is readable: its save is
// answered from within (a save that allows interaction is answered at
// once as well: the programs ask for none), its "die" comes as a Quit
// event (LogoutFilter). For the way out's waits, on the GUI thread.
void ServeManager()
{
    if (IceConn connection = g_manager.load())
        IceProcessMessages(connection, nullptr, nullptr);
}

// Whether Qt's connection to the X display broke, without reading from it.
bool DisplayBroken()
{
    static xcb_connection_t* connection = nullptr;
    if (!connection) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QX11Info::isPlatformX11())
            return false;
        connection = QX11Info::connection();
    }
    return connection && xcb_connection_has_error(connection) != 0;
}

// Qt reads the manager's messages whenever the descriptor was seen
// readable, and the socket blocks. A nested event loop (a dialog opened
// from the handling of another descriptor: a process's output, a watched
// file) may read the message the outer turn of the loop saw, and that turn
// then hands Qt a readiness that is no longer true: Qt would wait inside
// its read, with nothing else handled, until the manager sends something
// more. After its "die" it sends nothing. Such a wakeup is dropped.
class StaleWakeupFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::SockAct)
            return false;
        const int socket = g_managerSocket.load();
        const auto* notifier = qobject_cast<QSocketNotifier*>(watched);
        if (socket < 0 || !notifier || notifier->socket() != socket)
            return false;
        pollfd readable = {socket, POLLIN, 0};
        return ::poll(&readable, 1, 0) == 0;
    }
};

// The session manager's "die" at the end of a logout reaches the program
// as a Quit event, which closes the windows. The session ends: the way out
// hears it, and the close of each window goes there. Once the program is
// leaving, its windows are gone and the way out goes on by itself: closing
// them again would only handle window events on the way.
class LogoutFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || !g_manager.load())
            return false;
        WayOut* out = WayOut::Instance();
        out->NoteLogout();
        return out->IsLeaving();
    }
};

// Called from the application's constructor, before Qt joins the session
// manager.
void InstallFilters()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    app->installEventFilter(new StaleWakeupFilter(app));
    app->installEventFilter(new LogoutFilter(app));
}

} // namespace

void DesktopSession::Prepare()
{
    QGuiApplication::setFallbackSessionManagementEnabled(false);
    IceSetIOErrorHandler(OnManagerGone);
    IceAddConnectionWatch(WatchConnection, nullptr);
    qAddPreRoutine(InstallFilters);
    // The way out's waits do not turn the event loop: they answer the
    // manager and look for the display's loss themselves.
    WayOut::Desktop desktop;
    desktop.managerSocket = [] { return g_managerSocket.load(); };
    desktop.serveManager = ServeManager;
    desktop.displayBroken = DisplayBroken;
    WayOut::SetDesktop(std::move(desktop));
}
