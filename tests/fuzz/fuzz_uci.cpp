// Fuzzes the UCI handler with arbitrary input lines. The input becomes the
// engine's standard input through a pipe that ends after the last byte, so the
// handler reads it exactly as it would read a controller, end of input included.
// The fuzz build caps every search at a tiny depth and time.
#include <fcntl.h>
#include <cstring>
#include <sys/ioctl.h>

#include "fuzz_common.h"
#include "transposition.h"

// Caps the number after "value" at two digits, so that a "Hash" option
// cannot ask for gigabytes on every input.
static std::string tameValues(const std::string &in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        size_t v = in.find("value", i);
        if (v == std::string::npos) {
            out.append(in, i, std::string::npos);
            break;
        }
        v += 5;
        out.append(in, i, v - i);
        while (v < in.size() && (in[v] == ' ' || in[v] == '\t')) out += in[v++];
        int digits = 0;
        while (v < in.size() && in[v] >= '0' && in[v] <= '9') {
            if (digits++ < 2) out += in[v];
            v++;
        }
        i = v;
    }
    return out;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    initEngineTables();
    hashMeg = 1;
    ttabMakeHashTable(&hashtable, hashMeg);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 60000) return 0;
    std::string input = tameValues(std::string(reinterpret_cast<const char *>(data), size));
    input += '\n';
    int fds[2];
    if (pipe(fds)) abort();
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    size_t done = 0;
    while (done < input.size()) {
        ssize_t n = write(fds[1], input.data() + done, input.size() - done);
        if (n <= 0) abort();
        done += size_t(n);
    }
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);
    clearerr(stdin);
    uciFuzzRestart();
    // Every call reads at most one line; the end of input ends the process,
    // which the guard turns into the end of this run.
    long calls = 0, limit = long(input.size()) + 100;
    FUZZ_GUARDED(while (calls++ < limit) UCI());
    return 0;
}
