// Shared by the fuzz targets: the engine ends the process on some inputs (a
// malformed "position", "quit", end of input), which for a fuzz run is a normal
// end of one input. The targets link with the process exits wrapped, and a
// wrapped exit inside the engine jumps back to the target.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "testutil.h"

extern "C" {
void __real_exit(int status) __attribute__((noreturn));
void __real__exit(int status) __attribute__((noreturn));
void __real__Exit(int status) __attribute__((noreturn));
void __wrap_exit(int status);
void __wrap__exit(int status);
void __wrap__Exit(int status);
}

static jmp_buf fuzzEscape;
static volatile bool fuzzInside = false;
static volatile int fuzzExitStatus = -999;

static void fuzzLeave(int status) {
    if (!fuzzInside) return;
    fuzzInside = false;
    fuzzExitStatus = status;
    longjmp(fuzzEscape, 1);
}

extern "C" void __wrap_exit(int status) {
    fuzzLeave(status);
    __real_exit(status);
}
extern "C" void __wrap__exit(int status) {
    fuzzLeave(status);
    __real__exit(status);
}
extern "C" void __wrap__Exit(int status) {
    fuzzLeave(status);
    __real__Exit(status);
}

// Runs body; returns 1 when it returned, 0 when the engine ended the process in it.
#define FUZZ_GUARDED(body)                   \
    ([&]() -> int {                          \
        fuzzExitStatus = -999;               \
        if (setjmp(fuzzEscape)) return 0;    \
        fuzzInside = true;                   \
        body;                                \
        fuzzInside = false;                  \
        return 1;                            \
    }())

// Stops the run with a message when an invariant fails.
#define FUZZ_CHECK(cond, ...)                                    \
    do {                                                         \
        if (!(cond)) {                                           \
            fprintf(stderr, "fuzz check failed: %s: ", #cond);   \
            fprintf(stderr, __VA_ARGS__);                        \
            fprintf(stderr, "\n");                               \
            abort();                                             \
        }                                                        \
    } while (0)

// Writes the input to a file of this process and returns its name.
[[maybe_unused]] static std::string fuzzWriteFile(const char *tag, const uint8_t *data, size_t size) {
    static std::string path;
    if (path.empty()) {
        const char *dir = getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/yorl-fuzz-" + tag + "-" + std::to_string(getpid());
    }
    static bool cleanup = (atexit([] { unlink(path.c_str()); }), true);
    (void)cleanup;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    return path;
}
