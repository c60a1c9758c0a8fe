#pragma once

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
class LibraryTurn {
public:
    // Takes the next turn, behind every one not given back yet.
    LibraryTurn();
    // Gives the turn back, unless that was done.
    ~LibraryTurn();
    LibraryTurn(const LibraryTurn&) = delete;
    LibraryTurn& operator=(const LibraryTurn&) = delete;

    // Every turn taken before this one has been given back.
    bool Come() const;
    void GiveBack();

private:
    quint64 m_ticket = 0;
};
