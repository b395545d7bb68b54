#include "wdl.h"

#include <cmath>

#include "general.h"

int showWdl = 0;

int wdlMaterial(const position *pos) {
    int m = 0;
    for (int c = 0; c < 2; c++)
        m += bitCount(pos->bb[c][PAWN]) + 3 * bitCount(pos->bb[c][KNIGHT] | pos->bb[c][BISHOP]) +
             5 * bitCount(pos->bb[c][ROOK]) + 9 * bitCount(pos->bb[c][QUEEN]);
    return m;
}

// The chance of a win is 1 / (1 + exp((a - v) / b)), of a loss the same with -v, the
// rest a draw; a and b are quadratic in the material, held to what the games saw.
constexpr double WDL_A[3] = {200.0, 0.0, 0.0};
constexpr double WDL_B[3] = {80.0, 0.0, 0.0};
constexpr int WDL_MATERIAL_LOW = 8, WDL_MATERIAL_HIGH = 78;

void wdlOf(int v, int material, int wdl[3]) {
    if (v > MATE_BOUND || v < -MATE_BOUND) {
        wdl[0] = v > 0 ? 1000 : 0;
        wdl[1] = 0;
        wdl[2] = v > 0 ? 0 : 1000;
        return;
    }
    const double m = material < WDL_MATERIAL_LOW ? WDL_MATERIAL_LOW
                     : material > WDL_MATERIAL_HIGH ? WDL_MATERIAL_HIGH : material;
    const double x = m / 58.0;
    const double a = WDL_A[0] + x * (WDL_A[1] + x * WDL_A[2]);
    const double b = WDL_B[0] + x * (WDL_B[1] + x * WDL_B[2]);
    const int win = int(std::lround(1000.0 / (1.0 + std::exp((a - v) / b))));
    const int loss = int(std::lround(1000.0 / (1.0 + std::exp((a + v) / b))));
    wdl[0] = win;
    wdl[2] = loss;
    wdl[1] = 1000 - win - loss;
}
