#pragma once
// A desktop's session manager (XSMP, on libSM and libICE), as small as the
// tests need, for a program under test on an X display of the test's own
// (OwnXServer): the program joins it through SESSION_MANAGER as it would
// join the desktop's, and the test logs the desktop out.
//
//   TestSessionManager desktop;
//   QVERIFY(desktop.start());
//   program.start(path, args, desktop.environment(x.environment()));
//   QVERIFY(desktop.waitForClients(1, 60000));
//   desktop.logOut();
//   QCOMPARE(desktop.waitForLogout(60000), TestSessionManager::Logout::WentThrough);
//
// It takes every client of this user (host-based, without ICE
// authentication) on the abstract socket only (no TCP port, nothing in
// /tmp). A client that registers is asked to save its state at once, as
// the protocol has it. logOut() asks every client to save itself for a
// shutdown with interaction allowed; each request to interact is granted
// in turn; once every client is done, the shutdown goes on (each client is
// told to die) or, when one cancelled it or failed, is cancelled.
// checkpoint() saves the session while it goes on ("save session", an
// autosave), with or without interaction: every client is asked to save
// itself, not for a shutdown, and hears that the save is complete once all
// have answered. die() is the manager's crash or kill: every connection
// ends at once with nothing said, as the kernel ends those of a killed
// process; closeConnections() ends each client's connection the manager's
// own way, and the manager stays. All of it runs on a thread of its own,
// whatever the test's thread waits on.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class TestSessionManager {
public:
    enum class Logout {
        WentThrough,  // every client saved itself and none cancelled: each was told to die
        Cancelled,    // a client cancelled the shutdown or failed to save: it was cancelled
        NoAnswer,     // a client did not answer in time
    };
    enum class Checkpoint {
        Saved,     // every client saved itself
        Failed,    // a client said its save failed
        Left,      // a client went without its answer
        NoAnswer,  // a client did not answer in time
    };

    TestSessionManager();
    ~TestSessionManager();  // stops listening; clients still there see it go
    TestSessionManager(const TestSessionManager&) = delete;
    TestSessionManager& operator=(const TestSessionManager&) = delete;

    // Listens; false (with the reason logged) when it cannot.
    bool start();
    // The value of SESSION_MANAGER for a client.
    QString address() const;
    // `env` with SESSION_MANAGER.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const;

    // Waits until `count` clients have registered and saved their first
    // state; whether they did.
    bool waitForClients(int count, int timeoutMs);
    // The desktop logs out: a shutdown with interaction allowed.
    void logOut();
    // Waits until every client connected at logOut() has answered it.
    Logout waitForLogout(int timeoutMs);
    // The desktop saves the session while it goes on: each client saves
    // itself (its data and its state), not for a shutdown, with interaction
    // allowed or not.
    void checkpoint(bool interaction);
    // Waits until every client connected at checkpoint() has answered it
    // (or gone).
    Checkpoint waitForCheckpoint(int timeoutMs);
    // The manager crashes or is killed: every client's connection ends at
    // once, and no client can join any more.
    void die();
    // The manager closes every client's connection and goes on.
    void closeConnections();
    // Waits until no client is connected any more; whether none was.
    bool waitUntilNoClients(int timeoutMs);
    // What happened, one line an event, for a failure's message.
    QStringList record() const;

    // The thread's side (testsessionmanager.cpp).
    struct State;

private:
    std::unique_ptr<State> m_state;
};
