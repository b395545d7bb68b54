// The static exchange evaluation and the threat tests built on it.
#pragma once

#include <cstdint>
#include "position.h"

// Values of the piece captured by the first move and of the piece making it, by
// kind (0 none, 1 pawn .. 6 king, 7 none).
inline constexpr int exchValSee[8] = {0, 1, 3, 3, 5, 9, 999, 0};

// Returns the exchange balance of m on its destination (pawn = 1) for the side to
// move (x = 0) or for the other side (x = 1); from = to asks how safe the piece there is.
int see(const position *pos, move m, int x);
// Returns the same balance with the finer piece values (pawn = 2).
int sSee(const position *pos, move m, int x);
// Returns 15 if the opponent has a pawn about to promote, else the largest loss the
// side to move faces on one of its pieces (0 if none).
int threatExists(const position *pos);
// Returns 2 if the move just played attacks a major piece (a pawn: any piece), 1 if
// it attacks a lesser one that it wins by exchange, else 0.
int attackMv(const position *pos);
