// Move generation: the generators, each writing pseudo-legal moves in a fixed order,
// castling, and the test that a stored move is one of them.
#pragma once

#include <cstdint>
#include "attacks.h"
#include "general.h"
#include "position.h"

// ---- legality of a stored move, castling ----
int pslegal(const position *pos, move m);
int genCastling(const position *pos, int c, move *list);
// Chess960 castling, the king on `king` taking its own rook on `rook`: where the two
// land. King side (the rook beyond the king's file) g1 and f1, queen side c1 and d1;
// the same on the eighth rank.
inline void castlingSquares960(int king, int rook, int *kingTo, int *rookTo) {
    const int home = king & 56;
    *kingTo = home + (rook > king ? 6 : 2);
    *rookTo = home + (rook > king ? 5 : 3);
}

// ---- generators (each returns the number of moves written) ----
int genCaps(const position *pos, move *list);
int genCapsChecks(const position *pos, move *list);
int genOut(const position *pos, move *list);
int genAll(const position *pos, move *list);
// Room a caller of genAll provides: more than any position the FEN reader accepts can produce.
constexpr int MAX_GEN_ALL = 512;
int genCapturesOf(const position *pos, move *list, int sq);
int genMovesToMask(const position *pos, move *list, bitboard mask);
int genEP(const position *pos, move *list);
int genPawnCaptures(const position *pos, int c, move *list);
int genPromo(const position *pos, int c, move *list);
int genPawn1(const position *pos, int c, move *list);
int genPawn2(const position *pos, int c, move *list);
int genKnights(const position *pos, int c, move *list);
int genBishops(const position *pos, int c, move *list);
int genRooks(const position *pos, int c, move *list);
int genQueens(const position *pos, int c, move *list);
int genKings(const position *pos, int c, move *list);
int genKnightsNc(const position *pos, int c, move *list);
int genBishopsNc(const position *pos, int c, move *list);
int genRooksNc(const position *pos, int c, move *list);
int genQueensNc(const position *pos, int c, move *list);
int genKingsNc(const position *pos, int c, move *list);
