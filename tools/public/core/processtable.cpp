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
    bool found = false;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsPidName(entry->d_name) && HasWord(CommandLineOf(procFd.get(), entry->d_name, next), needle))
            found = true;
    }
    m_seen.swap(next);
    return found;
}

QByteArray ProcessTable::CommandLineOf(int procFd, const char* pid, QHash<QByteArray, Seen>& next)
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
