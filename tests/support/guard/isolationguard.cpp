// Compiled into every test executable: refuses to start a test outside
// tests/run-isolated, before any test code can touch the real user's files,
// and keeps dialogs the same on every machine.
#include "testenv.h"

#include <QCoreApplication>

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
        // Qt's own file and colour dialogs, which the tests can answer,
        // whatever platform theme or portal the machine offers.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
};

const IsolationGuard guard;

} // namespace
