// The weight tuner: its training data, and gen and fit from end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "testutil.h"
#include "search.h"
#include "transposition.h"
#include "tuner.h"

namespace {

commandRun runTune(const TempDir &dir, const std::string &args) {
    return runCommand(std::string("'") + YORLTUNE_PATH + "' " + args, dir.file("tune.err"));
}

// The built-in weights come back after each test.
class Tuner : public ::testing::Test {
protected:
    scorePair saved[WEIGHT_COUNT];
    void SetUp() override {
        initEngineTables();
        for (int i = 0; i < WEIGHT_COUNT; i++) saved[i] = *weightNames[i].weight;
    }
    void TearDown() override {
        for (int i = 0; i < WEIGHT_COUNT; i++) *weightNames[i].weight = saved[i];
        reInitEval();
    }
};

std::string openingsPath() { return std::string(SOURCE_DIR) + "/openings/8moves_v3-tune.epd"; }

// Reads the scale and the fitted error from the header a fit writes.
void fittedFigures(const std::string &file, double *scale, double *start, double *fitted) {
    std::string text = slurp(file);
    size_t s = text.find("# scale "), e = text.find("# error ");
    ASSERT_NE(s, std::string::npos) << text;
    ASSERT_NE(e, std::string::npos) << text;
    ASSERT_EQ(sscanf(text.c_str() + s, "# scale %lf", scale), 1);
    ASSERT_EQ(sscanf(text.c_str() + e, "# error %lf at the start, %lf fitted", start, fitted), 2);
}

// Plays 60 games from the openings file and reads back what gen wrote, every
// position of it quiet however the games began.
void genQuietData(const TempDir &dir, const std::string &openings, int seed, const std::string &data,
                  std::vector<trainingPosition> *positions) {
    commandRun gen = runTune(dir, "gen -o '" + data + "' -games 60 -depth 3 -jobs 2 -seed " + std::to_string(seed) +
                                   " -openings '" + openings + "'");
    ASSERT_EQ(gen.status, 0) << gen.err;
    std::vector<std::string> header;
    std::string err;
    ASSERT_TRUE(readTrainingData(data, positions, &header, &err)) << err;
    ASSERT_GT(positions->size(), 1500u);
    EXPECT_NE(gen.out.find("gen: " + std::to_string(positions->size()) + " positions from 60 games"),
              std::string::npos) << gen.out;
    ASSERT_FALSE(header.empty());
    EXPECT_NE(header[0].find("60 games, depth 3"), std::string::npos) << header[0];

    int results[3] = {};
    for (trainingPosition &t : *positions) {
        ASSERT_TRUE(t.searched) << fenOf(&t.pos);
        t.pos.sc = getSC(&t.pos);
        ASSERT_TRUE(isQuiet(&t.pos)) << fenOf(&t.pos);
        results[int(t.result * 2)]++;
    }
    EXPECT_GT(results[0] + results[2], 0);
}

TEST_F(Tuner, GenAndFitFromEndToEnd) {
    TempDir dir;
    std::string data = dir.file("data.txt"), tuned = dir.file("tuned.txt");
    // From the start position alone, seed 8 once let a position through that
    // the killers of the game's last search had called quiet.
    std::ofstream(dir.file("start.epd")) << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n";
    std::vector<trainingPosition> fromStart;
    genQuietData(dir, dir.file("start.epd"), 8, dir.file("start.txt"), &fromStart);
    std::vector<trainingPosition> positions;
    genQuietData(dir, openingsPath(), 5, data, &positions);
    if (HasFatalFailure()) return;

    for (const char *method : {"coordinate", "descent"}) {
        SCOPED_TRACE(method);
        for (int i = 0; i < WEIGHT_COUNT; i++) *weightNames[i].weight = saved[i];
        reInitEval();
        commandRun fit = runTune(dir, "fit '" + data + "' -o '" + tuned + "' -iterations 3 -fix pval,hmb -method " +
                                          method);
        ASSERT_EQ(fit.status, 0) << fit.err;
        EXPECT_NE(fit.err.find("fit: pass 3, error "), std::string::npos) << fit.err;
        double scale, start, fitted;
        fittedFigures(tuned, &scale, &start, &fitted);
        EXPECT_LT(fitted, start);

        // The file is a personality file that gives the error it claims, and the
        // defaults give the error it started from.
        std::vector<int> scores;
        evaluateAll(positions, &scores);
        EXPECT_NEAR(meanError(positions, scores, scale), start, 1e-6);
        EXPECT_NEAR(fitScale(positions, scores), scale, 1e-3);
        readPersonality(tuned.c_str());
        evaluateAll(positions, &scores);
        EXPECT_NEAR(meanError(positions, scores, scale), fitted, 1e-6);
        // Fixed weights keep their values.
        EXPECT_EQ(pval, saved[21]);
        EXPECT_EQ(hmb, saved[42]);
        EXPECT_NE(slurp(tuned).find("fixed: pval,hmb"), std::string::npos);
        EXPECT_EQ(slurp(tuned).find("# gradient descent: 200 steps a pass") != std::string::npos,
                  std::string(method) == "descent");
    }
}

TEST_F(Tuner, QuietPositions) {
    struct quietCase {
        const char *fen;
        bool quiet;
    };
    const quietCase cases[] = {
        {"", true},
        {"3r4/p7/1p3N1k/2p1PB2/P1P4P/2b2KP1/8/8 b - -", false},   // Bxe5 wins a pawn
        {"3r4/p7/1p3N1k/2p1PB2/P1P4P/2b2KP1/8/8 w - -", true},
        {"4k3/8/8/8/8/8/3q4/4K3 w - -", false},                    // in check
        // Re4+ gains; Kc5 tried first as an evasion killer hid it.
        {"8/8/3PR3/1p6/3k4/4pPPK/3r3P/8 w - -", false},
    };
    hashMeg = 8;
    if (!hashtable.buckets) ttabMakeHashTable(&hashtable, hashMeg);
    for (const quietCase &c : cases) {
        position p = evalPos(c.fen);
        p.inCheck = fasterInCheck(&p, sideToMove(&p));
        EXPECT_EQ(isQuiet(&p), c.quiet) << c.fen;
        // What deeper searches left in the table does not count.
        uciBeginSearch(&p, 31622400.0, 5);
        EXPECT_EQ(isQuiet(&p), c.quiet) << c.fen << " after a search";
        // Nor do the killers a search leaves, nor does the test disturb them.
        searchThread &t = mainThread;
        for (int h = 0; h < 128; h++) t.oa[h] = t.ob[h] = newMove(D4, C5, MT_NORMAL);
        EXPECT_EQ(isQuiet(&p), c.quiet) << c.fen << " with Kc5 as the evasion killer";
        EXPECT_EQ(t.oa[1], newMove(D4, C5, MT_NORMAL));
    }
    memset(mainThread.oa, 0, sizeof mainThread.oa);
    memset(mainThread.ob, 0, sizeof mainThread.ob);
}

TEST_F(Tuner, GenIsRepeatable) {
    TempDir dir;
    std::string args = " -games 6 -depth 2 -jobs 2 -seed 9 -openings '" + openingsPath() + "'";
    ASSERT_EQ(runTune(dir, "gen -o '" + dir.file("a.txt") + "'" + args).status, 0);
    ASSERT_EQ(runTune(dir, "gen -o '" + dir.file("b.txt") + "'" + args).status, 0);
    std::string a = slurp(dir.file("a.txt"));
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, slurp(dir.file("b.txt")));
}

// Weights whose terms never occur in the data stay where they were.
TEST_F(Tuner, WeightsTheDataDoesNotMoveStay) {
    TempDir dir;
    std::string data = dir.file("minor.txt"), tuned = dir.file("tuned.txt");
    // Kings, pawns and knights only; the side with the extra knight wins.
    std::ofstream(data) << "# knights only\n"
                           "4k3/ppp5/8/8/8/2N5/PPP5/4K3 w - - 1-0\n"
                           "4k3/ppp5/8/8/3N4/8/PPP5/4K3 b - - 1-0\n"
                           "4k3/ppp5/2n5/8/8/8/PPP5/4K3 w - - 0-1\n"
                           "4k3/ppp5/8/3n4/8/8/PPP5/4K3 w - - 0-1\n"
                           "4k3/ppp5/8/8/8/8/PPP5/4K3 w - - 1/2-1/2\n"
                           "4k3/pp6/8/8/8/8/PPP5/4K3 b - - 1-0\n"
                           "4k3/ppp5/8/8/8/8/PP6/4K3 w - - 0-1\n";
    commandRun fit = runTune(dir, "fit '" + data + "' -o '" + tuned + "' -iterations 4 -quiet 1");
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_EQ(fit.err, "");
    readPersonality(tuned.c_str());
    const char *untouched[] = {"ropen", "rhalf", "rmob", "rwp", "rpair", "qpair", "rtabm", "qtabm", "btabm",
                               "rval", "qval", "bval", "bmob", "qmob", "bpair", "bwp", "outpost"};
    for (const char *name : untouched) {
        for (int i = 0; i < WEIGHT_COUNT; i++) {
            if (std::string(weightNames[i].name) == name) {
                EXPECT_EQ(*weightNames[i].weight, saved[i]) << name;
            }
        }
    }
    EXPECT_NE(nval, saved[22]);   // the data is all about knights
    EXPECT_NE(slurp(tuned).find("# data: knights only"), std::string::npos);
}

// The held-out tail decides which pass's weights are kept, and the pull holds
// lanes near their start.
TEST_F(Tuner, HeldOutPositionsAndPull) {
    TempDir dir;
    // Four positions where the extra knight wins, then the same four again as
    // the held-out half, with the results kept or reversed.
    const char *knightUp[] = {"4k3/ppp5/8/8/8/2N5/PPP5/4K3 w - -", "4k3/ppp5/8/8/3N4/8/PPP5/4K3 b - -",
                              "4k3/ppp5/8/8/8/5N2/PPP5/4K3 w - -", "4k3/ppp5/8/8/4N3/8/PPP5/4K3 b - -"};
    auto write = [&](const char *name, bool holdAgrees) {
        std::ofstream f(dir.file(name));
        for (int copy = 0; copy < 2; copy++)
            for (const char *fen : knightUp) f << fen << " " << (copy == 1 && !holdAgrees ? "0-1" : "1-0") << "\n";
        return dir.file(name);
    };
    struct holdCase {
        bool holdAgrees;
        double pull;
        bool nvalMoves;
    };
    const holdCase cases[] = {
        {true, 0, true},     // the held-out games say the same: the fit goes on
        {false, 0, false},   // they say the opposite: the start is the best there
        {true, 1e6, false},  // a pull this strong outweighs any gain
    };
    for (const holdCase &c : cases) {
        std::vector<trainingPosition> data;
        std::string err;
        ASSERT_TRUE(readTrainingData(write("d.txt", c.holdAgrees), &data, nullptr, &err)) << err;
        for (int i = 0; i < WEIGHT_COUNT; i++) *weightNames[i].weight = saved[i];
        reInitEval();
        fitSettings s;
        s.iterations = 6;
        s.progress = false;
        s.holdPercent = 50;
        s.pull = c.pull;
        fitResult r = fitWeights(data, s);
        SCOPED_TRACE(testing::Message() << "agrees " << c.holdAgrees << ", pull " << c.pull);
        EXPECT_EQ(r.held, 4u);
        EXPECT_EQ(nval != saved[22], c.nvalMoves);
        EXPECT_EQ(r.keptPass > 0, c.nvalMoves);
        EXPECT_EQ(r.moved > 0, c.nvalMoves);
        if (c.nvalMoves) {
            EXPECT_LT(r.holdError, r.holdStartError);
            EXPECT_LT(r.error, r.startError);
        } else {
            EXPECT_EQ(r.holdError, r.holdStartError);
            EXPECT_EQ(r.error, r.startError);
            // Three passes without a gain on the held-out positions end the fit.
            if (c.pull == 0) {
                EXPECT_LE(r.passes, 4);
            }
        }
    }
}

TEST_F(Tuner, DataThatCannotBeRead) {
    TempDir dir;
    struct badCase {
        const char *text, *reason;
    };
    const badCase cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 2-0\n", "bad.txt:1: not a FEN and a result"},
        {"# fine\n4k3/8/8/8/8/8/8/4K3 w - -\n", "bad.txt:2: not a FEN and a result"},
        {"4k3/8/8/8/8/8/8/4K3 x - - 1-0\n", "bad.txt:1: bad side to move"},
        {"4k3/8/8/8/8/8/8/8 w - - 1-0\n", "bad.txt:1: "},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12x 1-0\n", "bad.txt:1: not a FEN, a score and a result"},
    };
    for (const badCase &c : cases) {
        std::ofstream(dir.file("bad.txt")) << c.text;
        std::vector<trainingPosition> out;
        std::string err;
        EXPECT_FALSE(readTrainingData(dir.file("bad.txt"), &out, nullptr, &err)) << c.text;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    std::vector<trainingPosition> out;
    std::string err;
    EXPECT_FALSE(readTrainingData(dir.file("missing.txt"), &out, nullptr, &err));
    EXPECT_NE(err.find("missing.txt: cannot be read"), std::string::npos);
    commandRun r = runTune(dir, "fit '" + dir.file("bad.txt") + "' -o '" + dir.file("x.txt") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.txt:1: "), std::string::npos) << r.err;
}

// Every shipped personality names each weight once under a comment header,
// and the engine reads back exactly the values written.
TEST_F(Tuner, ShippedPersonalitiesAreComplete) {
    const char *files[] = {"tuned.txt", "aggressive.txt", "solid.txt"};
    for (const char *name : files) {
        std::string path = std::string(SOURCE_DIR) + "/personalities/" + name;
        std::ifstream f(path);
        ASSERT_TRUE(f.good()) << path;
        std::string line;
        ASSERT_TRUE(std::getline(f, line));
        EXPECT_EQ(line.rfind("# ", 0), 0u) << path;
        int seen[WEIGHT_COUNT] = {};
        int values[WEIGHT_COUNT][2] = {};
        for (; std::getline(f, line);) {
            if (line.empty() || line[0] == '#') continue;
            char key[32];
            int mid, end;
            ASSERT_EQ(sscanf(line.c_str(), "%31s %d %d", key, &mid, &end), 3) << path << ": " << line;
            bool known = false;
            for (int i = 0; i < WEIGHT_COUNT; i++)
                if (std::string(weightNames[i].name) == key) seen[i]++, values[i][0] = mid, values[i][1] = end, known = true;
            EXPECT_TRUE(known) << path << ": " << key;
        }
        readPersonality(path.c_str());
        for (int i = 0; i < WEIGHT_COUNT; i++) {
            EXPECT_EQ(seen[i], 1) << path << ": " << weightNames[i].name;
            EXPECT_EQ(*weightNames[i].weight, W2(values[i][0], values[i][1])) << path << ": " << weightNames[i].name;
        }
    }
}

}  // namespace

namespace {

// Positions of every kind: the whole sample of openings, and endings with passed pawns,
// opposite bishops, few pawns and a bitbase position.
std::vector<trainingPosition> mixedPositions() {
    std::vector<trainingPosition> out;
    std::vector<std::string> fens;
    std::ifstream f(std::string(SOURCE_DIR) + "/openings/8moves_v3-sample.epd");
    for (std::string line; std::getline(f, line);) {
        std::istringstream w(line);
        std::string a, b, c, d;
        if (w >> a >> b >> c >> d) fens.push_back(a + " " + b + " " + c + " " + d);
    }
    const char *endings[] = {"8/5k2/8/1P6/8/8/4K3/8 w - -",          "8/2k5/8/8/3P4/8/2PK4/8 b - -",
                             "4k3/8/3b4/8/8/4B3/5PPP/6K1 w - -",      "2r3k1/5ppp/8/1PP5/8/8/5PPP/3R2K1 w - -",
                             "8/8/4k3/8/2P5/8/4K3/8 w - -",           "6k1/8/8/3PP3/8/8/8/2q3K1 b - -",
                             "r4rk1/1pp2ppp/p1n5/3Pp3/4P1b1/2N2N2/PP3PPP/R4RK1 b - -"};
    for (const char *e : endings) fens.push_back(e);
    for (const std::string &fen : fens) {
        trainingPosition t{};
        if (!fenToPosition(&t.pos, fen.c_str())) continue;
        t.pos.prev = nullptr;
        t.pos.inCheck = fasterInCheck(&t.pos, sideToMove(&t.pos));
        t.pos.stage = getSTAGE(&t.pos);
        t.result = 0.5f;
        out.push_back(t);
    }
    return out;
}

}  // namespace

// The linear model of the evaluation gives the engine's own score when the
// weights move, every lane at once, within the engine's roundings.
TEST_F(Tuner, LinearModelFollowsTheEvaluation) {
    std::vector<trainingPosition> data = mixedPositions();
    ASSERT_GT(data.size(), 350u);
    linearEval m;
    linearise(data, &m);
    ASSERT_EQ(m.base.size(), data.size());
    std::vector<int> scores;
    evaluateAll(data, &scores);
    for (size_t j = 0; j < data.size(); j++) ASSERT_EQ(m.base[j], scores[j]) << fenOf(&data[j].pos);

    // Each lane alone, up and down, then every lane at once a few times.
    std::mt19937 rng(3);
    int reached = 0;
    for (int trial = 0; trial < 2 * LANE_COUNT + 4; trial++) {
        double d[LANE_COUNT] = {};
        const int only = trial < 2 * LANE_COUNT ? trial / 2 : -1;
        for (int i = 0; i < LANE_COUNT; i++) {
            if (only >= 0 && i != only) continue;
            const int v = i % 2 ? getEndVal(saved[i / 2]) : getMidVal(saved[i / 2]);
            const int sign = only >= 0 ? (trial % 2 ? 1 : -1) : (rng() % 2 ? 1 : -1);
            d[i] = sign * ((std::abs(v) + 100) / 10);
        }
        for (int i = 0; i < WEIGHT_COUNT; i++)
            *weightNames[i].weight = W2(getMidVal(saved[i]) + int(d[2 * i]), getEndVal(saved[i]) + int(d[2 * i + 1]));
        reInitEval();
        std::vector<int> moved;
        evaluateAll(data, &moved);
        double worst = 0, sum = 0;
        bool changed = false;
        for (size_t j = 0; j < data.size(); j++) {
            double model = m.base[j];
            for (uint32_t e = m.first[j]; e < m.first[j + 1]; e++) model += m.coefficient[e] * d[m.lane[e]];
            worst = std::max(worst, std::abs(model - moved[j]));
            sum += std::abs(model - moved[j]);
            changed |= moved[j] != scores[j];
        }
        reached += changed;
        SCOPED_TRACE(testing::Message() << "lane " << only);
        EXPECT_LE(worst, only >= 0 ? 2.0 : 3.0);
        EXPECT_LE(sum / double(data.size()), only >= 0 ? 0.5 : 0.75);
    }
    // Only the lanes no position here reaches leave every score as it was.
    EXPECT_GE(reached, 2 * LANE_COUNT - 10);
}

// Gradient descent lowers the error on a small made-up data set, leaves the
// weights the data never touches, and the pull holds the others nearer the
// defaults the stronger it is.
TEST_F(Tuner, DescentLowersTheErrorAndThePullHolds) {
    // An extra pawn wins, an extra knight only draws: the data says a knight
    // is worth far less than the defaults do.
    const char *lines[] = {"4k3/ppp5/8/8/8/2N5/PPP5/4K3 w - - 1/2-1/2", "4k3/ppp5/8/8/3N4/8/PPP5/4K3 b - - 1/2-1/2",
                           "4k3/ppp5/2n5/8/8/8/PPP5/4K3 w - - 1/2-1/2", "4k3/ppp5/8/3n4/8/8/PPP5/4K3 w - - 1/2-1/2",
                           "4k3/ppp5/8/8/8/8/PPP5/4K3 w - - 1/2-1/2",   "4k3/pp6/8/8/8/8/PPP5/4K3 b - - 1-0",
                           "4k3/ppp5/8/8/8/8/PP6/4K3 w - - 0-1",        "4k3/1pp5/8/8/8/8/PPP5/4K3 w - - 1-0"};
    TempDir dir;
    {
        std::ofstream f(dir.file("d.txt"));
        for (const char *l : lines) f << l << "\n";
    }
    const int nvalIndex = 22;
    ASSERT_STREQ(weightNames[nvalIndex].name, "nval");
    double lastMove = 1e9, lastError = 0;
    for (double pull : {0.0, 0.05, 1e6}) {
        SCOPED_TRACE(testing::Message() << "pull " << pull);
        std::vector<trainingPosition> data;
        std::string err;
        ASSERT_TRUE(readTrainingData(dir.file("d.txt"), &data, nullptr, &err)) << err;
        for (int i = 0; i < WEIGHT_COUNT; i++) *weightNames[i].weight = saved[i];
        reInitEval();
        fitSettings s;
        s.iterations = 10;
        s.progress = false;
        s.descent = true;
        s.pull = pull;
        s.descentRate = 0.01;
        fitResult r = fitWeights(data, s);
        // Its distance from the defaults, each lane in units of (|default| + 100).
        double distance = 0;
        for (int i = 0; i < WEIGHT_COUNT; i++)
            for (int l = 0; l < 2; l++) {
                const int d = l ? getEndVal(saved[i]) : getMidVal(saved[i]);
                distance += std::pow((r.weights.v[i][l] - d) / (std::abs(d) + 100.0), 2);
            }
        // Closer to the defaults for a higher error on the data.
        EXPECT_LT(distance, lastMove);
        EXPECT_GT(r.error, lastError);
        lastMove = distance, lastError = r.error;
        if (pull < 1e6) {
            EXPECT_LT(r.error, r.startError * (pull == 0 ? 0.5 : 0.9));
            EXPECT_LT(getEndVal(nval), getEndVal(saved[nvalIndex]));
        } else {
            EXPECT_EQ(r.moved, 0);
            EXPECT_EQ(r.error, r.startError);
        }
        // The weights in use are the ones fitted, and the ones no term of the
        // data reaches stay.
        EXPECT_EQ(getMidVal(nval), r.weights.v[nvalIndex][0]);
        for (const char *name : {"rval", "qval", "bval", "ropen", "qmob", "bpair", "rpair"}) {
            for (int i = 0; i < WEIGHT_COUNT; i++) {
                if (std::string(weightNames[i].name) == name) {
                    EXPECT_EQ(*weightNames[i].weight, saved[i]) << name;
                }
            }
        }
    }
}

// The target can blend the search score gen wrote with the game's result.
TEST_F(Tuner, SearchScoresBlendWithTheResults) {
    TempDir dir;
    std::ofstream(dir.file("d.txt")) << "4k3/ppp5/8/8/8/2N5/PPP5/4K3 w - - 400 1-0\n"
                                        "4k3/ppp5/8/8/8/8/PPP5/4K3 b - - 0 0-1\n"
                                        "4k3/pp6/8/8/8/8/PPP5/4K3 w - - -100 1/2-1/2\n";
    std::vector<trainingPosition> data;
    std::string err;
    ASSERT_TRUE(readTrainingData(dir.file("d.txt"), &data, nullptr, &err)) << err;
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0].score, 400);
    EXPECT_EQ(data[2].score, -100);
    struct blendCase {
        double share;
        float want[3];
    };
    // At k = 1, 400 centipawns expect 10/11 and -100 expect 1 / (1 + 10^0.25).
    const double minus100 = 1 / (1 + std::pow(10.0, 0.25));
    const blendCase cases[] = {
        {0, {1, 0, 0.5f}},
        {1, {float(10.0 / 11), 0.5f, float(minus100)}},
        {0.25, {float(0.75 + 0.25 * 10.0 / 11), 0.125f, float(0.375 + 0.25 * minus100)}},
    };
    for (const blendCase &c : cases) {
        std::vector<trainingPosition> d = data;
        ASSERT_TRUE(blendTargets(d, c.share, 1.0));
        for (int i = 0; i < 3; i++) EXPECT_NEAR(d[i].result, c.want[i], 1e-6) << c.share << " " << i;
    }
    // A file without the scores cannot be blended; the fit says so.
    std::ofstream(dir.file("old.txt")) << "4k3/ppp5/8/8/8/2N5/PPP5/4K3 w - - 1-0\n";
    data.clear();
    ASSERT_TRUE(readTrainingData(dir.file("old.txt"), &data, nullptr, &err)) << err;
    EXPECT_FALSE(data[0].searched);
    EXPECT_FALSE(blendTargets(data, 0.5, 1.0));
    commandRun fit = runTune(dir, "fit '" + dir.file("old.txt") + "' -o '" + dir.file("t.txt") + "' -blend 0.5");
    EXPECT_EQ(fit.status, 1);
    EXPECT_NE(fit.err.find("old.txt has positions without a search score: no blend"), std::string::npos) << fit.err;
    fit = runTune(dir, "fit '" + dir.file("d.txt") + "' -o '" + dir.file("t.txt") + "' -blend 0.5 -iterations 1");
    EXPECT_EQ(fit.status, 0) << fit.err;
    EXPECT_NE(slurp(dir.file("t.txt")).find("# target: 0.5 of the search score blended with 0.5 of the result"),
              std::string::npos);
}
