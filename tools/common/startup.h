// The engine's start-up tables in one call, for the programs that use its
// modules without its command line: the tools and the tests.
#pragma once

#include "attacks.h"
#include "eval.h"
#include "interface.h"
#include "keys.h"
#include "kpkdb.h"
#include "search.h"

// Builds every start-up table once, in the engine's start-up order, and lets the
// searches poll the protocol handler as the engine's do.
inline void initEngineTables() {
    static bool done = false;
    if (done) return;
    done = true;
    initLogs();
    initWing();
    initAttackTables();
    initZob();
    initKpk();
    init_eval();
    pollInput = UCI;
}
