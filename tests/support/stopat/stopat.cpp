// Preloaded into a program under test (LD_PRELOAD) to stop it at a chosen
// moment: the first call whose kind is named by QUILLON_STOP_AT_CALL and
// whose name contains QUILLON_STOP_AT_NAME stops the process (SIGSTOP)
// before the call is made. The kinds: "rename" and "link" (renameat() and
// linkat() count as these; the name is the new name), and "bus-call" (a
// method call on a D-Bus connection being made; the name is
// "interface.member"). With QUILLON_STOP_AT_PROGRAM set, only in a program
// whose name contains it (a child the program starts, which inherits the
// module). The test then finds it stopped and kills it there, or lets it go
// on.
//
// With QUILLON_STOP_AT_HOLD naming a file the test made, the caller is held
// there instead, running: it writes "held" into the file and waits as long
// as the file exists. Signals sent meanwhile are taken as they come, one
// after the other (a stopped process takes those that wait in the order of
// their numbers), and the test lets the caller go on by removing the file.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> g_stopped{false};

// Writes "held" into the hold file, then waits until it is gone.
void Hold(const char* holdFile)
{
    const int fd = ::open(holdFile, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "held", 4);
        ::close(fd);
    }
    const timespec nap = {0, 5 * 1000 * 1000};
    while (::access(holdFile, F_OK) == 0)
        ::nanosleep(&nap, nullptr);
}

void MaybeStop(const char* call, const char* name)
{
    const char* wantedCall = std::getenv("QUILLON_STOP_AT_CALL");
    const char* wantedName = std::getenv("QUILLON_STOP_AT_NAME");
    if (!wantedCall || !wantedName || !name || std::strcmp(wantedCall, call) != 0 || !std::strstr(name, wantedName))
        return;
    const char* wantedProgram = std::getenv("QUILLON_STOP_AT_PROGRAM");
    if (wantedProgram && !std::strstr(program_invocation_short_name, wantedProgram))
        return;
    if (g_stopped.exchange(true))
        return;
    const int saved = errno;
    if (const char* holdFile = std::getenv("QUILLON_STOP_AT_HOLD"))
        Hold(holdFile);
    else
        ::raise(SIGSTOP);
    errno = saved;
}

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    MaybeStop("rename", to);
    return real(from, to);
}

extern "C" int link(const char* from, const char* to)
{
    static const auto real = Next<int (*)(const char*, const char*)>("link");
    MaybeStop("link", to);
    return real(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    MaybeStop("rename", to);
    return real(fromDir, from, toDir, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    MaybeStop("link", to);
    return real(fromDir, from, toDir, to, flags);
}

// Qt's D-Bus module makes every method call it sends through the bus
// library's own constructor, on the thread that makes the call.
extern "C" void* dbus_message_new_method_call(const char* destination, const char* path, const char* interface,
                                              const char* member)
{
    static const auto real =
        Next<void* (*)(const char*, const char*, const char*, const char*)>("dbus_message_new_method_call");
    const char* wantedCall = std::getenv("QUILLON_STOP_AT_CALL");
    if (member && wantedCall && std::strcmp(wantedCall, "bus-call") == 0) {
        char name[512];
        std::snprintf(name, sizeof name, "%s.%s", interface ? interface : "", member);
        MaybeStop("bus-call", name);
    }
    return real(destination, path, interface, member);
}
