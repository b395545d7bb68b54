// Playing weaker, the win/draw/loss model and the time kept back for lag.
#include <gtest/gtest.h>

#include <string>

#include "general.h"
#include "interface.h"
#include "search.h"
#include "strength.h"
#include "testutil.h"
#include "wdl.h"

TEST(Strength, LevelsGrowWithTheRatingAndEndAtFullStrength) {
    EXPECT_FALSE(strengthOf(ELO_MAX).on);
    EXPECT_FALSE(strengthOf(ELO_MAX + 500).on);
    const strengthLevel low = strengthOf(ELO_MIN), held = strengthOf(ELO_MIN - 400);
    EXPECT_TRUE(low.on);
    EXPECT_EQ(held.nodes, low.nodes);
    EXPECT_EQ(held.spread, low.spread);
    strengthLevel prev = low;
    for (int elo = ELO_MIN + 50; elo < ELO_MAX; elo += 50) {
        SCOPED_TRACE(elo);
        const strengthLevel lv = strengthOf(elo);
        EXPECT_TRUE(lv.on);
        EXPECT_GT(lv.nodes, prev.nodes);
        EXPECT_LE(lv.spread, prev.spread);
        EXPECT_GE(lv.lines, 2);
        EXPECT_LE(lv.lines, MULTI_PV_MAX);
        // Never a choice that gives away a minor piece.
        EXPECT_LT(lv.margin, 250);
        prev = lv;
    }
}

TEST(Strength, ChoiceStaysNearTheBestAndFavoursIt) {
    const strengthLevel lv = {1, 1000, 4, 30, 90};
    struct {
        weakLine lines[4];
        int n;
        int counts[4];   // picks of each line over 1000 evenly spread draws
    } cases[] = {
        // In proportion to exp(0), exp(-1/6) and exp(-1); the last is past the margin.
        {{{1, 100}, {2, 95}, {3, 70}, {4, -200}}, 4, {452, 382, 166, 0}},
        // Equal lines are equally likely.
        {{{1, 20}, {2, 20}, {3, 20}, {4, 20}}, 4, {250, 250, 250, 250}},
        // A mate is never passed over, and one line leaves no choice.
        {{{1, MATE - 5}, {2, 300}, {3, 290}, {4, 0}}, 4, {1000, 0, 0, 0}},
        {{{1, 10}}, 1, {1000, 0, 0, 0}},
        // Lines that all lose to a mate but the first.
        {{{1, -50}, {2, -MATE + 3}, {3, -MATE + 4}, {4, -MATE + 2}}, 4, {1000, 0, 0, 0}},
    };
    for (auto &c : cases) {
        int counts[4] = {0, 0, 0, 0};
        for (int i = 0; i < 1000; i++) {
            const uint32_t r = uint32_t((uint64_t(i) * 2 + 1) * (1ULL << 31) / 1000);
            const int k = weakChoose(c.lines, c.n, &lv, r);
            ASSERT_GE(k, 0);
            ASSERT_LT(k, c.n);
            counts[k]++;
        }
        for (int k = 0; k < 4; k++) EXPECT_NEAR(counts[k], c.counts[k], 2) << "line " << k;
    }
    // Off, or with no spread, the best line is the move.
    const weakLine two[2] = {{1, 10}, {2, 9}};
    const strengthLevel off = {0, 0, 0, 0, 0}, sharp = {1, 1000, 4, 0, 0};
    for (uint32_t r : {0u, 1u << 31, ~0u}) {
        EXPECT_EQ(weakChoose(two, 2, &off, r), 0);
        EXPECT_EQ(weakChoose(two, 2, &sharp, r), 0);
    }
}

TEST(Wdl, ChancesSumToAThousandAndFollowTheScore) {
    for (int material = 0; material <= 80; material += 4) {
        SCOPED_TRACE(material);
        int last[3] = {-1, 0, 1001};
        for (int v = -3000; v <= 3000; v += 25) {
            int wdl[3], mirror[3];
            // The model's even score is a few centipawns up for the side to move.
            const int even = int(wdlBuiltIn.shift);
            wdlOf(even + v, material, wdl);
            wdlOf(even - v, material, mirror);
            ASSERT_EQ(wdl[0] + wdl[1] + wdl[2], 1000) << v;
            for (int k = 0; k < 3; k++) ASSERT_TRUE(wdl[k] >= 0 && wdl[k] <= 1000) << v;
            // A better score never wins less or loses more; the other side's view mirrors it.
            EXPECT_GE(wdl[0], last[0]) << v;
            EXPECT_LE(wdl[2], last[2]) << v;
            EXPECT_EQ(wdl[0], mirror[2]) << v;
            last[0] = wdl[0], last[2] = wdl[2];
        }
        int even[3];
        wdlOf(int(wdlBuiltIn.shift), material, even);
        EXPECT_EQ(even[0], even[2]);
        EXPECT_GT(even[1], 300);
    }
    struct {
        int v, wdl[3];
    } mates[] = {{MATE - 1, {1000, 0, 0}}, {MATE - 40, {1000, 0, 0}}, {-MATE + 2, {0, 0, 1000}}};
    for (auto &c : mates) {
        int wdl[3];
        wdlOf(c.v, 30, wdl);
        EXPECT_EQ(std::vector<int>(wdl, wdl + 3), std::vector<int>(c.wdl, c.wdl + 3)) << c.v;
    }
}

TEST(Wdl, MaterialCountsPawnsAsOnePiecesAsThreeFiveAndNine) {
    struct {
        const char *fen;
        int material;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 78},
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0},
        {"4k3/pp6/8/8/8/8/8/RNBQK3 w Q -", 22},
    };
    for (auto &c : cases) {
        position p = fenPos(c.fen);
        EXPECT_EQ(wdlMaterial(&p), c.material) << c.fen;
    }
}

TEST(MoveOverhead, ComesOffTheClockBeforeTheBudgetAndNothingElse) {
    struct {
        const char *go, *same;   // with 250 ms kept back, the budgets of same without it
    } cases[] = {
        {"go wtime 60000 btime 60000", "go wtime 59750 btime 60000"},
        {"go wtime 1000 winc 10", "go wtime 750 winc 10"},
        {"go wtime 3000 movestogo 10", "go wtime 2750 movestogo 10"},
        {"go wtime 200 winc 100", "go wtime 0 winc 100"},
        {"go movetime 400", "go movetime 400"},
        {"go depth 5", "go depth 5"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.go);
        double budget[2], left[2];
        int exact[2], limit[2];
        for (int k = 0; k < 2; k++) {
            moveOverhead = k ? 0 : 250;
            double before = seconds(0);
            limit[k] = goLimitsOf(k ? c.same : c.go, WHITE, &budget[k], &exact[k]);
            left[k] = clockDeadline ? clockDeadline - before : 0;
        }
        EXPECT_EQ(budget[0], budget[1]);
        EXPECT_EQ(limit[0], limit[1]);
        EXPECT_EQ(exact[0], exact[1]);
        EXPECT_NEAR(left[0], left[1], 0.005);
    }
    moveOverhead = 0;
    ponderMode = 0;
    clockDeadline = 0;
}
