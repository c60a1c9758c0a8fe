#pragma once

#include "atomicfile.h"

#include <QString>

namespace wl {

// Why the run's last write of a file of its own (a library, an export) was
// not made, for the report of the failure: the error file, which the
// settings tool shows, and standard error. A write deep inside a command
// knows why it failed (the file-size limit, a full disk); the command that
// reports the failure only knows that it did.
class WriteFailure {
public:
    // What the replacement `out` came to once it was committed (or could
    // not be opened): its reason is kept when it was not `written`, and
    // forgotten when it was (a later try that worked).
    static void Note(const AtomicFile& out, bool written);
    // The reason in the user's words, or empty when the last write was made.
    static QString Text();
};

}  // namespace wl
