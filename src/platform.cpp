// Linux/POSIX services: input polling, clock, sleep and file status.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

void platformUnbufferStdio() {
    setvbuf(stdin, nullptr, _IONBF, 0);
    setvbuf(stdout, nullptr, _IONBF, 0);
}

long platformBytesWaiting() {
    struct stat st;
    if (fstat(0, &st) != 0) return -1;   // no standard input at all: nothing will ever come
    if (S_ISREG(st.st_mode)) {
        // A script redirected from a file: what is left after the read offset.
        off_t here = lseek(0, 0, SEEK_CUR);
        if (here < 0) return 0;
        return st.st_size > here ? long(st.st_size - here) : -1;
    }
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    if (p.revents & POLLNVAL) return -1;
    int n = 0;
    if (ioctl(0, FIONREAD, &n) == 0) {
        if (n > 0) return n;
        // Readable or hung up with no byte waiting: the writer has gone (or ^D on a terminal).
        return (p.revents & (POLLIN | POLLHUP)) ? -1 : 0;
    }
    // A device that cannot count its bytes (/dev/null): let a read decide.
    return (p.revents & (POLLIN | POLLHUP)) ? 1 : 0;
}

long platformReadInput(char *buf, long max) {
    for (;;) {
        ssize_t r = read(0, buf, size_t(max));
        if (r >= 0) return long(r);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
    }
}

double platformClock() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void platformSleepMs(int ms) {
#ifdef YORL_FUZZ
    // A fuzz input is already all waiting on the pipe: a pause only slows the run.
    (void)ms;
    return;
#endif
    struct timespec ts = {ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int platformFileExists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? 1 : 0;
}

int platformIsRegularFile(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}
