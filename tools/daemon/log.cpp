/*
 * Holds one process-wide logger state that the setters change and log_log reads. An entry that
 * passes the level filter is stamped with the local time and written to standard error unless
 * quiet, then written again, with the date, to the set stream. The lock callback, when set,
 * brackets the time read and both writes; the setters take no lock.
 */
#include "log.h"

#include <cstdarg>
#include <ctime>

namespace {

struct LogState {
    void* udata = nullptr;
    log_LockFn lock = nullptr;
    FILE* fp = nullptr;
    int level = 0;
    bool quiet = false;
};

LogState g_log;

const char* const kLevelNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};

// A level outside the table is a caller error, but it must not make the
// logger read past its names.
const char* LevelName(int level)
{
    const int count = static_cast<int>(sizeof(kLevelNames) / sizeof(kLevelNames[0]));
    // Level 3 gives "WARN"; -1 or 6 gives "?".
    return (level >= 0 && level < count) ? kLevelNames[level] : "?";
}

void WriteEntry(FILE* out, const char* timeFormat, const tm& now, int level, const char* file,
                int line, const char* fmt, va_list args)
{
    char stamp[32];
    // strftime returns 0 when the stamp does not fit in 32 bytes, so the terminator then lands at
    // index 0 and the stamp is empty rather than unterminated.
    stamp[strftime(stamp, sizeof(stamp), timeFormat, &now)] = '\0';
    fprintf(out, "%s %-5s %s:%d: ", stamp, LevelName(level), file ? file : "", line);
    vfprintf(out, fmt, args);
    fprintf(out, "\n");
    fflush(out);
}

void Lock(int acquire)
{
    if (g_log.lock)
        g_log.lock(g_log.udata, acquire);
}

} // namespace

void log_set_udata(void* udata) { g_log.udata = udata; }
void log_set_lock(log_LockFn fn) { g_log.lock = fn; }
void log_set_fp(FILE* fp) { g_log.fp = fp; }
void log_set_level(int level) { g_log.level = level; }
void log_set_quiet(int enable) { g_log.quiet = enable != 0; }

void log_log(int level, const char* file, int line, const char* fmt, ...)
{
    if (level < g_log.level)
        return;
    Lock(1);

    const time_t t = time(nullptr);
    tm now{};
    localtime_r(&t, &now);

    if (!g_log.quiet) {
        // Each stream gets its own va_list, because one consumed by vfprintf cannot be read a
        // second time.
        va_list args;
        va_start(args, fmt);
        WriteEntry(stderr, "%H:%M:%S", now, level, file, line, fmt, args);
        va_end(args);
    }
    if (g_log.fp) {
        va_list args;
        va_start(args, fmt);
        WriteEntry(g_log.fp, "%Y-%m-%d %H:%M:%S", now, level, file, line, fmt, args);
        va_end(args);
    }

    Lock(0);
}
