// Making moves: the child position, the key a move leads to, and perft.
#pragma once

#include <cstdint>
#include "position.h"
#include "threadtables.h"

// Material + piece-square value [colour][kind][square] that make keeps sc with;
// the evaluation fills it from the weights.
extern scorePair pst[2][8][64];

// Plays m (0 = null move) from parent into child and counts it in own's nodecount; always
// returns 1.
int make(threadTables *own, const position *parent, position *child, move m);
inline int make(const position *parent, position *child, move m) {
    return make(&mainTables, parent, child, m);
}
// Returns the key of the position m leads to, without making it.
uint64_t keyAfter(const position *pos, move m);
// Returns the number of legal move sequences of the given depth.
uint64_t perft(const position *pos, int depth);
