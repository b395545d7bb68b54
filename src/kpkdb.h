// The king-and-pawn-versus-king bitbase.
#pragma once

#include <cstdint>

#include "position.h"

// Builds the bitbase; called once at start-up.
void initKpk();
// Returns 1 if the strong side wins; squares in the table's orientation. flag is 0
// when the strong side is to move and 1 when the weak side is.
int pk_win(int strongKing, int pawn, int weakKing, int flag);
// Returns the score of a king-and-pawn-versus-king position from White's view.
int kpvsk(const position *pos);

// ==== kpkdb: bitbase data ====
// One bit per placement, least significant bit of each byte first.
// In the table the strong side's pawn moves toward rank 1 and stands on
// files a..d, ranks 2..7:
//
//   bit index = 2 * (pawnIndex * 4096 + strongKing * 64 + weakKing) + stm
//   pawnIndex = 4 * (rank - 1) + file      (rank 1..6, file 0..3)
//   stm       = 1 when the strong side is to move, 0 when the weak side is
//
// A set bit means the strong side wins.
constexpr int KPK_BYTES = 24576;
extern uint8_t kpk[KPK_BYTES];
