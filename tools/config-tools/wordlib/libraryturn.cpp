#include "libraryturn.h"

#include <mutex>
#include <set>

namespace {

struct Turns {
    std::mutex mutex;
    // The turns taken and not given back, oldest first.
    std::set<quint64> taken;
    quint64 next = 1;
};

Turns& AllTurns()
{
    static Turns turns;
    return turns;
}

} // namespace

LibraryTurn::LibraryTurn()
{
    Turns& turns = AllTurns();
    std::lock_guard<std::mutex> guard(turns.mutex);
    m_ticket = turns.next++;
    turns.taken.insert(m_ticket);
}

LibraryTurn::~LibraryTurn()
{
    GiveBack();
}

bool LibraryTurn::Come() const
{
    Turns& turns = AllTurns();
    std::lock_guard<std::mutex> guard(turns.mutex);
    // A later turn may be given back first (a run given up while it waited).
    return turns.taken.empty() || *turns.taken.begin() >= m_ticket;
}

void LibraryTurn::GiveBack()
{
    Turns& turns = AllTurns();
    std::lock_guard<std::mutex> guard(turns.mutex);
    turns.taken.erase(m_ticket);
}
