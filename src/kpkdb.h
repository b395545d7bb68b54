// The king-and-pawn-versus-king bitbase.
#pragma once

#include "position.h"

// Builds the bitbase (no-op when it is constant data).
void initKpk();
// Returns 1 if the strong side wins; squares in the table's orientation.
int pk_win(int strongKing, int pawn, int weakKing, int flag);
// Returns the score of a king-and-pawn-versus-king position from White's view.
int kpvsk(const position *pos);
