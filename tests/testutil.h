// Shared helpers for the unit tests.
#pragma once

#include "eval.h"
#include "gen.h"
#include "interface.h"
#include "kpkdb.h"
#include "position.h"
#include "search.h"
#include "startup.h"

// Returns the position of a FEN text ("" for the start position).
inline position fenPos(const char *fen) {
    initEngineTables();
    position p{};
    fenToPosition(&p, fen);
    return p;
}
