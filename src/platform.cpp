// Linux/POSIX services: input polling, clock, sleep, file status and the table's memory.
#include "platform.h"

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/mman.h>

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

void *platformTableAlloc(size_t bytes, size_t align) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (align < page) align = page;
    const size_t span = bytes + align;
    if (span < bytes) return nullptr;
    // An anonymous mapping is zero and takes memory only where it is touched.
    void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    // Trim the ends so that the part kept starts on an alignment boundary.
    uintptr_t start = uintptr_t(m), first = (start + align - 1) & ~uintptr_t(align - 1);
    if (first > start) munmap(m, first - start);
    uintptr_t end = first + bytes, mapEnd = start + span;
    if (mapEnd > end) munmap(reinterpret_cast<void *>(end), mapEnd - end);
    void *mem = reinterpret_cast<void *>(first);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A table on huge-page boundaries may be backed by huge pages.
    if (align >= (size_t(2) << 20)) madvise(mem, bytes, MADV_HUGEPAGE);
#endif
    return mem;
}

void platformTableFree(void *mem, size_t bytes) {
    if (mem) munmap(mem, bytes);
}

int platformCommitFile(FILE *f) { return fflush(f) == 0 && fsync(fileno(f)) == 0; }

int platformReplaceFile(const char *from, const char *to) { return rename(from, to) == 0; }

static int keptOutput = -1;

int platformMuteSearchIo() {
    fflush(stdout);
    int keep = dup(1), quiet = open("/dev/null", O_WRONLY), fds[2];
    if (keep < 0 || quiet < 0 || pipe(fds) != 0) {
        if (keep >= 0) close(keep);
        if (quiet >= 0) close(quiet);
        return 0;
    }
    // The write end stays open, so the input never reaches its end either.
    dup2(fds[0], 0);
    dup2(quiet, 1);
    close(quiet);
    keptOutput = keep;
    return 1;
}

void platformUnmuteOutput() {
    if (keptOutput < 0) return;
    fflush(stdout);
    dup2(keptOutput, 1);
    close(keptOutput);
    keptOutput = -1;
}

int platformProgramFolder(char *out, size_t size) {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    char *slash = strrchr(path, '/');
    if (!slash) return 0;
    *slash = 0;
    if (strlen(path) + 1 > size) return 0;
    strcpy(out, path);
    return 1;
}

int platformListFolder(const char *folder, char *names, size_t slot, int max) {
    DIR *d = opendir(folder);
    if (!d) return -1;
    int n = 0;
    while (dirent *e = readdir(d)) {
        if (n >= max) break;
        if (strlen(e->d_name) + 1 > slot) continue;
        strcpy(names + size_t(n++) * slot, e->d_name);
    }
    closedir(d);
    return n;
}
