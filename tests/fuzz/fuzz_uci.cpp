// Fuzzes the UCI handler with arbitrary input lines. The input becomes the
// engine's standard input through a pipe that ends after the last byte, so the
// handler reads it exactly as it would read a controller, end of input included.
// The fuzz build caps every search at a tiny depth and time.
#include <fcntl.h>
#include <cstring>
#include <sys/ioctl.h>

#include "fuzz_common.h"
#include "transposition.h"

// Keeps one input cheap: the number after "value" gets one digit (a "Hash"
// option cannot ask for gigabytes), "perft" goes no deeper than 2 (also behind
// a vertical tab, which the number reader skips), and "bench",
// a fixed benchmark that reads no input, is not run.
static std::string tameInput(const std::string &in) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        if (blank(in[i])) {
            out += in[i++];
            continue;
        }
        size_t start = i;
        while (i < in.size() && !blank(in[i])) i++;
        std::string word = in.substr(start, i - start);
        // The handler reads a line as a C string: a word ends at a zero byte too.
        std::string seen = word.c_str();
        out += seen == "bench" ? "bnch" + word.substr(5) : word;
        if (seen != "value" && seen != "perft") continue;
        if (seen.size() != word.size()) continue;
        while (i < in.size() && (in[i] == ' ' || in[i] == '\t')) out += in[i++];
        // The number is read as strtoll reads it: other blanks and a sign may come first.
        while (i < in.size() && (in[i] == '\v' || in[i] == '\f')) out += in[i++];
        if (i < in.size() && (in[i] == '+' || in[i] == '-')) out += in[i++];
        int digits = 0;
        while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
            if (digits++ == 0) out += word == "perft" && in[i] > '2' ? '2' : in[i];
            i++;
        }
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
    std::string input = tameInput(std::string(reinterpret_cast<const char *>(data), size));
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
