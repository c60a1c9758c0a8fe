#include "processtable.h"

#include "uniquefd.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// A command line longer than this is only searched in its first part; the
// kernel allows 2 MiB of arguments, a process list check has no need of them.
constexpr qsizetype kMaxCommandLine = 256 * 1024;

bool IsWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsPidName(const char* name)
{
    if (!*name)
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// The command line of one process with NULs turned into blanks; empty when
// it cannot be read (gone, not ours to read, a kernel thread).
QByteArray ReadCommandLine(int procFd, const char* pid)
{
    QByteArray path(pid);
    path += "/cmdline";
    UniqueFd fd(::openat(procFd, path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return {};
    QByteArray text;
    char buffer[4096];
    while (text.size() < kMaxCommandLine) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, int(n));
    }
    text.replace('\0', ' ');
    return text;
}

} // namespace

ProcessTable::ProcessTable(const QString& procRoot)
    : m_root(QFile::encodeName(procRoot))
{
}

bool ProcessTable::AnyCommandLineHasWord(const QString& word)
{
    const QByteArray needle = word.toUtf8();
    if (needle.isEmpty())
        return false;
    if (MatchStillRuns(needle)) {
        // What was read before may belong to other processes by the time
        // the list is walked again; read it all anew then.
        m_seen.clear();
        return true;
    }
    m_match.reset();
    // Taken before the listing: a process started while the list is read
    // moves it on, so the next check lists again.
    const QByteArray newest = NewestProcessId();
    if (!newest.isEmpty() && newest == m_quietSince && needle == m_quietWord)
        return false;
    m_quietSince.clear();
    bool allSettled = false;
    const bool found = ListAndMatch(needle, &allSettled);
    if (!found && allSettled) {
        m_quietSince = newest;
        m_quietWord = needle;
    }
    return found;
}

bool ProcessTable::ListAndMatch(const QByteArray& word, bool* allSettled)
{
    UniqueFd procFd(::open(m_root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!procFd.valid())
        return false;
    // fdopendir takes over its own duplicate, so both close cleanly.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(::dup(procFd.get())), &::closedir);
    if (!dir)
        return false;
    // Every listed process is visited, also after a match, so the table
    // forgets exactly the processes that are gone.
    QHash<QByteArray, Seen> next;
    next.reserve(m_seen.size());
    bool found = false;
    *allSettled = true;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsPidName(entry->d_name))
            continue;
        bool settled = false;
        const bool matches = HasWord(CommandLineOf(procFd.get(), entry->d_name, next, &settled), word);
        *allSettled = *allSettled && settled;
        if (matches && settled && !m_match.valid()) {
            m_match.reset(::openat(procFd.get(), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
            m_matchWord = word;
        }
        found = found || matches;
    }
    m_seen.swap(next);
    return found;
}

bool ProcessTable::MatchStillRuns(const QByteArray& word) const
{
    return m_match.valid() && m_matchWord == word && ::faccessat(m_match.get(), "cmdline", F_OK, 0) == 0;
}

QByteArray ProcessTable::NewestProcessId() const
{
    // The last field of "loadavg" is the number the kernel gave the newest
    // process; every fork moves it.
    UniqueFd fd(::openat(AT_FDCWD, (m_root + "/loadavg").constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return {};
    char buffer[128];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    const QByteArray text = QByteArray(buffer, int(n)).trimmed();
    return text.mid(text.lastIndexOf(' ') + 1);
}

QByteArray ProcessTable::CommandLineOf(int procFd, const char* pid, QHash<QByteArray, Seen>& next, bool* settled)
{
    const QByteArray key(pid);
    const auto known = m_seen.constFind(key);
    Seen seen;
    if (known != m_seen.constEnd() && known->settled) {
        seen = *known;
    } else {
        seen.commandLine = ReadCommandLine(procFd, pid);
        seen.settled = known != m_seen.constEnd();
    }
    *settled = seen.settled;
    next.insert(key, seen);
    return seen.commandLine;
}

bool ProcessTable::HasWord(const QByteArray& text, const QByteArray& word)
{
    if (word.isEmpty())
        return false;
    for (int at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const int end = at + word.size();
        const bool startsWord = at == 0 || !IsWordByte(text.at(at - 1));
        const bool endsWord = end == text.size() || !IsWordByte(text.at(end));
        if (startsWord && endsWord)
            return true;
    }
    return false;
}
