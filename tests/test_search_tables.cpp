// Killers, history, the reduction table, repetition and the pure rules of the search.
#include <gtest/gtest.h>

#include <cstring>

#include "picker.h"
#include "search.h"

TEST(Logs, HoldThreeTimesTheDecimalLog) {
    initLogs();
    EXPECT_EQ(logs[0], 0.0);
    EXPECT_EQ(logs[1], 0.0);
    EXPECT_NEAR(logs[2], 0.903, 0.001);
    EXPECT_DOUBLE_EQ(logs[10], 3.0);
    EXPECT_DOUBLE_EQ(logs[100], 6.0);
}

TEST(History, ReduceHalvesAndNeverLeavesZero) {
    const uint64_t in[] = {0, 1, 2, 3, 4, 20001};
    const uint64_t out[] = {1, 1, 1, 1, 2, 10000};
    memset(mainTables.his_s, 0, sizeof mainTables.his_s);
    memset(mainTables.his_f, 0, sizeof mainTables.his_f);
    for (int i = 0; i < 6; i++) {
        mainTables.his_s[1][i + 1][i * 9] = in[i];
        mainTables.his_f[0][6 - i][63 - i] = in[i];
    }
    mainTables.his_s[0][0][5] = 7;   // row 0 is never used and stays as it is
    reduceHis(&mainTables);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(mainTables.his_s[1][i + 1][i * 9], out[i]) << in[i];
        EXPECT_EQ(mainTables.his_f[0][6 - i][63 - i], out[i]) << in[i];
    }
    EXPECT_EQ(mainTables.his_s[0][0][5], 7u);
    EXPECT_EQ(mainTables.his_s[0][3][17], 1u);
}

TEST(History, CutOffCreditsLastQuietMoveAndBlamesTheOthers) {
    resetHistory(&mainTables);
    // Third quiet move tried causes the cut-off; the two before it were pruned or searched.
    quietEntry list[] = {{KNIGHT, 21}, {BISHOP, 30}, {PAWN, 28}};
    historyUpdate(&mainTables, WHITE, list, 3);
    EXPECT_EQ(mainTables.his_s[WHITE][PAWN][28], 2u);
    EXPECT_EQ(mainTables.his_f[WHITE][PAWN][28], 1u);
    EXPECT_EQ(mainTables.his_f[WHITE][KNIGHT][21], 2u);
    EXPECT_EQ(mainTables.his_f[WHITE][BISHOP][30], 2u);
    EXPECT_EQ(mainTables.his_s[WHITE][KNIGHT][21], 1u);
    EXPECT_EQ(mainTables.his_s[BLACK][PAWN][28], 1u);   // the other side is untouched
}

TEST(History, PassingTheLimitHalvesEverything) {
    resetHistory(&mainTables);
    mainTables.his_s[BLACK][QUEEN][10] = 20000;
    mainTables.his_f[WHITE][ROOK][0] = 999;
    quietEntry list[] = {{QUEEN, 10}};
    historyUpdate(&mainTables, BLACK, list, 1);
    EXPECT_EQ(mainTables.his_s[BLACK][QUEEN][10], 10000u);   // 20001 halved
    EXPECT_EQ(mainTables.his_f[WHITE][ROOK][0], 499u);
}

TEST(Killers, CutOffUpdateRules) {
    memset(mainThread.ka, 0, sizeof mainThread.ka);
    memset(mainThread.kb, 0, sizeof mainThread.kb);
    memset(mainThread.oa, 0, sizeof mainThread.oa);
    memset(mainThread.ob, 0, sizeof mainThread.ob);
    const move m1 = newMove(E2, E4, MT_DOUBLE), m2 = newMove(G1, F3, 0), m3 = newMove(D1, H5, 0);
    cutoffUpdate(&mainThread, 3, m1, 1, 0);
    EXPECT_EQ(mainThread.ka[3], m1);
    EXPECT_EQ(mainThread.kb[3], 0);
    cutoffUpdate(&mainThread, 3, m2, 1, 0);
    EXPECT_EQ(mainThread.ka[3], m2);
    EXPECT_EQ(mainThread.kb[3], m1);
    cutoffUpdate(&mainThread, 3, m2, 1, 0);   // already first: no duplicate in the second slot
    EXPECT_EQ(mainThread.ka[3], m2);
    EXPECT_EQ(mainThread.kb[3], m1);
    cutoffUpdate(&mainThread, 3, m3, 0, 0);   // a capture changes nothing
    EXPECT_EQ(mainThread.ka[3], m2);
    EXPECT_EQ(mainThread.kb[3], m1);
    cutoffUpdate(&mainThread, 3, m3, 1, 1);   // in check: the evasion killers
    EXPECT_EQ(mainThread.oa[3], m3);
    EXPECT_EQ(mainThread.ob[3], 0);
    EXPECT_EQ(mainThread.ka[3], m2);
    EXPECT_EQ(mainThread.ka[2], 0);
    EXPECT_EQ(mainThread.ka[4], 0);
}

// A chain of positions with chosen keys; slot 0 begins the chain like a FEN position.
struct Chain {
    position p[64];
    void build(const uint64_t *keys, int n, int nullAt = -1) {
        memset(p, 0, sizeof p);
        for (int i = 0; i < n; i++) {
            p[i].key = keys[i];
            p[i].lastMove = i == 0 || i == nullAt ? 0 : newMove(A2, A3, 0);
            p[i].prev = i ? &p[i - 1] : nullptr;
        }
    }
};

TEST(Repetition, ComparesEvenPliesBackUpToForty) {
    static Chain c;
    uint64_t keys[64];
    for (int i = 0; i < 64; i++) keys[i] = 1000 + i;

    keys[9] = keys[5];   // 4 plies back
    c.build(keys, 10);
    EXPECT_TRUE(rep(&c.p[9]));

    keys[9] = keys[6];   // 3 plies back: the other side to move, never compared
    c.build(keys, 10);
    EXPECT_FALSE(rep(&c.p[9]));

    keys[9] = 1009;
    keys[50] = keys[10];   // 40 plies back: still found
    c.build(keys, 51);
    EXPECT_TRUE(rep(&c.p[50]));

    keys[50] = keys[8];   // 42 plies back: beyond the walk
    c.build(keys, 51);
    EXPECT_FALSE(rep(&c.p[50]));
}

TEST(Repetition, StopsAtTheChainStartAndBehindANullMove) {
    static Chain c;
    uint64_t keys[16];
    for (int i = 0; i < 16; i++) keys[i] = 2000 + i;

    keys[4] = keys[0];   // equal to the FEN position, whose lastMove is 0
    c.build(keys, 5);
    EXPECT_FALSE(rep(&c.p[4]));

    keys[4] = 2004;
    keys[10] = keys[4];   // 6 plies back, but position 7 was reached by a null move
    c.build(keys, 11, 7);
    EXPECT_FALSE(rep(&c.p[10]));
    c.build(keys, 11);
    EXPECT_TRUE(rep(&c.p[10]));

    c.build(keys, 2);   // too short a chain
    EXPECT_FALSE(rep(&c.p[1]));
}

TEST(SearchRules, NullMoveDepths) {
    EXPECT_EQ(nullMoveDepth(6), -2);
    EXPECT_EQ(nullMoveDepth(11), 3);
    EXPECT_EQ(nullMoveDepth(15), 7);
    EXPECT_EQ(nullMoveDepth(16), 6);
    EXPECT_EQ(nullMoveDepth(21), 11);
}

TEST(SearchRules, ReductionAmounts) {
    initLogs();
    struct {
        int n, nonPv, pv;
    } cases[] = {{2, 2, 0},   {3, 3, 1},   {4, 3, 1},   {5, 4, 2},   {9, 4, 2},
                 {10, 5, 3},  {21, 5, 3},  {22, 6, 4},  {46, 6, 4},  {47, 7, 5},
                 {99, 7, 5},  {100, 8, 6}, {215, 8, 6}, {216, 9, 7}, {255, 9, 7}};
    for (auto &c : cases) {
        EXPECT_EQ(nonPvReduction(c.n), c.nonPv) << c.n;
        EXPECT_EQ(pvReduction(c.n), c.pv) << c.n;
    }
}

TEST(SearchRules, MateScoreTexts) {
    struct {
        int v;
        const char *text;
    } cases[] = {{31999, "mate 1"}, {31997, "mate 2"},   {31995, "mate 3"},  {31998, "mate 2"},
                 {-31998, "mate -1"}, {-31996, "mate -2"}, {-31994, "mate -3"},
                 {31800, "cp 31800"}, {-31800, "cp -31800"}, {0, "cp 0"}, {-57, "cp -57"}};
    char out[32];
    for (auto &c : cases) {
        scoreText(c.v, out);
        EXPECT_STREQ(out, c.text) << c.v;
    }
}

TEST(SearchRules, TimePointsOfABudget) {
    searchLimits l = computeLimits(10.0, 99, 0);
    EXPECT_DOUBLE_EQ(l.hard, 40.0);
    EXPECT_DOUBLE_EQ(l.easy, 0.64);
    EXPECT_DOUBLE_EQ(l.soft1, 6.5);
    EXPECT_DOUBLE_EQ(l.soft2, 25.0);
    l = computeLimits(10.0, 99, 1);   // movetime: never past the budget
    EXPECT_DOUBLE_EQ(l.hard, 10.0);
    EXPECT_DOUBLE_EQ(l.soft1, 6.5);
    l = computeLimits(10.0, 0, 0);
    EXPECT_DOUBLE_EQ(l.easy, 40.0);
    EXPECT_DOUBLE_EQ(l.soft1, 40.0);
    EXPECT_DOUBLE_EQ(l.soft2, 40.0);
}

TEST(SearchRules, SoftLimitDecisions) {
    searchLimits l = computeLimits(10.0, 99, 0);
    const move easy = newMove(E2, E4, MT_DOUBLE);
    struct {
        int iter;
        double t;
        move easy;
        int changes, stop;
    } cases[] = {
        {6, 6.4, 0, 1, 0},      {6, 6.6, 0, 1, 1},     {9, 6.5, 0, 1, 0},
        {6, 6.6, 0, 2, 0},      {6, 24.9, 0, 3, 0},    {6, 25.1, 0, 2, 1},
        {7, 0.64, easy, 2, 1},  {7, 0.63, easy, 2, 0}, {6, 5.0, easy, 2, 0},
        {12, 1.0, 0, 2, 0},     {8, 0.7, easy, 0, 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(softLimitReached(&l, c.iter, c.t, c.easy, c.changes), c.stop)
            << c.iter << " " << c.t << " " << c.changes;
}

TEST(RootList, SortsByScoreAndFindsTheEasyMove) {
    rootEntry l[5] = {{1, -20}, {2, 300}, {3, 149}, {4, 150}, {5, -400}};
    EXPECT_EQ(sortRootList(l, 5), 0);   // 300 - 150 is not above 150
    const int order[] = {2, 4, 3, 1, 5};
    for (int i = 0; i < 5; i++) EXPECT_EQ(l[i].m, order[i]);
    rootEntry k[3] = {{7, 10}, {8, 161}, {9, 0}};
    EXPECT_EQ(sortRootList(k, 3), 8);
    rootEntry one[2] = {{6, -500}, {77, -32000}};   // slot 1 left over from an earlier search
    EXPECT_EQ(sortRootList(one, 1), 6);
    EXPECT_EQ(one[1].m, 77);
    EXPECT_EQ(sortRootList(one, 0), 0);
}

TEST(RootList, BestMoveGoesToTheFront) {
    rootEntry l[5] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    moveToFront(l, 5, 4);
    const int order[] = {4, 1, 2, 3, 5};
    for (int i = 0; i < 5; i++) EXPECT_EQ(l[i].m, order[i]);
    moveToFront(l, 5, 4);
    for (int i = 0; i < 5; i++) EXPECT_EQ(l[i].m, order[i]);
    moveToFront(l, 5, 5);
    EXPECT_EQ(l[0].m, 5);
    EXPECT_EQ(l[4].m, 3);
}

TEST(PassMask, SquaresWherePawnsWouldBePassed) {
    position p{};
    p.ctm = 0;   // white to move; black pawns on d6 and h5
    p.bb[BLACK][PAWN] = (1ULL << D6) | (1ULL << H5);
    bitboard m = passMask(&p);
    EXPECT_EQ(m & 0xffffffffULL, 0u);   // only black's half counts
    for (int sq : {C5, D5, E5, G5, D6, H5, A5, A8, B7, F6, F7}) {
        bool expected = sq == A5 || sq == A8 || sq == B7 || sq == D6 || sq == H5 ||
                        sq == F6 || sq == F7 || sq == G5;
        EXPECT_EQ((m >> sq) & 1, expected ? 1u : 0u) << sq;
    }
    // Black to move: white pawn on a3 blocks the a- and b-files below it, nothing wraps to h.
    p.ctm = 1;
    p.bb[BLACK][PAWN] = 0;
    p.bb[WHITE][PAWN] = 1ULL << A3;
    m = passMask(&p);
    EXPECT_EQ(m & 0xffffffff00000000ULL, 0u);
    EXPECT_EQ((m >> A2) & 1, 1u);   // beside and behind: not ahead of the pawn
    EXPECT_EQ((m >> A4) & 1, 0u);
    EXPECT_EQ((m >> B4) & 1, 0u);
    EXPECT_EQ((m >> C4) & 1, 1u);
    EXPECT_EQ((m >> H4) & 1, 1u);
}
