/*
 * Turns a score and a material count into win, draw and loss chances. wdlOf settles mate scores
 * itself and passes the rest to wdlChances, which reads the model's lanes through atMaterial.
 * wdlMaterial counts in the unit of the knots.
 */
#include "wdl.h"

#include <cmath>

#include "general.h"

int showWdl = 0;

// Fitted to 150,728 quiet positions of 3,000 depth-8 self-play games (docs/wdl.md).
const wdlModel wdlBuiltIn = {
    {1.0, 0.917, 0.651, 0.531, 0.398, 0.468},
    {277.8, 190.3, 183.1, 171.4, 211.9, 159.6},
    {209.1, 94.0, 71.4, 93.6, 106.8, 94.2},
    6.0,
    1.456,
};

int wdlMaterial(const position *pos) {
    int m = 0;
    for (int c = 0; c < 2; c++)
        m += bitCount(pos->bb[c][PAWN]) + 3 * bitCount(pos->bb[c][KNIGHT] | pos->bb[c][BISHOP]) +
             5 * bitCount(pos->bb[c][ROOK]) + 9 * bitCount(pos->bb[c][QUEEN]);
    return m;
}

// The value of a lane at a material count, held to the knots at both ends.
static double atMaterial(const double *lane, int material) {
    // The starting position counts 78, the last knot; promotions can exceed it.
    const int m = material < wdlKnots[0] ? wdlKnots[0]
                  : material > wdlKnots[WDL_KNOTS - 1] ? wdlKnots[WDL_KNOTS - 1] : material;
    // k stops at 4, so k + 1 stays inside the lane. Material 40 gives k = 2, f = 0.5 and a
    // built-in draw of 0.591.
    int k = 0;
    while (k + 2 < WDL_KNOTS && wdlKnots[k + 1] <= m) k++;
    const double f = double(m - wdlKnots[k]) / (wdlKnots[k + 1] - wdlKnots[k]);
    return lane[k] + (lane[k + 1] - lane[k]) * f;
}

void wdlChances(const wdlModel *m, double v, int material, double p[3]) {
    double draw = atMaterial(m->draw, material), width = atMaterial(m->width, material),
           split = atMaterial(m->split, material);
    draw = draw < 0 ? 0 : draw > 1 ? 1 : draw;
    // width and split are divisors, so both are kept at 1 or more.
    width = width < 1 ? 1 : width;
    split = split < 1 ? 1 : split;
    const double x = std::fabs(v - m->shift);
    const double drawn = draw * std::exp(-std::pow(x / width, m->power));
    // At x = 0 this is (1 - draw) / 2, equal to ahead, so swapping sides at the shift causes no
    // jump.
    const double behind = (1 - draw) / (1 + std::exp(x / split));
    const double ahead = 1 - drawn - behind;
    p[1] = drawn;
    p[0] = v >= m->shift ? ahead : behind;
    p[2] = v >= m->shift ? behind : ahead;
}

void wdlOf(int v, int material, int wdl[3]) {
    if (v > MATE_BOUND || v < -MATE_BOUND) {
        wdl[0] = v > 0 ? 1000 : 0;
        wdl[1] = 0;
        wdl[2] = v > 0 ? 0 : 1000;
        return;
    }
    double p[3];
    wdlChances(&wdlBuiltIn, v, material, p);
    wdl[0] = int(std::lround(1000 * p[0]));
    wdl[2] = int(std::lround(1000 * p[2]));
    // The draw absorbs the rounding, which keeps the sum at 1000.
    wdl[1] = 1000 - wdl[0] - wdl[2];
}
