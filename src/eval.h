// The evaluation: weights and personality file, derived tables, pawn
// structure with its table, and the position evaluation with its cache.
#pragma once

#include <cstdint>
#include "position.h"

extern scorePair pst[2][8][64];   // material + piece-square value [colour][kind][square]
extern int maxPceVals[8];         // largest value of each kind, output units
extern bitboard wing[64];         // the three files around each square's file
extern uint64_t eprobes, ehits;   // pawn-table probes and hits

// Fills wing.
void initWing();
// Builds the derived tables from the default weights.
void init_eval();
// Rebuilds every derived table from the current weights and empties the caches.
void reInitEval();
// Replaces the weights from a personality file and rebuilds the tables.
void readPersonality(const char *name);

// Returns the static evaluation in centipawns for the side to move.
int eval(const position *pos);
// Returns the material stage computed from scratch.
int getSTAGE(const position *pos);
// Returns the piece-square sum computed from scratch.
scorePair getSC(const position *pos);
