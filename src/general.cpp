// The log writer, the clock and the file test.
#include "general.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform.h"

const char *version = "10.0044";
char logfile[512];
FILE *flog;
int CPU;
int omt;
int cpuBitCount;

void logger(const char *format, ...) {
    if (!flog) return;
    char buf[8192];
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    if (n >= 0 && size_t(n) < sizeof buf) {
        fputs(buf, flog);
    } else if (n >= 0) {
        // Too long for the buffer (a whole long input line): let stdio write it in pieces.
        vfprintf(flog, format, again);
    }
    va_end(again);
    va_end(ap);
    fflush(flog);
}

double seconds(int flag) {
    double t = platformClock();
    return flag ? std::trunc(t) : t;
}

int file_exists(const char *path) { return platformFileExists(path); }

int bitCountInstructionUsable() {
    const char *want = getenv("YORL_CPU");
    if (want && !strcmp(want, "plain")) return 0;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") ? 1 : 0;
#else
    return 0;
#endif
}
