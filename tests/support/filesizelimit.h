#pragma once
// Makes writes beyond `bytes` fail with EFBIG for as long as it lives, like a
// full disk does (SIGXFSZ is ignored meanwhile, so the write only fails).
// Counted: each refused write is counted (refusals()). Once: only the first
// refused write fails, the limit is lifted with it, like a disk that got
// room again.

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    enum class Refusals { Ignored, Counted, Once };

    explicit FileSizeLimit(rlim_t bytes, Refusals refusals = Refusals::Ignored)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        s_lifted = m_saved;
        s_refusals = 0;
        s_once = refusals == Refusals::Once;
        struct sigaction action {};
        action.sa_handler = refusals == Refusals::Ignored ? SIG_IGN : &Refused;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGXFSZ, &action, &m_previous);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::sigaction(SIGXFSZ, &m_previous, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The writes refused so far (Counted, Once).
    static int refusals() { return s_refusals; }

private:
    static void Refused(int)
    {
        ++s_refusals;
        if (s_once)
            ::setrlimit(RLIMIT_FSIZE, &s_lifted);
    }

    rlimit m_saved{};
    struct sigaction m_previous {};
    static inline rlimit s_lifted{};
    static inline volatile sig_atomic_t s_refusals = 0;
    static inline volatile sig_atomic_t s_once = 0;
};
