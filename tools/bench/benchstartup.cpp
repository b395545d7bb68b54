// Measures the time from process start to "uciok" over a number of runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "e2e.h"

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "build/yorl64";
    int runs = argc > 2 ? atoi(argv[2]) : 20;
    std::vector<double> ms;
    // A new process is started for each run, so no run profits from an engine that is already up.
    for (int i = 0; i < runs; i++) {
        engineProc e;
        double t0 = e2eNow();
        if (!engineStart(&e, path)) {
            fprintf(stderr, "cannot start %s\n", path);
            return 1;
        }
        engineSend(&e, "uci");
        if (!engineWaitFor(&e, "uciok", 30)) {
            fprintf(stderr, "%s gave no uciok\n", path);
            return 1;
        }
        // The clock began before engineStart and is read before "quit", so shutting down is not
        // counted.
        ms.push_back((e2eNow() - t0) * 1000.0);
        engineSend(&e, "quit");
        engineWait(&e, 10);
    }
    std::sort(ms.begin(), ms.end());
    // With 20 runs the median is ms[10], the upper of the two middle times.
    printf("startup of %s (process start to uciok), %d runs: best %.1f ms, median %.1f ms, worst %.1f ms\n",
           path, runs, ms.front(), ms[ms.size() / 2], ms.back());
    return 0;
}
