/*
 * Turns a rating into a node budget and a score spread, then draws one root line with odds that
 * fall exponentially with its deficit. strengthOf interpolates the level, and weakChoose applies
 * it to a 32-bit random number such as weakRandom returns.
 */
#include "strength.h"

#include <cmath>

#include "platform.h"

int limitStrength = 0;
int uciElo = ELO_MIN;
strengthLevel weakLevel = {0, 0, 0, 0, 0};

// Measured levels (docs/strength.md): the node budget and the spread of the choice at a
// few ratings; between them the budget grows geometrically and the spread linearly. At
// the top the search runs free.
struct strengthAnchor {
    int elo;
    double nodes, spread;
};
static const strengthAnchor anchors[] = {
    {ELO_MIN, 450, 40}, {1400, 700, 35}, {1800, 14000, 12}, {ELO_MAX, 2000000, 0},
};
constexpr int WEAK_LINES = 4;

strengthLevel strengthOf(int elo) {
    strengthLevel lv = {0, 0, 0, 0, 0};
    if (elo < ELO_MIN) elo = ELO_MIN;
    if (elo >= ELO_MAX) return lv;
    // Stays in bounds because elo is below ELO_MAX, the last anchor's rating.
    int k = 0;
    while (anchors[k + 1].elo <= elo) k++;
    const strengthAnchor &a = anchors[k], &b = anchors[k + 1];
    const double f = double(elo - a.elo) / (b.elo - a.elo);
    lv.on = 1;
    // At 1600, f is 0.5: 700 * sqrt(20) gives 3130 nodes, and spread 23.5 rounds to 24.
    lv.nodes = uint64_t(a.nodes * std::pow(b.nodes / a.nodes, f));
    lv.lines = WEAK_LINES;
    lv.spread = int(std::lround(a.spread + (b.spread - a.spread) * f));
    lv.margin = 3 * lv.spread;
    return lv;
}

int weakChoose(const weakLine *lines, int n, const strengthLevel *lv, uint32_t r) {
    if (n <= 1 || !lv->on || lv->spread <= 0) return 0;
    double weight[64], total = 0;
    int k = 0;
    for (; k < n && k < 64; k++) {
        const int behind = lines[0].score - lines[k].score;
        if (behind > lv->margin) break;
        weight[k] = std::exp(-double(behind) / lv->spread);
        total += weight[k];
    }
    double x = total * (double(r) / 4294967296.0);
    for (int i = 0; i < k; i++) {
        if (x < weight[i]) return i;
        x -= weight[i];
    }
    // Reached only if rounding leaves x past the last weight.
    return k - 1;
}

uint32_t weakRandom() {
    static uint64_t s;
    // The low bit keeps the state nonzero, since xorshift never leaves zero.
    if (!s) s = uint64_t(platformClock() * 1e9) | 1;
    // xorshift64*
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return uint32_t((s * 2685821657736338717ULL) >> 32);
}
