#pragma once

#include <QRecursiveMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <list>

class QSocketNotifier;

// The one way out of a program.
//
// Every ending goes through Leave(): the settings tool's 确定, 取消 and
// close, the daemon's end, and SIGTERM, SIGINT and SIGHUP, which
// CatchEndSignals() hands to the event loop (endRequested()); the handler
// itself only writes the signal's number into a pipe.
//
// A piece of work that leaves a peer waiting for something (the engine for
// "loadWordlib" or "userWordlibCanSave" 1) says so while it runs (Debt):
// neither std::exit nor a signal's default action runs a destructor, so
// what is owed must be known here, not only to the work's own objects.
// Leave() first lets the program end or abandon the steps under way
// (SetStepsEnding), then pays every debt still open, oldest first, waits
// until the messages have left on the session bus, and ends the process.
class WayOut : public QObject {
    Q_OBJECT
public:
    // Made on first use, on the thread that first asks, which must run an
    // event loop (the GUI thread); never destroyed.
    static WayOut* Instance();

    // SIGTERM, SIGINT and SIGHUP end the program through Leave(), as the
    // program decides on endRequested(). False when they could not be caught
    // (the default action then stays).
    bool CatchEndSignals();
    // The same for a program that has nothing of its own to do first: each
    // of them leaves with 128 + the signal's number, the status a shell
    // reports for the signal.
    bool LeaveOnEndSignals();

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

    // Runs `step` under the lock the debts are paid under, unless the debts
    // were paid already (the program is leaving); false when it did not
    // run. For a short step that changes what is owed, such as a library
    // replaced and the engine told to reload it: the way out pays either
    // before the step, which then never runs, or after it, with the step
    // whole behind it, never in its middle. The way out waits for a step
    // under way, so a step does local work only, nothing that waits on
    // another program or the network. Safe from any thread.
    bool RunStep(const std::function<void()>& step);

    // Ends the process with `status` once the steps ended, every debt was
    // paid and its messages left on the bus. Called again while it runs
    // (a signal during the steps' end), it returns at once: the first call
    // ends the process.
    void Leave(int status);

    // The debts not yet paid, oldest first: for the log and the tests.
    QStringList OpenDebts() const;

    // How long Leave() waits for the bus to take the messages.
    static constexpr int kBusFlushMs = 5000;

signals:
    // A caught signal arrived; `signalNumber` is SIGTERM, SIGINT or SIGHUP.
    void endRequested(int signalNumber);

private:
    struct Entry {
        quint64 id;
        QString what;
        std::function<void()> pay;
    };

    WayOut() = default;
    void OnSignalPipe();
    quint64 Owe(const QString& what, std::function<void()> pay, const std::function<void()>& begin);
    void Pay(quint64 id);
    void PayAll();
    static void FlushBus();

    // Recursive: a payment may itself send through code that asks IsLeaving().
    mutable QRecursiveMutex m_mutex;
    std::list<Entry> m_debts;
    quint64 m_nextId = 1;
    bool m_leaving = false;
    bool m_leaveRunning = false;
    std::function<void()> m_endSteps;
    QSocketNotifier* m_notifier = nullptr;
};
