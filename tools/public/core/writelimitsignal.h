#pragma once

// A file-size limit (ulimit -f, RLIMIT_FSIZE) ends a process by SIGXFSZ
// inside the write() that crosses it: silently, with its exit status only,
// and with the temporary file of a replacement left beside its target.
// With the signal ignored that write fails instead (EFBIG), as on a full
// disk, and every writer handles it as such: the temporary goes, the target
// stays whole, and the failure is told. The programs that write libraries
// call Ignore() before anything else.
class WriteLimitSignal {
public:
    static void Ignore();
};
