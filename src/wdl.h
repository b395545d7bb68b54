// Win, draw and loss chances of a score, for "UCI_ShowWDL": a model fitted to the
// results of self-play games (docs/wdl.md).
#pragma once

#include "position.h"

extern int showWdl;   // the "UCI_ShowWDL" option

// Returns the material on the board counted in pawns (3 a minor piece, 5 a rook,
// 9 a queen), both sides together, kings left out.
int wdlMaterial(const position *pos);

// Fills wdl with the chances in per mille, from the side to move's point of view, of a
// score v (centipawns or a mate score) with the given material; they sum to 1000.
void wdlOf(int v, int material, int wdl[3]);
