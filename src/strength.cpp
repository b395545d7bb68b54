#include "strength.h"

#include <cmath>
#include <cstdlib>

#include "platform.h"

int limitStrength = 0;
int uciElo = ELO_MIN;
strengthLevel weakLevel = {0, 0, 0, 0, 0};

// The node budget doubles every NODE_DOUBLING Elo from NODES_AT_MIN at the bottom,
// and the spread of the choice falls linearly from SPREAD_AT_MIN to 0 at the top.
static double nodesAtMin = 400, nodeDoubling = 160, spreadAtMin = 40;
constexpr int WEAK_LINES = 4;

static void readTuning() {
    static int done;
    if (done) return;
    done = 1;
    if (const char *t = getenv("YORL_WEAK")) {
        char *e;
        nodesAtMin = strtod(t, &e);
        if (*e == ',') nodeDoubling = strtod(e + 1, &e);
        if (*e == ',') spreadAtMin = strtod(e + 1, &e);
    }
}

strengthLevel strengthOf(int elo) {
    readTuning();
    strengthLevel lv = {0, 0, 0, 0, 0};
    if (elo < ELO_MIN) elo = ELO_MIN;
    if (elo >= ELO_MAX) return lv;
    const double below = double(ELO_MAX - elo) / (ELO_MAX - ELO_MIN);
    lv.on = 1;
    lv.nodes = uint64_t(nodesAtMin * std::pow(2.0, (elo - ELO_MIN) / nodeDoubling));
    lv.lines = WEAK_LINES;
    lv.spread = int(std::lround(spreadAtMin * below));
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
    return k - 1;
}

uint32_t weakRandom() {
    static uint64_t s;
    if (!s) s = uint64_t(platformClock() * 1e9) | 1;
    // xorshift64*
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return uint32_t((s * 2685821657736338717ULL) >> 32);
}
