// The pawn structure and its table.
#include <gtest/gtest.h>

#include <vector>

#include "eval.h"
#include "testutil.h"

namespace {

struct pawnCase {
    const char *fen;
    int mid, end;
};

const pawnCase pawnCases[] = {
    {"", 0, 0},
    {"4k3/8/8/8/8/8/P1P1P1P1/4K3 w - - 0 1", -14, -338},   // four islands a to g
    {"4k3/8/8/8/8/8/1P1P1P1P/4K3 w - - 0 1", -14, -368},   // four islands b to h
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", 374, 233},         // a lone passer
    {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", 0, 0},
    {"4k3/8/8/8/8/8/PP6/K7 w - - 0 1", 800, 136},          // walled-in king
    {"4k3/8/8/8/8/8/P7/K7 w - - 0 1", 424, -17},           // one square free
    {"4k3/8/8/8/8/8/PN6/K7 w - - 0 1", 424, -17},          // a knight is no pawn
    // c3 backward with its stop square attacked and open; d4 a candidate; b5, e6 isolated.
    {"6k1/8/4p3/1p6/3P4/2P5/8/6K1 w - - 0 1", 320, 408},
    // Doubled isolated pawns facing a pawn on their file.
    {"6k1/p7/8/8/8/P7/P7/6K1 w - - 0 1", -75, -105},
    // c2 backward behind a blocker; d3 passed in its own half.
    {"6k1/8/8/8/8/2pP4/2P5/6K1 w - - 0 1", 54, 63},
};

struct passerCase {
    const char *fen;
    std::vector<int> white, black;
};

const passerCase passerCases[] = {
    {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", {D5}, {}},
    {"4k3/8/5P2/3P4/8/8/8/4K3 w - - 0 1", {D5, F6}, {}},
    {"4k3/8/8/8/3p4/8/p7/4K3 w - - 0 1", {}, {A2, D4}},
    {"4k3/8/8/8/8/3P4/8/4K3 w - - 0 1", {}, {}},             // own half: not listed
    {"4k3/8/3p4/3P4/8/8/8/4K3 w - - 0 1", {}, {}},           // blocked: not passed
    {"4k3/2p5/8/3P4/8/8/8/4K3 w - - 0 1", {}, {}},           // c7 can still take it
    {"4k3/4p3/8/3P4/8/8/8/4K3 w - - 0 1", {}, {}},
    {"4k3/8/8/3P4/2p5/8/8/4K3 w - - 0 1", {D5}, {C4}},       // pawns that passed each other
};

}  // namespace

TEST(PawnStructure, WorkedCases) {
    initEngineTables();
    for (const pawnCase &c : pawnCases) {
        SCOPED_TRACE(c.fen);
        position p = fenPos(c.fen);
        pawnEntry *e = nullptr;
        scorePair s = pawnStructure(&mainTables, &p, &e);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(getMidVal(s), c.mid);
        EXPECT_EQ(getEndVal(s), c.end);
        EXPECT_EQ(e->score, s);
        EXPECT_EQ(e->key, p.pawnKey);
    }
}

TEST(PawnStructure, PassersInTheEnemyHalf) {
    initEngineTables();
    for (const passerCase &c : passerCases) {
        SCOPED_TRACE(c.fen);
        position p = fenPos(c.fen);
        pawnEntry *e = nullptr;
        pawnStructure(&mainTables, &p, &e);
        for (int side = 0; side < 2; side++) {
            const std::vector<int> &want = side == WHITE ? c.white : c.black;
            for (int i = 0; i < 8; i++)
                EXPECT_EQ(e->passers[side][i], i < int(want.size()) ? want[i] : 0) << side << " " << i;
        }
    }
}

TEST(PawnStructure, ColourMirrorNegates) {
    initEngineTables();
    const char *fens[][2] = {
        {"4k3/pp3p1p/2p3p1/3P4/1P6/P4PP1/7P/6K1 w - - 0 1", "6k1/7p/p4pp1/1p6/3p4/2P3P1/PP3P1P/4K3 b - - 0 1"},
        {"r3k3/1p1p4/p1p2ppp/8/2P5/1P3P2/P2P2PP/4K3 w - - 0 1", "4k3/p2p2pp/1p3p2/2p5/8/P1P2PPP/1P1P4/R3K3 b - - 0 1"},
    };
    for (auto &f : fens) {
        position a = fenPos(f[0]), b = fenPos(f[1]);
        pawnEntry *e;
        scorePair sa = pawnStructure(&mainTables, &a, &e);
        scorePair sb = pawnStructure(&mainTables, &b, &e);
        EXPECT_EQ(sa, spNeg(sb)) << f[0];
    }
}

TEST(PawnStructure, TableHitIgnoresOtherPieces) {
    initEngineTables();
    position a = fenPos("");
    position b = fenPos("r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKB1R w KQkq - 0 1");
    ASSERT_EQ(a.pawnKey, b.pawnKey);
    pawnEntry *ea, *eb;
    pawnStructure(&mainTables, &a, &ea);
    uint64_t probes = mainTables.eprobes, hits = mainTables.ehits;
    ea->score = W2(11, 22);  // mark the entry: a hit must hand it back unchanged
    scorePair s = pawnStructure(&mainTables, &b, &eb);
    EXPECT_EQ(eb, ea);
    EXPECT_EQ(s, W2(11, 22));
    EXPECT_EQ(mainTables.eprobes, probes + 1);
    EXPECT_EQ(mainTables.ehits, hits + 1);
    // A rebuild empties the table, so the next probe computes afresh.
    reInitEval();
    s = pawnStructure(&mainTables, &b, &eb);
    EXPECT_EQ(s, W2(0, 0));
    EXPECT_EQ(mainTables.ehits, hits + 1);
}
