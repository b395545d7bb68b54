/*
 * Builds attack sets from the position's bitboards and the attack tables, to tell whether a king
 * is attacked or a move may attack one.
 */
#include "check.h"

#include "attacks.h"
#include "general.h"

static inline bool has(bitboard b, int s) { return (b >> s) & 1; }

bitboard getAttBoard(const position *pos, int c) {
    bitboard occ = occupied(pos), own = pos->bb[c][ALL], a, b;
    bitboard p = pos->bb[c][PAWN];
    // The file masks drop captures that wrap round the board's edge: a2 (8) shifted by 7 would
    // land on h2 (15).
    if (c == WHITE) a = ((p << 7) & NOT_H_FILE) | ((p << 9) & NOT_A_FILE);
    else a = ((p >> 9) & NOT_H_FILE) | ((p >> 7) & NOT_A_FILE);
    // Knights and kings leave out squares held by their own side; no such mask is applied to pawns
    // and sliders.
    for (b = pos->bb[c][KNIGHT]; b; b &= b - 1) a |= nATT[nextBit(b)] & ~own;
    for (b = pos->bb[c][BISHOP] | pos->bb[c][QUEEN]; b; b &= b - 1) a |= diagAttacks(nextBit(b), occ);
    for (b = pos->bb[c][ROOK] | pos->bb[c][QUEEN]; b; b &= b - 1) a |= orthAttacks(nextBit(b), occ);
    for (b = pos->bb[c][KING]; b; b &= b - 1) a |= kATT[nextBit(b)] & ~own;
    return a;
}

int fastInCheck(const position *pos, int c) {
    return has(getAttBoard(pos, c ^ 1), nextBit(pos->bb[c][KING]));
}

int couldBeCheck(const position *pos, move m) {
    int s = sideToMove(pos), f = mvFrom(m), t = mvTo(m);
    int k = nextBit(pos->bb[s ^ 1][KING]);
    // The move is not played, so a check uncovered by the mover's leaving is not seen, and a
    // promotion is tested as a pawn.
    bitboard occ = occupied(pos);
    switch (kindOn(pos, s, f)) {
    case PAWN: return has(pAtt[s][t], k);
    case KNIGHT: return has(nATT[t], k);
    case BISHOP: return has(superD[t], k) && !(bet[t][k] & occ);
    case ROOK: return has(superO[t], k) && !(bet[t][k] & occ);
    case QUEEN: return has(super[t], k) && !(bet[t][k] & occ);
    case KING: return has(kATT[t], k);
    }
    return 0;
}
