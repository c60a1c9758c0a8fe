#include "writelimitsignal.h"

#include <csignal>

void WriteLimitSignal::Ignore()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}
