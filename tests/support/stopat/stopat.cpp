// Preloaded into a program under test (LD_PRELOAD) to stop it at a chosen
// moment of a file replacement: the first call of link() or rename() (named
// by QUILLON_STOP_AT_CALL; linkat() and renameat() count as these) whose new
// name contains QUILLON_STOP_AT_NAME stops the process (SIGSTOP) before the
// call is made; with QUILLON_STOP_AT_PROGRAM set, only in a program whose
// name contains it (a child the program starts, which inherits the module).
// The test then finds it stopped and kills it there, or lets it go on.

#include <dlfcn.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool g_stopped = false;

void MaybeStop(const char* call, const char* newName)
{
    const char* wantedCall = std::getenv("QUILLON_STOP_AT_CALL");
    const char* wantedName = std::getenv("QUILLON_STOP_AT_NAME");
    if (g_stopped || !wantedCall || !wantedName || !newName || std::strcmp(wantedCall, call) != 0
        || !std::strstr(newName, wantedName))
        return;
    const char* wantedProgram = std::getenv("QUILLON_STOP_AT_PROGRAM");
    if (wantedProgram && !std::strstr(program_invocation_short_name, wantedProgram))
        return;
    g_stopped = true;
    ::raise(SIGSTOP);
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
