// wdlfit, the fit of the win/draw/loss model, on positions whose results the
// built-in model itself drew: the fit has to find that model again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"
#include "wdl.h"

namespace {

commandRun runFit(const TempDir &dir, const std::string &args) {
    return runCommand(std::string("'") + WDLFIT_PATH + "' " + args, dir.file("fit.err"));
}

struct drawnPosition {
    int v, material;
    int result;   // for the side to move: 2 won, 1 drawn, 0 lost
};

// Writes count positions to path, the tuning openings with a random number of
// pieces taken off (most of them with a piece of the same kind of the other side,
// so that many scores stay near even), each with a result drawn from the chances
// that the built-in model gives its evaluation, then bent by twist where one is
// given. Returns them as the model saw them.
std::vector<drawnPosition> writeDrawnResults(const std::string &path, int count, unsigned seed,
                                             int (*twist)(const drawnPosition &) = nullptr) {
    initEngineTables();
    std::ifstream in(std::string(SOURCE_DIR) + "/openings/8moves_v3-tune.epd");
    std::vector<std::string> boards;
    for (std::string line; std::getline(in, line);) boards.push_back(line.substr(0, line.find(' ')));
    std::mt19937 rng(seed);
    std::ofstream out(path);
    out << "# results drawn from the built-in model\n";
    std::vector<drawnPosition> drawn;
    while (int(drawn.size()) < count && !boards.empty()) {
        std::string sq;   // a8 first, '.' where empty
        for (char c : boards[rng() % boards.size()]) {
            if (c >= '1' && c <= '8') sq.append(size_t(c - '0'), '.');
            else if (c != '/') sq += c;
        }
        std::vector<int> pieces;
        for (int s = 0; s < 64; s++)
            if (sq[s] != '.' && sq[s] != 'k' && sq[s] != 'K') pieces.push_back(s);
        std::shuffle(pieces.begin(), pieces.end(), rng);
        for (size_t k = 0, off = rng() % (pieces.size() + 1); off > 0 && k < pieces.size(); k++) {
            const char kind = sq[pieces[k]];
            if (kind == '.') continue;
            sq[pieces[k]] = '.', off--;
            if (off == 0 || rng() % 4 == 0) continue;
            for (size_t j = k + 1; j < pieces.size(); j++)
                if (sq[pieces[j]] == char(kind ^ 0x20)) {
                    sq[pieces[j]] = '.', off--;
                    break;
                }
        }
        std::string fen;
        for (int r = 0; r < 8; r++) {
            int gap = 0;
            for (int f = 0; f < 8; f++) {
                const char c = sq[r * 8 + f];
                if (c == '.') {
                    gap++;
                    continue;
                }
                if (gap) fen += char('0' + gap), gap = 0;
                fen += c;
            }
            if (gap) fen += char('0' + gap);
            fen += r < 7 ? "/" : "";
        }
        const bool white = rng() & 1;
        fen += white ? " w - -" : " b - -";
        position p{};
        if (!fenToPosition(&p, fen.c_str())) continue;   // the side that is not to move left in check
        p.sc = getSC(&p);
        p.stage = getSTAGE(&p);
        drawnPosition d{eval(&p), wdlMaterial(&p), 0};
        double chance[3];
        wdlChances(&wdlBuiltIn, d.v, d.material, chance);
        const double u = (rng() >> 5) / double(1u << 27);
        d.result = u < chance[0] ? 2 : u < chance[0] + chance[1] ? 1 : 0;
        if (twist) d.result = twist(d);
        drawn.push_back(d);
        const int whiteResult = white ? d.result : 2 - d.result;
        out << fen << ' ' << (white ? d.v : -d.v) << ' '
            << (whiteResult == 2 ? "1-0" : whiteResult == 1 ? "1/2-1/2" : "0-1") << '\n';
    }
    return drawn;
}

// The built-in model's mean log loss on positions from .. to - 1.
double builtInLoss(const std::vector<drawnPosition> &d, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; i++) {
        double p[3];
        wdlChances(&wdlBuiltIn, d[i].v, d[i].material, p);
        sum -= std::log(std::max(p[2 - d[i].result], 1e-9));
    }
    return sum / double(to - from);
}

struct tableRow {
    std::string range;
    long n = 0;
    double predicted[3] = {0, 0, 0}, observed[3] = {0, 0, 0};   // W, D, L in %
    std::string observedText;
};

// The rows of every table in a report, table after table.
std::vector<std::vector<tableRow>> tablesOf(const std::string &report) {
    std::vector<std::vector<tableRow>> tables;
    std::istringstream in(report);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| ", 0) != 0) {
            inTable = false;
            continue;
        }
        if (!inTable) {   // the heading, and the rule under it
            tables.emplace_back();
            std::getline(in, line);
            inTable = true;
            continue;
        }
        std::vector<std::string> cell;
        std::istringstream cells(line.substr(2));
        for (std::string c; std::getline(cells, c, '|');) cell.push_back(c);
        EXPECT_EQ(cell.size(), 5u) << line;
        if (cell.size() != 5) continue;
        tableRow r;
        r.range = cell[0];
        r.n = atol(cell[1].c_str());
        r.observedText = cell[3];
        EXPECT_EQ(sscanf(cell[2].c_str(), "%lf / %lf / %lf", &r.predicted[0], &r.predicted[1], &r.predicted[2]), 3)
            << line;
        EXPECT_EQ(sscanf(cell[3].c_str(), "%lf / %lf / %lf", &r.observed[0], &r.observed[1], &r.observed[2]), 3)
            << line;
        tables.back().push_back(r);
    }
    return tables;
}

// The number after the text in a report (NaN when the text is not there).
double numberAfter(const std::string &report, const std::string &text) {
    const size_t at = report.find(text);
    return at == std::string::npos ? NAN : atof(report.c_str() + at + text.size());
}

// A share measured on n positions: its standard error, in points.
double standardError(double percent, long n) {
    const double p = percent / 100;
    return 100 * std::sqrt(p * (1 - p) / double(n));
}

// Results no chances of the model's form give: every game with less than a rook on
// the board drawn, and none won by the side behind.
int lopsided(const drawnPosition &d) {
    if (d.material < 5) return 1;
    return d.result == (d.v >= wdlBuiltIn.shift ? 0 : 2) ? 1 : d.result;
}

}  // namespace

// 20,000 positions of every material count, their results drawn from the built-in
// model: the fit on 80 % of them predicts the last 20 % as that model does, and the
// engine's model there is off from the results by no more than sampling noise.
TEST(WdlFit, FindsTheModelThatDrewTheResults) {
    TempDir dir;
    const std::string data = dir.file("drawn.txt");
    const std::vector<drawnPosition> drawn = writeDrawnResults(data, 20000, 2024);
    ASSERT_EQ(drawn.size(), 20000u);
    const size_t fitted = 16000;
    const commandRun fit = runFit(dir, "'" + data + "' -hold 20");
    const commandRun engine = runFit(dir, "'" + data + "' -hold 20 -engine 1");
    ASSERT_EQ(fit.status, 0) << fit.err;
    ASSERT_EQ(engine.status, 0) << engine.err;
    for (const std::string *out : {&fit.out, &engine.out})
        EXPECT_EQ(out->find("20000 positions: 16000 fitted, 4000 held out\n"), 0u) << *out;

    // The engine's loss is the one worked out here from each position's score, material and
    // result for the side to move: the tool reads the file as it was written.
    const double truthFitted = builtInLoss(drawn, 0, fitted), truthHeld = builtInLoss(drawn, fitted, drawn.size());
    EXPECT_NEAR(numberAfter(engine.out, "log loss of the engine's model: held out "), truthHeld, 0.6e-5);
    // The most likely model does better than the true one on the positions it was fitted
    // to (by some 20 / (2 x 16,000) = 0.0006 for twenty numbers); a search that stops short
    // of it shows here. On new positions it loses about as much to the truth, give or take
    // the noise of 4,000 positions: from -0.0011 to 0.0018 over 26 seeds.
    const double fitLoss = numberAfter(fit.out, "log loss: fitted "), heldLoss = numberAfter(fit.out, ", held out ");
    EXPECT_LT(fitLoss, truthFitted);
    EXPECT_NEAR(heldLoss, truthHeld, 0.003);

    const std::vector<std::vector<tableRow>> fitTables = tablesOf(fit.out), engineTables = tablesOf(engine.out);
    ASSERT_EQ(fitTables.size(), 2u) << fit.out;         // fitted, held out
    ASSERT_EQ(engineTables.size(), 2u) << engine.out;   // held out by score, by material
    const std::vector<tableRow> &heldFit = fitTables[1], &heldTruth = engineTables[0];
    ASSERT_EQ(heldFit.size(), 11u);
    ASSERT_EQ(heldTruth.size(), 11u);
    EXPECT_EQ(engineTables[1].size(), 10u);
    for (const std::vector<tableRow> *t : {&fitTables[0], &heldFit, &heldTruth, &engineTables[1]}) {
        long n = 0;
        for (const tableRow &r : *t) n += r.n;
        EXPECT_EQ(n, t == &fitTables[0] ? long(fitted) : long(drawn.size() - fitted));
    }
    for (size_t b = 0; b < heldFit.size(); b++) {
        const tableRow &f = heldFit[b], &e = heldTruth[b];
        SCOPED_TRACE(f.range);
        EXPECT_EQ(f.range, e.range);
        EXPECT_EQ(f.n, e.n);
        EXPECT_EQ(f.observedText, e.observedText);
        // The fit's chances in a bin are pinned by the fitted positions in and near it, some
        // four times the bin's n: within two standard errors of a share of 4n positions, and
        // the table's rounding. Pooled by the model's form, the fit does better than that:
        // at most 0.8 of it over 26 seeds.
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(f.predicted[k], e.predicted[k], 2 * standardError(e.predicted[k], 4 * e.n) + 0.1) << k;
    }
    // The true model against the results it drew: four standard errors of a share of the
    // bin's positions, two positions more for the rare outcomes (a share near 0 is far from
    // normal), and the rounding.
    for (const std::vector<tableRow> &t : engineTables)
        for (const tableRow &r : t) {
            SCOPED_TRACE(r.range);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(r.observed[k], r.predicted[k], 4 * standardError(r.predicted[k], r.n) + 200.0 / r.n + 0.1)
                    << k;
        }
}

// Such games pull the draw knots above 1 and the splits below it, where the model
// no longer takes them as they are: the fit holds them to where it does.
TEST(WdlFit, HoldsEachKnotWhereTheModelTakesIt) {
    TempDir dir;
    const std::string data = dir.file("lopsided.txt");
    writeDrawnResults(data, 3000, 7, lopsided);
    const commandRun fit = runFit(dir, "'" + data + "' -hold 0");
    ASSERT_EQ(fit.status, 0) << fit.err;
    std::istringstream in(fit.out);
    std::map<std::string, std::vector<double>> lanes;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        for (double v; words >> v;) lanes[name].push_back(v);
    }
    ASSERT_EQ(lanes["draw"].size(), size_t(WDL_KNOTS)) << fit.out;
    ASSERT_EQ(lanes["width"].size(), size_t(WDL_KNOTS)) << fit.out;
    ASSERT_EQ(lanes["split"].size(), size_t(WDL_KNOTS)) << fit.out;
    for (int k = 0; k < WDL_KNOTS; k++) {
        SCOPED_TRACE(wdlKnots[k]);
        EXPECT_GE(lanes["draw"][k], 0);
        EXPECT_LE(lanes["draw"][k], 1);
        EXPECT_GE(lanes["width"][k], 1);
        EXPECT_GE(lanes["split"][k], 1);
    }
}

// What goes wrong is said on standard error, with status 1 for the data and 2
// for the command line.
TEST(WdlFit, ErrorsSayWhatWentWrong) {
    TempDir dir;
    const std::string data = dir.file("drawn.txt"), bad = dir.file("bad.txt"), empty = dir.file("empty.txt"),
                      one = dir.file("one.txt"), missing = dir.file("missing.txt");
    writeDrawnResults(data, 10, 5);
    writeDrawnResults(one, 1, 5);
    std::ofstream(bad) << "# a comment\n8/8/8/8/8/8/8/k6K w - - 1/2-1/2\nnot a position\n";
    std::ofstream(empty) << "# nothing but a comment\n";
    const std::string usage = "usage: wdlfit DATA [-hold PERCENT] [-engine 1]\n",
                      holdRange = "wdlfit: -hold takes a share from 0 to 100 (below 100 for a fit, above 0 with -engine 1)\n";
    const struct {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"", 2, usage},
        {"'" + data + "' -hold", 2, usage},
        {"'" + data + "' -hol 10", 2, usage},
        {"'" + data + "' -engine 2", 2, usage},
        {"'" + missing + "'", 1, "wdlfit: " + missing + ": cannot be read\n"},
        {"'" + bad + "'", 1, "wdlfit: " + bad + ":3: not a FEN and a result\n"},
        {"'" + empty + "' -engine 1", 1, "wdlfit: no positions in " + empty + "\n"},
        {std::string("'") + dir.path + "'", 1, std::string("wdlfit: no positions in ") + dir.path + "\n"},
        {"'" + one + "' -hold 50", 1, "wdlfit: " + one + ": too few positions for -hold 50\n"},
        {"'" + one + "' -hold 50 -engine 1", 0, ""},
        {"'" + data + "' -hold 150", 2, holdRange},
        {"'" + data + "' -hold -1", 2, holdRange},
        {"'" + data + "' -hold 20x", 2, holdRange},
        {"'" + data + "' -hold abc", 2, holdRange},
        {"'" + data + "' -hold 100", 2, holdRange},
        {"'" + data + "' -hold 0 -engine 1", 2, holdRange},
        {"'" + missing + "' -hold 150", 2, holdRange},   // the command line first
        {"'" + data + "' -hold 100 -engine 1", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const commandRun r = runFit(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.status) EXPECT_EQ(r.out, "");
        else EXPECT_NE(r.out.find("held out\n"), std::string::npos) << r.out;
    }
}
