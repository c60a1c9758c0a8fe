#pragma once

// Two signals end a process from inside a write() that cannot go on:
// silently, with its exit status only, and with whatever the process owes
// (the engine's messages, a temporary file beside its target) left as it
// was.
// - SIGXFSZ, at a file-size limit (ulimit -f, RLIMIT_FSIZE). Ignored, the
//   write fails instead (EFBIG), as on a full disk, and every writer handles
//   it as such: the temporary goes, the target stays whole, and the failure
//   is told.
// - SIGPIPE, in a write to a pipe nobody reads any more: a standard error
//   whose terminal closed or whose log reader ended. Ignored, the write fails
//   (EPIPE) and the program goes on, its way out included.
// Every program calls Ignore() on main's first line. A program started
// through QProcess gets SIGPIPE back at its default, so it ignores it
// itself.
class WriteLimitSignal {
public:
    static void Ignore();
};
