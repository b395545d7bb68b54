// The tables a search thread writes at every node: its node count, its history and its
// pawn and evaluation tables, in one record that the search hands down to make, the picker
// and the evaluation. Handed down, not thread_local: mingw-w64 makes every read of a
// thread_local a call, which cost the Windows builds a quarter of their speed.
#pragma once

#include <cstdint>
#include "position.h"

// An entry of the pawn table:
//
//  key      pawnKey of the pawns and kings, 0 = empty
//  score    pawn-structure pair, white minus black
//  passers  [white, black]: squares of passed pawns in the enemy half, ascending, 0-ended
struct pawnEntry {
    uint64_t key;
    scorePair score;
    uint8_t passers[2][8];
};
constexpr int PH_SIZE = 1 << 17;

// An entry of the evaluation cache: the position's key and eval's result.
struct evalEntry {
    uint64_t key;
    int32_t score;
};
constexpr int EC_MASK = 4095;

struct threadTables {
    uint64_t nodecount;                          // moves made; read and reset by the search
    uint64_t eprobes, ehits;                     // pawn-table probes and hits
    uint64_t his_s[2][8][64], his_f[2][8][64];   // history [side][kind][to]: cut-offs, failures
    alignas(64) evalEntry eca[EC_MASK + 1];      // the evaluation cache, by key & EC_MASK
    alignas(64) pawnEntry ph[PH_SIZE];           // the pawn table, by pawnKey & (PH_SIZE - 1)
};

// The main thread's tables, which every caller outside the search uses too.
inline threadTables mainTables;
