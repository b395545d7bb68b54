// Fits the win/draw/loss model of "UCI_ShowWDL" to the results of self-play games
// (yorltune gen's data), and compares its chances with what happened in games it
// was not fitted to.
//
//   wdlfit DATA [-hold PERCENT] [-engine 1]
//
// The last PERCENT % of the positions (20; whole games but one, as gen writes them
// game after game) are kept out of the fit. With -engine 1 nothing is fitted: the
// table is made with the engine's own model, as it ships.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval.h"
#include "startup.h"
#include "tuner.h"
#include "wdl.h"

namespace {

struct sample {
    int v;          // centipawns, side to move
    int material;   // wdlMaterial
    int result;     // 2 won, 1 drawn, 0 lost, side to move
};

// Mean negative log-likelihood of the results.
double loss(const wdlModel &m, const std::vector<sample> &s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; i++) {
        double p[3];
        wdlChances(&m, s[i].v, s[i].material, p);
        double q = s[i].result == 2 ? p[0] : s[i].result == 0 ? p[2] : p[1];
        sum -= std::log(q > 1e-9 ? q : 1e-9);
    }
    return sum / double(to - from);
}

// A knot is held to the range that wdlChances takes its lane's value in: a draw
// above 1 (or a width or split below 1) would still move the materials between
// the knot and the next, where the model gives the side behind no chance at all
// once the fitted games happen to have no such result.
wdlModel fit(const std::vector<sample> &s, size_t n) {
    wdlModel m;
    std::vector<double *> lane;
    std::vector<double> step, low, high;
    auto add = [&](double *at, double start, double firstStep, double lo, double hi) {
        *at = start;
        lane.push_back(at), step.push_back(firstStep), low.push_back(lo), high.push_back(hi);
    };
    for (int k = 0; k < WDL_KNOTS; k++) {
        add(&m.draw[k], 0.5, 0.1, 0, 1);
        add(&m.width[k], 200, 32, 1, HUGE_VAL);
        add(&m.split[k], 100, 32, 1, HUGE_VAL);
    }
    add(&m.shift, 0, 8, -HUGE_VAL, HUGE_VAL);
    add(&m.power, 1.5, 0.25, -HUGE_VAL, HUGE_VAL);
    double best = loss(m, s, 0, n);
    for (int pass = 0; pass < 400; pass++) {
        bool moved = false;
        for (size_t k = 0; k < lane.size(); k++) {
            const double was = *lane[k];
            for (double dir : {1.0, -1.0}) {
                *lane[k] = std::fmin(std::fmax(was + dir * step[k], low[k]), high[k]);
                double e = loss(m, s, 0, n);
                if (e < best) {
                    best = e;
                    moved = true;
                    break;
                }
                *lane[k] = was;
            }
        }
        if (!moved) {
            bool fine = true;
            for (double &st : step) {
                st /= 2;
                fine = fine && st < 0.001;
            }
            if (fine) break;
        }
    }
    return m;
}

// A table of predicted and observed chances in bins of the score (byMaterial false) or of
// the material (true).
void table(const std::vector<sample> &s, size_t from, size_t to, const wdlModel *m, bool byMaterial = false) {
    const int scoreEdges[] = {-100000, -400, -250, -150, -75, -25, 25, 75, 150, 250, 400, 100000};
    const int materialEdges[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 79};
    const int *edges = byMaterial ? materialEdges : scoreEdges;
    const int bins = byMaterial ? 10 : 11;
    printf("| %s | positions | predicted W / D / L (%%) | observed W / D / L (%%) | largest gap |\n",
           byMaterial ? "material" : "score (cp)");
    printf("|---|---|---|---|---|\n");
    for (int b = 0; b < bins; b++) {
        double pred[3] = {0, 0, 0}, seen[3] = {0, 0, 0};
        long n = 0;
        for (size_t i = from; i < to; i++) {
            const int key = byMaterial ? s[i].material : s[i].v;
            if (key < edges[b] || key >= edges[b + 1]) continue;
            double p[3];
            wdlChances(m, s[i].v, s[i].material, p);
            for (int k = 0; k < 3; k++) pred[k] += p[k];
            seen[2 - s[i].result] += 1;
            n++;
        }
        if (!n) continue;
        double gap = 0;
        for (int k = 0; k < 3; k++) {
            pred[k] *= 100.0 / double(n);
            seen[k] *= 100.0 / double(n);
            gap = std::fmax(gap, std::fabs(pred[k] - seen[k]));
        }
        char range[48];
        if (byMaterial) snprintf(range, sizeof range, "%d to %d", edges[b], edges[b + 1] - 1);
        else if (b == 0) snprintf(range, sizeof range, "below %d", edges[1]);
        else if (b == bins - 1) snprintf(range, sizeof range, "%d and above", edges[b]);
        else snprintf(range, sizeof range, "%d to %d", edges[b], edges[b + 1] - 1);
        printf("| %s | %ld | %.1f / %.1f / %.1f | %.1f / %.1f / %.1f | %.1f |\n", range, n, pred[0], pred[1],
               pred[2], seen[0], seen[1], seen[2], gap);
    }
}

int usage() {
    fprintf(stderr, "usage: wdlfit DATA [-hold PERCENT] [-engine 1]\n");
    return 2;
}

// The share that -hold gives, or -1 when its text is not a number from 0 to 100.
double shareOf(const char *text) {
    char *end = nullptr;
    const double v = strtod(text, &end);
    return end != text && !*end && v >= 0 && v <= 100 ? v : -1;
}

}  // namespace

int main(int argc, char **argv) {
    // DATA, then each option with its value.
    if (argc < 2 || argc % 2) return usage();
    double hold = 20;
    bool engine = false;
    for (int i = 2; i < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "-hold") hold = shareOf(argv[i + 1]);
        else if (a == "-engine" && (v == "0" || v == "1")) engine = v == "1";
        else return usage();
    }
    // A fit needs positions to fit; the engine's model is shown on the held-out ones only.
    if (hold < 0 || hold == (engine ? 0 : 100)) {
        fprintf(stderr, "wdlfit: -hold takes a share from 0 to 100 (below 100 for a fit, above 0 with -engine 1)\n");
        return 2;
    }
    initEngineTables();
    std::vector<trainingPosition> data;
    std::vector<std::string> header;
    std::string err;
    if (!readTrainingData(argv[1], &data, &header, &err)) {
        fprintf(stderr, "wdlfit: %s\n", err.c_str());
        return 1;
    }
    std::vector<sample> s;
    for (trainingPosition &t : data) {
        position *p = &t.pos;
        p->sc = getSC(p);
        const int white = sideToMove(p) == WHITE;
        const float r = white ? t.result : 1 - t.result;
        s.push_back({eval(p), wdlMaterial(p), r > 0.75f ? 2 : r < 0.25f ? 0 : 1});
    }
    if (s.empty()) {
        fprintf(stderr, "wdlfit: no positions in %s\n", argv[1]);
        return 1;
    }
    const size_t n = size_t(double(s.size()) * (100 - hold) / 100);
    // Either part empty would leave a mean of nothing.
    if (engine ? n == s.size() : n == 0) {
        fprintf(stderr, "wdlfit: %s: too few positions for -hold %g\n", argv[1], hold);
        return 1;
    }
    printf("%zu positions: %zu fitted, %zu held out\n", s.size(), n, s.size() - n);
    if (engine) {
        printf("log loss of the engine's model: held out %.5f\n", loss(wdlBuiltIn, s, n, s.size()));
        printf("\nthe engine's model on the held-out positions:\n\n");
        table(s, n, s.size(), &wdlBuiltIn);
        printf("\n");
        table(s, n, s.size(), &wdlBuiltIn, true);
        return 0;
    }
    wdlModel m = fit(s, n);
    printf("material");
    for (int k = 0; k < WDL_KNOTS; k++) printf(" %6d", wdlKnots[k]);
    printf("\ndraw    ");
    for (int k = 0; k < WDL_KNOTS; k++) printf(" %6.3f", m.draw[k]);
    printf("\nwidth   ");
    for (int k = 0; k < WDL_KNOTS; k++) printf(" %6.1f", m.width[k]);
    printf("\nsplit   ");
    for (int k = 0; k < WDL_KNOTS; k++) printf(" %6.1f", m.split[k]);
    printf("\nshift %.1f power %.3f\n", m.shift, m.power);
    printf("log loss: fitted %.5f", loss(m, s, 0, n));
    if (n < s.size()) printf(", held out %.5f", loss(m, s, n, s.size()));
    printf("\n\nfitted positions:\n\n");
    table(s, 0, n, &m);
    if (n == s.size()) return 0;
    printf("\nheld-out positions:\n\n");
    table(s, n, s.size(), &m);
    return 0;
}
