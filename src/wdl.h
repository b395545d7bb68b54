// Win, draw and loss chances of a score, for "UCI_ShowWDL": a model fitted to the
// results of self-play games (docs/wdl.md, tools/tune/wdlfit.cpp).
#pragma once

#include "position.h"

extern int showWdl;   // the "UCI_ShowWDL" option

// Returns the material on the board counted in pawns (3 a minor piece, 5 a rook,
// 9 a queen), both sides together, kings left out.
int wdlMaterial(const position *pos);

// The model, with x the score less shift (the even score) and the side ahead taken as
// the one to move: a draw has the chance draw at x = 0 and falls off as
// exp(-(|x| / width)^power); the side behind wins with the chance
// (1 - draw) / (1 + exp(|x| / split)); the side ahead has the rest. So each chance moves
// one way only as the score grows. draw, width and split are given at the material
// counts of wdlKnots, on straight lines between them.
constexpr int WDL_KNOTS = 6;
constexpr int wdlKnots[WDL_KNOTS] = {0, 16, 32, 48, 64, 78};
struct wdlModel {
    double draw[WDL_KNOTS], width[WDL_KNOTS], split[WDL_KNOTS];
    double shift, power;
};
extern const wdlModel wdlBuiltIn;

// Fills p with the chances of a win, a draw and a loss for the side to move at the
// score v (centipawns) with the given material.
void wdlChances(const wdlModel *m, double v, int material, double p[3]);

// Fills wdl with the chances of the built-in model in per mille, from the side to move's
// point of view, of a score v (centipawns or a mate score); they sum to 1000.
void wdlOf(int v, int material, int wdl[3]);
