// Compiled into every test executable: refuses to start a test outside
// tests/run-isolated, before any test code can touch the real user's files.
#include "testenv.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct IsolationGuard {
    IsolationGuard()
    {
        QString reason;
        if (!TestEnv::isIsolated(&reason)) {
            std::fprintf(stderr, "refusing to run outside tests/run-isolated: %s\n", qPrintable(reason));
            std::_Exit(2);
        }
    }
};

const IsolationGuard guard;

} // namespace
