#pragma once

#include "utils.h"

#include <cstdint>
#include <string>

namespace merge {

// The merge tool's file helpers: those of the word-library engine, except
// for the save. The merge tool writes only where its caller named, so a
// save that cannot open its file tries once more and never makes a
// directory for it.
class Utils : public wl::Utils {
public:
    // Replaces the file at `path` with the `length` bytes of `data` as a
    // whole (a reader sees the old file or the new one, never a part); when
    // the first attempt fails, a second one. True only when all bytes were
    // written; no directory is created.
    // Before it writes, the save removes the temporaries that earlier runs
    // killed in their save of the same file left beside it.
    static bool SaveToFile(const std::string& path, const void* data, int64_t length);

private:
    // Only temporaries: the merge tool keeps no backup, and it does not hold
    // the library's lock that a sweep of staged backups needs.
    static void RemoveDeadTemporaries(const std::string& path);
};

}  // namespace merge
