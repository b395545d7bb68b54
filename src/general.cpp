// The log writer, the clock and the file test.
#include "general.h"

#include <cmath>
#include <cstdarg>

#include "platform.h"

const char *version = "10.0044";
char logfile[512];
FILE *flog;
int CPU;
int omt;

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
