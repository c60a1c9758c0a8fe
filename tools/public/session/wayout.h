#pragma once

#include <QRecursiveMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <list>

class QSocketNotifier;
class QThread;

// The one way out of a program.
//
// Every ending goes through Leave(): the settings tool's 确定, 取消 and
// close, the daemon's end, a start that hands its message over, and
// SIGTERM, SIGINT and SIGHUP. These are caught from main's first line on
// (CatchEndSignals()); the handler itself only writes the signal's number
// into a pipe, which the event loop reads once there is one, and the way
// out itself whenever it waits. A program that listens to endRequested()
// decides what a signal does (the settings tool goes the way of its close
// button); any other leaves with 128 + the signal's number.
//
// A piece of work that leaves a peer waiting for something (the engine for
// "loadWordlib" or "userWordlibCanSave" 1) says so while it runs (Debt):
// neither std::exit nor a signal's default action runs a destructor, so
// what is owed must be known here, not only to the work's own objects.
// Leave() first lets the program end or abandon the steps under way
// (SetStepsEnding), then pays every debt still open, oldest first, waits
// until the messages have left on the session bus, lets the steps that no
// peer waits on end (SetFinalSteps), and ends the process.
//
// The way out stays open to its last instant: a signal that comes while it
// waits for a step (AwaitStep) is acted on as at any other time, and once
// an end signal has been heard the process ends with 128 + the number of
// the first one.
//
// The desktop ends a program in other ways too, and each goes this way out:
// the loss of the X display (CatchDisplayLoss()) leaves as an end signal
// does, with kDisplayLostStatus; a logout through the session manager
// closes the windows (NoteLogout()), and each program's close goes here; a
// standard error that nobody reads any more only makes writes fail
// (SIGPIPE is ignored from main's first line, see WriteLimitSignal). A
// checkpoint of the session and the loss of the session manager end
// nothing (DesktopSession). The way out's own waits hear all of it as the
// event loop does (SetDesktop()): the session manager is answered there,
// and the display's loss seen, without a single X event handled.
//
// Exit statuses: the program's own (a logout's close: 0); 128 + the first
// end signal heard; kDisplayLostStatus when the X display went.
class WayOut : public QObject {
    Q_OBJECT
public:
    // Made on first use, on any thread; it lives on the application's
    // thread, which must run an event loop (the GUI thread). Never
    // destroyed.
    static WayOut* Instance();

    // Catches SIGTERM, SIGINT and SIGHUP from now on. Called on main's
    // first line, before there is an application: a signal that comes
    // before anything reads the pipe waits there, and is heard at the
    // latest when the program leaves. A signal that was ignored when the
    // program started (nohup) stays ignored. False when they could not be
    // caught (the default action then stays).
    static bool CatchEndSignals();

    // The X display went away (its server ended or crashed, as at the end of
    // a session without a session manager). Qt's X connection says so in a
    // warning ("The X11 connection broke") and then ends the process with
    // exit(1) from inside its event handling, where no step would end and
    // no debt be paid. From now on that warning, once the program's own
    // message handler has had it, makes the program leave instead: the
    // steps end as for an end signal (SessionEnds()), the debts are paid,
    // and the process ends with kDisplayLostStatus. Nothing on the way out
    // handles X events: on a broken connection Qt would end the process
    // again. Called after the program installed its own message handler.
    static void CatchDisplayLoss();
    // The status of a program that left because its display went:
    // sysexits' EX_UNAVAILABLE, a service the program stood on is gone.
    static constexpr int kDisplayLostStatus = 69;

    // What the way out's own waits (AwaitStep) serve for the desktop, which
    // the event loop serves at other times; given by DesktopSession, each
    // asked on the instance's thread only. Without them (no desktop) the
    // waits hear the end signals alone.
    struct Desktop {
        // The session manager's connection, -1 while there is none.
        std::function<int()> managerSocket;
        // Reads and answers what the manager sent on it: a save is
        // answered at once, a logout's "die" comes to NoteLogout().
        std::function<void()> serveManager;
        // The connection to the X display broke; looked at without reading
        // from it or handling any of its events.
        std::function<bool()> displayBroken;
    };
    static void SetDesktop(Desktop desktop);

    // How the session around the program ended, first of all; None while
    // it goes on.
    enum class SessionEnd { None, Signal, Logout, DisplayLost };

    // What a piece of work owes a peer until it pays it itself. Safe from any
    // thread. Each debt is paid once: by pay(), by the destructor, or by the
    // way out, whichever comes first.
    class Debt {
    public:
        Debt() = default;
        // Owes `pay` from now on; `begin` (what puts the peer in waiting: the
        // engine told to hold its library) runs first, under the same lock as
        // the way out's payment, so no debt is begun after the way out paid.
        // When the program is already leaving, neither runs and owed() is
        // false: the work must not start.
        Debt(const QString& what, std::function<void()> pay, const std::function<void()>& begin = {});
        ~Debt();
        Debt(Debt&& other) noexcept;
        Debt& operator=(Debt&& other) noexcept;
        Debt(const Debt&) = delete;
        Debt& operator=(const Debt&) = delete;

        bool owed() const { return m_id != 0; }
        // Pays now, unless the way out already did. The payment runs under
        // the way out's lock, so the way out never ends the process between
        // a debt leaving the list and its messages being sent.
        void pay();

    private:
        quint64 m_id = 0;
    };

    // What the program does first on its way out: end the steps under way
    // within their own bounds, or abandon them at a safe point. Runs on the
    // thread of the instance. Set once, at start-up.
    void SetStepsEnding(std::function<void()> endSteps);
    // What the program lets end last, once every debt was paid and its
    // messages are on the bus: a step that another program completes for
    // us and that no peer waits on (a package installation under sudo,
    // which must never be cut off). Set once, at start-up.
    void SetFinalSteps(std::function<void()> finalSteps);

    // For the steps' own waits on the way out: returns once `ended()` is
    // true. It is asked again every few milliseconds and may itself wait
    // that long (a slice of a process's end); in between, the session's end
    // is heard as at any other time, so a signal, a logout or the display's
    // loss abandons what it abandons (sessionEnding()): the end signals are
    // acted on, the session manager is answered at once (SetDesktop), and
    // the display's loss is seen. Elsewhere than on the instance's thread
    // it only waits.
    void AwaitStep(const std::function<bool()>& ended);

    // Runs `step` under the lock the debts are paid under, unless the debts
    // were paid already (the program is leaving); false when it did not
    // run. For a short step that changes what is owed, such as a library
    // replaced and the engine told to reload it: the way out pays either
    // before the step, which then never runs, or after it, with the step
    // whole behind it, never in its middle. The way out waits for a step
    // under way, so a step does local work only, nothing that waits on
    // another program or the network. Safe from any thread.
    bool RunStep(const std::function<void()>& step);

    // Ends the process once the steps ended, every debt was paid and its
    // messages left on the bus: with `status`, or with 128 + the first end
    // signal heard. Called again while it runs (a signal during the steps'
    // end), it returns at once: the first call ends the process.
    void Leave(int status);
    // Leave() has begun.
    bool IsLeaving() const;
    // The session around the program ends: an end signal was heard, the
    // desktop logged out, or the display is gone. A step the user asked
    // for that has not begun is then given up rather than waited for.
    bool SessionEnds() const;
    // The first of those ends heard, and the same in the log's words (e.g.
    // "SIGTERM came", "the desktop logged out", "the display went away";
    // empty while the session goes on): why a step was given up.
    SessionEnd FirstSessionEnd() const;
    QString SessionEndReason() const;

    // The desktop's session manager told the program to end (its "die" at
    // the end of a logout, which closes the windows): the session ends.
    // Noted only; the close the windows get goes the way out, with the
    // program's own status. On the instance's thread.
    void NoteLogout();

    // The debts not yet paid, oldest first: for the log and the tests.
    QStringList OpenDebts() const;

    // How long Leave() waits for the bus to take the messages.
    static constexpr int kBusFlushMs = 5000;

signals:
    // A caught signal arrived; `signalNumber` is SIGTERM, SIGINT or SIGHUP.
    void endRequested(int signalNumber);
    // The session's end was heard (FirstSessionEnd()), before whatever it
    // leads to: at its first end, and at each end signal. Also while the
    // way out waits for a step, which a program that listens gives up.
    void sessionEnding();

private:
    struct Entry {
        quint64 id;
        QString what;
        std::function<void()> pay;
    };

    WayOut();
    // Starts reading the signal pipe on the event loop, once there is one.
    void HearEndSignals();
    // Reads the signal pipe; the first signal in it is acted on.
    void OnSignalPipe();
    void OnEndSignal(int signalNumber);
    // Keeps the first end signal heard: it decides the status.
    void NoteSignal(int signalNumber);
    quint64 Owe(const QString& what, std::function<void()> pay, const std::function<void()>& begin);
    void Pay(quint64 id);
    void PayAll();
    static void FlushBus();
    // The first of the signals waiting in the pipe (it decides the status;
    // the others ask for the same end), 0 when none is.
    static int TakeSignals();
    // Hands every message to the program's own handler, and leaves on Qt's
    // warning that the display is gone (OnDisplayLost).
    static void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // Leaves, never returning to the exit(1) that follows the warning.
    void OnDisplayLost();
    // Keeps the first way the session ended: it names the reason.
    void NoteSessionEnd(SessionEnd end);
    // Notes the display's loss, once.
    void NoteDisplayLost();
    // One turn of a wait of the way out: the end signals and the session
    // manager heard, the display's loss seen, for a few milliseconds.
    void ServeWhileWaiting();
    // The status the process ends with when it was asked to end with
    // `status`: an end signal's, or the display's loss's, decides.
    int EndStatus(int status) const;

    // Recursive: a payment may itself send through code that asks IsLeaving().
    mutable QRecursiveMutex m_mutex;
    std::list<Entry> m_debts;
    quint64 m_nextId = 1;
    bool m_leaving = false;
    std::atomic<bool> m_leaveRunning{false};
    std::atomic<int> m_firstSignal{0};
    std::atomic<bool> m_displayLost{false};
    std::atomic<int> m_firstEnd{int(SessionEnd::None)};
    std::atomic<bool> m_loggedOut{false};
    // The display's loss was told (logged, sessionEnding) on this thread.
    std::atomic<bool> m_displayLossHeard{false};
    // Where and with what Leave() runs, for a display lost while it does.
    std::atomic<QThread*> m_leavingThread{nullptr};
    std::atomic<int> m_leaveStatus{0};
    std::function<void()> m_endSteps;
    std::function<void()> m_finalSteps;
    std::atomic<bool> m_hearing{false};
    QSocketNotifier* m_notifier = nullptr;
};
