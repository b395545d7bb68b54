// Perft speed: perft 6 of the start position as leaves per second, and the
// same count by Debian's stockfish ("go perft 6") for a ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "attacks.h"
#include "keys.h"
#include "makemove.h"
#include "setup.h"

// A steady clock, so differences between two calls are not upset by changes of the system time.
static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads lines from fd until one starts with prefix; returns that line or "".
static std::string waitFor(FILE *in, const char *prefix) {
    char line[4096];
    while (fgets(line, sizeof line, in))
        if (!strncmp(line, prefix, strlen(prefix))) return line;
    return "";
}

// Times "go perft depth" of the start position in another engine; 0 when it cannot run.
static double timeOther(const char *path, int depth, unsigned long long *nodes) {
    // Tested before the fork, so a missing program yields 0 at once and main prints its note
    // instead of a ratio.
    if (access(path, X_OK)) return 0;
    int toChild[2], fromChild[2];
    if (pipe(toChild) || pipe(fromChild)) return 0;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // If the child kept this write end of its own input open, it could not see end of input
        // after the parent closes its side.
        close(toChild[1]);
        close(fromChild[0]);
        execl(path, path, (char *)nullptr);
        // Reached when execl fails; _exit leaves the stdio buffers copied from the parent
        // unflushed.
        _exit(127);
    }
    // Once the parent's copies of the child's ends are gone, waitFor meets end of file if the
    // child dies.
    close(toChild[0]);
    close(fromChild[1]);
    FILE *out = fdopen(toChild[1], "w"), *in = fdopen(fromChild[0], "r");
    fprintf(out, "uci\nposition startpos\nisready\n");
    fflush(out);
    // Waiting for "readyok" keeps the other engine's start-up out of the timed span.
    waitFor(in, "readyok");
    double t0 = now();
    fprintf(out, "go perft %d\n", depth);
    fflush(out);
    std::string line = waitFor(in, "Nodes searched");
    double t = now() - t0;
    fprintf(out, "quit\n");
    fclose(out);
    fclose(in);
    waitpid(pid, nullptr, 0);
    *nodes = strtoull(line.c_str() + strlen("Nodes searched:"), nullptr, 10);
    // An empty line means that the output ended before a node count came, which counts as a failed
    // run.
    return line.empty() ? 0 : t;
}

int main(int argc, char **argv) {
    int depth = argc > 1 ? atoi(argv[1]) : 6;
    const char *other = argc > 2 ? argv[2] : "/usr/games/stockfish";
    initAttackTables();
    initZob();
    position p;
    fenToPosition(&p, "");
    double best = 1e9;
    unsigned long long leaves = 0;
    for (int run = 0; run < 3; run++) {
        double t0 = now();
        leaves = perft(&p, depth);
        // The fastest of three runs is kept, as other load on the machine can only add time.
        best = std::min(best, now() - t0);
    }
    double ours = leaves / best;
    printf("perft %d: %llu leaves in %.3f s, %.1f million leaves/s\n", depth, leaves, best, ours / 1e6);
    double otherBest = 0;
    unsigned long long otherLeaves = 0;
    for (int run = 0; run < 3; run++) {
        double t = timeOther(other, depth, &otherLeaves);
        // Zero in otherBest stands for no successful run yet, so the first positive time is taken
        // whatever its size.
        if (t > 0 && (otherBest == 0 || t < otherBest)) otherBest = t;
    }
    if (otherBest == 0) {
        printf("%s not found: no ratio (apt-get install stockfish)\n", other);
        return 0;
    }
    double theirs = otherLeaves / otherBest;
    printf("%s perft %d: %llu leaves in %.3f s, %.1f million leaves/s\n", other, depth, otherLeaves,
           otherBest, theirs / 1e6);
    printf("ratio: %.2f of its speed\n", ours / theirs);
    // The exit status also tells whether both programs counted the same number of leaves.
    return otherLeaves == leaves ? 0 : 1;
}
