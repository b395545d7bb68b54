// The program entry: table building, the command line, the log and the idle loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "attacks.h"
#include "book.h"
#include "eval.h"
#include "general.h"
#include "interface.h"
#include "keys.h"
#include "kpkdb.h"
#include "myargs.h"
#include "platform.h"
#include "search.h"
#include "transposition.h"

// Opens the log for appending; a log that cannot be opened leaves the engine without one.
static void openLog() {
    flog = nullptr;
    if (!logfile[0]) return;
    flog = fopen(logfile, "a+");
    if (!flog) {
        fprintf(stderr, "Cannot open log file %s: running without a log\n", logfile);
        return;
    }
    setvbuf(flog, nullptr, _IONBF, 0);
}

int main(int argc, char **argv) {
    int report = 0;
    // "yorl64 bench [depth]": the search's fixed benchmark instead of the protocol.
    bool bench = argc >= 2 && strcmp(argv[1], "bench") == 0;
    const argOption options[] = {
        {"log", logfile, 1},
        {"cpu", &CPU, 2},
        {"omt", &omt, 2},
        {"razor", &use_razor, 2},
        {"report", &report, 4},
        {"hd1", &hd1, 2},
        {"hd2", &hd2, 2},
        {"", nullptr, 0},
    };

    initLogs();
    initWing();
    initAttackTables();
    platformUnbufferStdio();
    logfile[0] = 0;
    if (!bench && ParseArgs(argc, argv, options)) {
        helpme(argv[0]);
        return -1;
    }
    normaliseSettings();
    openLog();
    initZob();
    initKpk();
    init_eval();
    cpuBitCount = bitCountInstructionUsable();
    fprintf(stderr, "Yorl Version %s\n", version);
    if (report) return book_report("yorl.book");
    if (hashMeg > 0) uciMakeTable();
    findPersonalities();
    if (bench) {
        runBench(argc >= 3 ? atoi(argv[2]) : 0);
        return 0;
    }
    pollInput = UCI;   // a running search answers "stop", "ponderhit", "isready" and "quit"
    for (;;) {
        UCI();
        // Idle moments bring the table into memory a piece at a time, so that neither
        // start-up nor a search waits for all of it.
        if (platformBytesWaiting() <= 0) ttabFaultIn(&hashtable, TT_FAULT_STEP);
        platformSleepMs(1);
    }
}
