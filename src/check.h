// Attack detection and check: the squares a side attacks, whether a king is
// attacked, and whether a move may give check.
#pragma once

#include "attacks.h"
#include "general.h"
#include "position.h"

// Returns the squares colour c attacks.
bitboard getAttBoard(const position *pos, int c);
// Returns 1 if colour c's king is attacked. Inline: the search asks after every move.
inline int fasterInCheck(const position *pos, int c) {
    int e = c ^ 1;
    int k = nextBit(pos->bb[c][KING]);
    if (nATT[k] & pos->bb[e][KNIGHT]) return 1;
    if (pAtt[c][k] & pos->bb[e][PAWN]) return 1;
    bitboard occ = occupied(pos), b;
    for (b = superD[k] & (pos->bb[e][BISHOP] | pos->bb[e][QUEEN]); b; b &= b - 1)
        if (!(bet[k][nextBit(b)] & occ)) return 1;
    for (b = superO[k] & (pos->bb[e][ROOK] | pos->bb[e][QUEEN]); b; b &= b - 1)
        if (!(bet[k][nextBit(b)] & occ)) return 1;
    return (kATT[k] & pos->bb[e][KING]) != 0;
}
// Returns 1 if colour c's king is attacked, through the attack board.
int fastInCheck(const position *pos, int c);
// Returns 1 if the move might give check: the moved piece attacks the enemy king from its
// target square on the board before the move (a quick filter, not a proof).
int couldBeCheck(const position *pos, move m);
