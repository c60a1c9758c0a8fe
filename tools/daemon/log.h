#pragma once

#include <cstdio>

// A small levelled logger: one line per entry on standard error and,
// optionally, a second copy in an open stream. Serialising concurrent
// callers is the job of the lock callback. (The level names stay clear of
// <syslog.h>, which defines LOG_INFO and friends as macros.)
enum { LOG_LEVEL_TRACE, LOG_LEVEL_DEBUG, LOG_LEVEL_INFO, LOG_LEVEL_WARN, LOG_LEVEL_ERROR, LOG_LEVEL_FATAL };

using log_LockFn = void (*)(void* udata, int lock);

void log_set_udata(void* udata);
void log_set_lock(log_LockFn fn);
void log_set_fp(FILE* fp);
void log_set_level(int level);
void log_set_quiet(int enable);

void log_log(int level, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

#define log_trace(...) log_log(LOG_LEVEL_TRACE, __FILE__, __LINE__, __VA_ARGS__)
#define log_debug(...) log_log(LOG_LEVEL_DEBUG, __FILE__, __LINE__, __VA_ARGS__)
#define log_info(...) log_log(LOG_LEVEL_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define log_warn(...) log_log(LOG_LEVEL_WARN, __FILE__, __LINE__, __VA_ARGS__)
#define log_error(...) log_log(LOG_LEVEL_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define log_fatal(...) log_log(LOG_LEVEL_FATAL, __FILE__, __LINE__, __VA_ARGS__)
