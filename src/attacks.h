// Attack tables and sliding lookups: what each piece reaches from each square,
// the lines between squares, and the pawn geometry the generators share.
#pragma once

#include <cstdint>
#include "position.h"

extern bitboard nATT[64], kATT[64];
extern bitboard bet[64][64];
extern bitboard superD[64], superO[64], super[64], superF[64];
extern bitboard neDiag[64], nwDiag[64], nsOrth[64], ewOrth[64];
extern bitboard pInhibitor[2][64];
extern bitboard rnk1[2], rnk2[2], rnk3[2], rnk4[2], rnk5[2], rnk6[2], rnk7[2], rnk8[2];
// Squares attacked by a pawn of colour c standing on s.
extern bitboard pAtt[2][64];

// An attack list: count n (0..7), then n squares in ascending order.
typedef const int8_t *attackList;
extern const uint64_t neMagic[64], nwMagic[64], nsMagic[64], ewMagic[64];
extern attackList neMob[64][64], nwMob[64][64], nsMob[64][64], ewMob[64][64];
extern bitboard neBits[64][64], nwBits[64][64], nsBits[64][64], ewBits[64][64];

// Builds every attack table, the line-attack bitboards included.
void initAttackTables();

inline int neIndex(int s, bitboard occ) { return int(((occ & neDiag[s]) * neMagic[s]) >> 58); }
inline int nwIndex(int s, bitboard occ) { return int(((occ & nwDiag[s]) * nwMagic[s]) >> 58); }
inline int nsIndex(int s, bitboard occ) { return int(((occ & nsOrth[s]) * nsMagic[s]) >> 58); }
inline int ewIndex(int s, bitboard occ) { return int(((occ & ewOrth[s]) * ewMagic[s]) >> 58); }
// Returns the squares a bishop on s reaches with occupancy occ (first blockers included).
inline bitboard diagAttacks(int s, bitboard occ) {
    return neBits[s][neIndex(s, occ)] | nwBits[s][nwIndex(s, occ)];
}
// Returns the squares a rook on s reaches with occupancy occ (first blockers included).
inline bitboard orthAttacks(int s, bitboard occ) {
    return nsBits[s][nsIndex(s, occ)] | ewBits[s][ewIndex(s, occ)];
}

// Pawn geometry of colour c: its boards one rank forward, its step in squares,
// and the ranks on which it promotes.
inline bitboard forward(int c, bitboard b) { return c == WHITE ? b << 8 : b >> 8; }
inline int fwd(int c) { return c == WHITE ? 8 : -8; }
constexpr bitboard LAST_RANKS = 0xff000000000000ffULL;
