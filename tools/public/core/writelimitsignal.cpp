/*
 * Installs SIG_IGN with an empty mask for SIGXFSZ and SIGPIPE, keeping no earlier handler.
 */
#include "writelimitsignal.h"

#include <csignal>
#include <initializer_list>

void WriteLimitSignal::Ignore()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signalNumber : {SIGXFSZ, SIGPIPE})
        ::sigaction(signalNumber, &ignore, nullptr);
}
