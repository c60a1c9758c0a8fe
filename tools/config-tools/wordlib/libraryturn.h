#pragma once

#include <QString>
#include <QtGlobal>

// The settings tool's runs on the user library (an import of the add-words
// page, the list page's clear) take the library's lock in the order the user
// asked for them. The lock alone does not order them: a waiter tries it
// again every few milliseconds, so two runs that wait for another program at
// once would race for it once it is let go, and a clear asked for before an
// import could come after it and remove the words just imported (or one
// asked for after it leave them). Each run takes its turn on the GUI thread
// when the user asks for it, tries the lock only once every turn taken
// before has been given back (WordlibTool::AwaitTurn), and gives its own
// back once it has let the library go. Safe from any thread.
//
// The order holds between processes too: a window the user closed goes on
// without it until its runs are done, and a new start of the tool is
// another process, whose clear must not come before the import the closed
// window still carries out. So a turn is also a lock on one byte of a turn
// file beside the library (".user.uwl.turn" for "user.uwl", found as the
// library's lock file is), the byte at the turn's number: a later turn
// takes a number above every one still held, and its turn has come once no
// byte below its own is locked. The locks are open-file-description locks,
// so each turn is its own holder within a process as well, and the kernel
// lets them go when their process dies: a holder killed never blocks a
// later run. Where no turn file can be used, turns order this process's
// runs only.
class LibraryTurn {
public:
    // Who holds a turn taken before this one.
    enum class Holder {
        None,           // nobody: the turn has come
        ThisProcess,    // a run of this window
        AnotherProcess, // a run of another settings window (one closed since, say)
    };

    // Takes the next turn at `library`, behind every one not given back yet.
    explicit LibraryTurn(const QString& library);
    // Gives the turn back, unless that was done.
    ~LibraryTurn();
    LibraryTurn(const LibraryTurn&) = delete;
    LibraryTurn& operator=(const LibraryTurn&) = delete;

    // Who holds a turn taken before this one; a run of this process first.
    Holder Ahead() const;
    // Every turn taken before this one has been given back.
    bool Come() const { return Ahead() == Holder::None; }
    void GiveBack();

    // The turn file of `library`.
    static QString TurnPath(const QString& library);

private:
    // Locks the next number of the turn file; false (errno says why) when
    // it cannot be used.
    bool TakeAcrossProcesses(const QString& library);

    quint64 m_ticket = 0;
    // The turn file, with this turn's byte locked; -1 without one.
    int m_fd = -1;
    qint64 m_number = 0;
};
