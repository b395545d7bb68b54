// Shared helpers for the unit tests.
#pragma once

#include "eval.h"
#include "gen.h"
#include "interface.h"
#include "kpkdb.h"
#include "position.h"
#include "search.h"

// Builds every start-up table once, in the engine's start-up order.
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
}

// Returns the position of a FEN text ("" for the start position).
inline position fenPos(const char *fen) {
    initEngineTables();
    position p{};
    fenToPosition(&p, fen);
    return p;
}
