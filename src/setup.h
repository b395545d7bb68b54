// Positions set up from text: the FEN reader and moves given in coordinate text.
#pragma once

#include "position.h"

// Fills a position from a FEN text ("" is the start position). Returns 1, or 0
// (position untouched, reason in why) for a board that breaks the engine's invariants.
int fenToPosition(position *pos, const char *fen, const char **why = nullptr);
// Makes the move whose text matches into child; 1 if found, else 0.
int algMake(const position *pos, position *child, const char *text);
// Writes the FEN of Chess960 start position n (0..959, Scharnagl's numbering: 518 is
// the standard start) into fen (at least 64 characters), rights as "KQkq".
void chess960Start(int n, char *fen);
