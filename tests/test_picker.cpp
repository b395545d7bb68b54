#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "testutil.h"

namespace {

int sq(const char *s) { return (s[0] - 'a') + 8 * (s[1] - '1'); }

move mv(const char *s, int type = MT_NORMAL) { return newMove(sq(s), sq(s + 2), type); }

// Hands out every move of a node, as text, in picker order.
std::vector<std::string> pickAll(const position &p, int mode, move hash = 0, move k1 = 0,
                                 move k2 = 0) {
    genContext ctx;
    initGenContext(&p, &ctx, mode, hash, k1, k2);
    std::vector<std::string> out;
    for (move m; (m = nextMove(&ctx));) {
        out.push_back(moveText(m));
        if (out.size() > 300) break;
    }
    return out;
}

std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &t : v) s += (s.empty() ? "" : " ") + t;
    return s;
}

// Keeps the history counters of other tests out of these and these out of theirs.
class Picker : public ::testing::Test {
protected:
    uint64_t savedS[2][8][64], savedF[2][8][64];
    void SetUp() override {
        initEngineTables();
        std::memcpy(savedS, mainTables.his_s, sizeof mainTables.his_s);
        std::memcpy(savedF, mainTables.his_f, sizeof mainTables.his_f);
        std::memset(mainTables.his_s, 0, sizeof mainTables.his_s);
        std::memset(mainTables.his_f, 0, sizeof mainTables.his_f);
    }
    void TearDown() override {
        std::memcpy(mainTables.his_s, savedS, sizeof mainTables.his_s);
        std::memcpy(mainTables.his_f, savedF, sizeof mainTables.his_f);
    }
};

// White: Kh1 Qd1 Nb1 Pa2 Pe4; black: Kh8 Pc6 Pd5. exd5 wins, Qxd5 loses to cxd5.
const char *P1 = "7k/8/2p5/3p4/4P3/8/P7/1N1Q3K w - - 0 1";

TEST_F(Picker, FullWidthOrder) {
    mainTables.his_s[WHITE][QUEEN][sq("d3")] = 30;   // key 1981
    mainTables.his_s[WHITE][KNIGHT][sq("a3")] = 1;   // key 682
    mainTables.his_f[WHITE][KNIGHT][sq("a3")] = 1;
    mainTables.his_s[WHITE][PAWN][sq("e5")] = 1;     // key 409
    mainTables.his_f[WHITE][PAWN][sq("e5")] = 3;
    position p = fenPos(P1);
    EXPECT_EQ(joined(pickAll(p, 0, mv("b1c3"), mv("a2a4", MT_DOUBLE), mv("h1g1"))),
              "b1c3 "                                    // hash move
              "e4d5 "                                    // winning capture
              "a2a4 h1g1 "                               // killers
              "d1d3 b1a3 e4e5 "                          // quiet moves by history
              "a2a3 b1d2 d1e2 d1f3 d1g4 d1h5 d1c2 d1b3 d1a4 d1d2 d1d4 d1c1 d1e1 d1f1 d1g1 "
              "h1g2 h1h2 "                               // the rest in generation order
              "d1d5");                                   // the losing capture last
}

TEST_F(Picker, QuiescenceModesNeverHandOutLosingMoves) {
    position p = fenPos(P1);
    EXPECT_EQ(joined(pickAll(p, 2)), "e4d5");
    // Captures and checks: Qh5+ and Qd4+ after the capture; Qxd5 is dropped.
    EXPECT_EQ(joined(pickAll(p, 1)), "e4d5 d1h5 d1d4");
    EXPECT_EQ(joined(pickAll(p, 1, mv("d1d4"))), "d1d4 e4d5 d1h5");
    // Queen takes a pawn defended by a pawn: never in quiescence.
    position q = fenPos("7k/8/2p5/3p4/8/8/8/3Q3K w - - 0 1");
    EXPECT_EQ(joined(pickAll(q, 2)), "");
}

TEST_F(Picker, CapturesByVictimThenAttacker) {
    // d7d8q (29998), bxc5 pawn takes queen (78), Qxe7 queen takes queen (70),
    // Qxh2 queen takes pawn (6).
    position p = fenPos("8/3Pq3/7k/2q5/1P6/8/4Q2p/K7 w - - 0 1");
    EXPECT_EQ(joined(pickAll(p, 2)), "d7d8q b4c5 e2e7 e2h2");
}

TEST_F(Picker, EvasionOrder) {
    // The rook on e8 checks. Hash move Kf2 sorts first, the capture of the checker
    // next, then the evasion killers, then the rest; Ke2 and Ne4 lose material.
    position p = fenPos("R3r2k/8/8/3p4/8/2N5/8/4K3 w - - 0 1");
    ASSERT_EQ(p.inCheck, 1);
    EXPECT_EQ(joined(pickAll(p, 3, mv("e1f2"), mv("e1d2"), mv("c3e2"))),
              "e1f2 a8e8 e1d2 c3e2 e1d1 e1f1 e1e2 c3e4");
    // Without hash move or killers: generation order within equal keys.
    EXPECT_EQ(joined(pickAll(p, 3)), "a8e8 e1d1 e1f1 e1d2 e1f2 c3e2 e1e2 c3e4");
    // A hash move that is no evasion at all is not handed out in this mode.
    EXPECT_EQ(joined(pickAll(p, 3, mv("a8a7"))), "a8e8 e1d1 e1f1 e1d2 e1f2 c3e2 e1e2 c3e4");
}

TEST_F(Picker, CheckmateStillOffersTheKingsMoves) {
    position p = fenPos("7k/8/8/8/8/8/6PP/r6K w - - 0 1");
    ASSERT_EQ(p.inCheck, 1);
    EXPECT_EQ(joined(pickAll(p, 3)), "h1g1");
}

TEST_F(Picker, EmptyNodesAndFinishedContexts) {
    position p = fenPos("");
    EXPECT_EQ(joined(pickAll(p, 2)), "");
    EXPECT_EQ(joined(pickAll(p, 1)), "");
    genContext ctx;
    initGenContext(&p, &ctx, 2, 0, 0, 0);
    for (int i = 0; i < 20; i++) EXPECT_EQ(nextMove(&ctx), 0) << "call " << i;
}

TEST_F(Picker, EqualHistoryKeepsGenerationOrder) {
    for (int c = 0; c < 2; c++)
        for (int k = 1; k <= 6; k++)
            for (int s = 0; s < 64; s++) mainTables.his_s[c][k][s] = mainTables.his_f[c][k][s] = 5;
    position p = fenPos("");
    EXPECT_EQ(joined(pickAll(p, 0)),
              "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 b1a3 b1c3 g1f3 g1h3 "
              "a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4");
}

// In a middle game with 40 and more quiet moves and equal counters, the quiet moves come
// out grouped by generator: castling, single steps, knights, bishops, rooks, queens,
// king, double steps, each group by ascending origin.
TEST_F(Picker, ManyQuietMovesStayGrouped) {
    position p = fenPos("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    genContext ctx;
    initGenContext(&p, &ctx, 0, 0, 0, 0);
    const int s = p.ctm & 1;
    const bitboard enemy = p.bb[s ^ 1][0];
    int lastGroup = -1, lastFrom = -1, quiets = 0;
    for (move m; (m = nextMove(&ctx));) {
        if (ctx.stageCode != 5) continue;
        ASSERT_FALSE((enemy >> mvTo(m)) & 1) << moveText(m);
        quiets++;
        int kind = 0;
        for (int k = 1; k <= 6; k++)
            if ((p.bb[s][k] >> mvFrom(m)) & 1) kind = k;
        int group = mvType(m) == MT_CASTLE ? 0 : mvType(m) == MT_DOUBLE ? 7 : kind;
        ASSERT_GE(group, lastGroup) << moveText(m);
        if (group != lastGroup) lastFrom = -1;
        ASSERT_GE(mvFrom(m), lastFrom) << moveText(m);
        lastGroup = group, lastFrom = mvFrom(m);
    }
    EXPECT_GE(quiets, 40);
}

// Fifteen queens have 233 quiet moves, more than 224: the quiet stage must have the
// whole list to itself, since moves set aside by the exchange test are kept elsewhere.
TEST_F(Picker, MostQuietMovesFitTheList) {
    position p = fenPos("");
    ASSERT_TRUE(fenToPosition(&p, "knQ4Q/pp2Q3/KQ4Q1/3Q4/Q4Q1Q/Q1Q4Q/4Q3/1Q4Q1 w - - 0 1"));
    move all[MAX_GEN_ALL];
    int n = genAll(&p, all);
    std::vector<std::string> want;
    int quiet = 0;
    for (int i = 0; i < n; i++) {
        want.push_back(moveText(all[i]));
        quiet += !((p.bb[BLACK][0] >> mvTo(all[i])) & 1);
    }
    ASSERT_EQ(quiet, 233);
    std::vector<std::string> got = pickAll(p, 0);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

TEST_F(Picker, HashMoveAndKillerRules) {
    position p = fenPos(P1);
    // A capture equal to the hash move comes out once, first.
    std::vector<std::string> v = pickAll(p, 0, mv("e4d5"));
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], "e4d5");
    EXPECT_EQ(std::count(v.begin(), v.end(), "e4d5"), 1);
    // A killer equal to the hash move is handed out a second time.
    v = pickAll(p, 0, mv("b1c3"), mv("b1c3"));
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[0] + " " + v[1] + " " + v[2], "b1c3 e4d5 b1c3");
    EXPECT_EQ(std::count(v.begin(), v.end(), "b1c3"), 2);
    // A hash move that does not fit the position is never handed out, but is tried.
    position start = fenPos("");
    genContext ctx;
    initGenContext(&start, &ctx, 0, mv("e2e5"), mv("b1d2"), 0);
    std::vector<std::string> got;
    for (move m; (m = nextMove(&ctx));) got.push_back(moveText(m));
    EXPECT_EQ(got.size(), 20u);
    EXPECT_EQ(std::count(got.begin(), got.end(), "e2e5"), 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), "b1d2"), 0);
    EXPECT_EQ(ctx.triedCount, 2);
}

// Killers are compared with nothing: one that takes something here and that the
// capture stage already handed out comes out again in its own stage; one that stage
// set aside as losing comes out as a killer and not again at the end.
TEST_F(Picker, KillersThatCaptureHere) {
    position p = fenPos(P1);
    // The quiet moves in generation order, all history counters being 0.
    const std::string pawn1 = "a2a3 e4e5 ", knights = "b1d2 b1a3 b1c3 ",
                      rest = "d1e2 d1f3 d1g4 d1h5 d1c2 d1b3 d1a4 d1d2 d1d3 d1d4 d1c1 d1e1 d1f1 "
                             "d1g1 h1g1 h1g2 h1h2 a2a4";
    const std::string quiets = pawn1 + knights + rest;
    const struct { const char *what; move hash, k1, k2; std::string order; } cases[] = {
        {"winning capture as killer: in the capture stage and again as killer", 0, mv("e4d5"), 0,
         "e4d5 e4d5 " + quiets + " d1d5"},
        {"winning capture as second killer", 0, mv("b1c3"), mv("e4d5"),
         "e4d5 b1c3 e4d5 " + pawn1 + "b1d2 b1a3 " + rest + " d1d5"},
        {"winning capture as both killers: three times", 0, mv("e4d5"), mv("e4d5"),
         "e4d5 e4d5 e4d5 " + quiets + " d1d5"},
        {"losing capture as killer: in the killer stage, not last", 0, mv("d1d5"), 0,
         "e4d5 d1d5 " + quiets},
        {"losing capture as second killer", 0, mv("b1c3"), mv("d1d5"),
         "e4d5 b1c3 d1d5 " + pawn1 + "b1d2 b1a3 " + rest},
        {"capture hash move equal to the killer: twice", mv("e4d5"), mv("e4d5"), 0,
         "e4d5 e4d5 " + quiets + " d1d5"},
    };
    for (auto c : cases) EXPECT_EQ(joined(pickAll(p, 0, c.hash, c.k1, c.k2)), c.order) << c.what;

    // A queen promotion comes out of the capture stage and again as a killer.
    position q = fenPos("7k/1P6/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(joined(pickAll(q, 0, 0, mv("b7b8", MT_PROMO_Q))), "b7b8q b7b8q a1b1 a1a2 a1b2");
}

TEST_F(Picker, EnPassantFromTheTableIsDropped) {
    position p = fenPos("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    ASSERT_NE(p.epBits, 0u);
    move ep = mv("e5d6", MT_EP);
    genContext ctx;
    initGenContext(&p, &ctx, 0, ep, ep, ep);
    std::vector<move> got;
    for (move m; (m = nextMove(&ctx));) got.push_back(m);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], ep) << "the capture stage still produces it";
    EXPECT_EQ(std::count(got.begin(), got.end(), ep), 1);
    EXPECT_EQ(ctx.hashMove, 0);
    EXPECT_EQ(ctx.killer1, 0);
    EXPECT_EQ(ctx.killer2, 0);
}

// A stored move whose promotion type does not fit the piece on its origin would
// corrupt the board when made; such killers and hash moves are refused.
TEST_F(Picker, StoredMovesMustPromoteExactlyOnTheLastRank) {
    position pawn = fenPos("7k/1P6/8/8/8/8/8/K7 w - - 0 1");
    std::vector<std::string> v = pickAll(pawn, 0, mv("b7b8"), mv("b7b8"));
    EXPECT_EQ(joined(v), "b7b8q a1b1 a1a2 a1b2") << "plain pawn step to the last rank refused";
    position rook = fenPos("7k/1R6/8/8/8/8/8/K7 w - - 0 1");
    v = pickAll(rook, 0, mv("b7b8", MT_PROMO_Q), mv("b7b8", MT_PROMO_Q));
    EXPECT_EQ(std::count(v.begin(), v.end(), "b7b8q"), 0);
    EXPECT_EQ(std::count(v.begin(), v.end(), "b7b8"), 1);
}

}  // namespace
