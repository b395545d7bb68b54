// The limits of "go" beyond the clock (nodes, mate, searchmoves) as the handler reads them and
// as the driver and the root keep them, and the clearing of every table the search learns in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "eval.h"
#include "general.h"
#include "testutil.h"
#include "transposition.h"

namespace {

class SearchLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        initEngineTables();
        if (!hashtable.buckets) ttabMakeHashTable(&hashtable, 8);
        ttabClear(&hashtable);
        mainThread.tics = 1;   // far from a poll of the test's own standard input
        abortflag = 0;
        ponderMode = 0;
        exactTime = 0;
        clockDeadline = 0;
        goaltime = seconds(0) + 1e9;
        resetHistory(&mainTables);
    }
    void TearDown() override {
        xlimits = extraLimits{};
        multiPv = 1;
        ponderMode = 0;
    }
    // Runs the driver on a position and returns what it printed.
    static std::string drive(position *p, int limit) {
        testing::internal::CaptureStdout();
        uciBeginSearch(p, 31622400.0, limit);
        return testing::internal::GetCapturedStdout();
    }
    static move moveOf(const position *p, const char *text) {
        position child;
        return algMake(p, &child, text) ? child.lastMove : 0;
    }
};

}  // namespace

TEST_F(SearchLimitsTest, GoReadsNodesAndMateBesideTheClock) {
    const double year = 31622400.0;
    struct {
        const char *command;
        double budget;
        int limit;
        uint64_t nodes;
        int mate, mateEnds;
    } cases[] = {
        {"go nodes 5000", year, 99, 5000, 0, 0},
        {"go mate 3", year, 100, 0, 3, 1},            // open-ended until the proof
        {"go mate 3 nodes 900", year, 99, 900, 3, 0},
        {"go infinite mate 3", year, 100, 0, 3, 0},   // infinite waits for stop regardless
        {"go infinite nodes 500", year, 100, 500, 0, 0},
        {"go depth 5 mate 2", year, 5, 0, 2, 0},
        {"go nodes 5000 wtime 60000 btime 60000", 1.5, 99, 5000, 0, 0},
        {"go mate 2 winc 1000", 0.005, 99, 0, 2, 0},   // any clock word puts it on the clock
        {"go movetime 100 nodes 10", 0.1, 99, 10, 0, 0},
        {"go nodes -5", 0.005, 99, 0, 0, 0},           // nonsense counts are no limit
        {"go mate 0 nodes x", 0.005, 99, 0, 0, 0},
        {"go mate 1000", year, 100, 0, 100, 1},        // any mate at all
        {"go nodes 99999999999", year, 99, 99999999999ULL, 0, 0},
        {"go searchmoves e2e4 nodes 70", year, 99, 70, 0, 0},
        {"go nodes", 0.005, 99, 0, 0, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.command);
        double budget = -1;
        int exact;
        xlimits = extraLimits{7, 7, 7, 0, {}};   // what an earlier go left
        int limit = goLimitsOf(c.command, WHITE, &budget, &exact);
        EXPECT_EQ(limit, c.limit);
        EXPECT_NEAR(budget, c.budget, 1e-9);
        EXPECT_EQ(xlimits.nodes, c.nodes);
        EXPECT_EQ(xlimits.mate, c.mate);
        EXPECT_EQ(xlimits.mateEnds, c.mateEnds);
    }
}

TEST_F(SearchLimitsTest, NodeLimitHoldsInTheDriverAndEndsThere) {
    static position p =
        evalPos("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    for (uint64_t n : {1ULL, 40ULL, 3000ULL, 12345ULL}) {
        SCOPED_TRACE(n);
        mainTables.nodecount = 1000000;   // an earlier search's count does not count
        xlimits.nodes = n;
        std::string out = drive(&p, 99);
        EXPECT_GE(mainTables.nodecount, n);
        EXPECT_LE(mainTables.nodecount, n + 64);
        EXPECT_NE(out.find("info time "), std::string::npos) << out;
        EXPECT_NE(out.find("bestmove "), std::string::npos) << out;
    }
    // The limit belongs to that search: the searches called afterwards run free.
    xlimits.nodes = 0;
    move pv[64];
    abortflag = 0;
    searchRoot(&mainThread, &p, 3, pv);
    searchRoot(&mainThread, &p, 5, pv);
    EXPECT_EQ(abortflag, 0);
    EXPECT_GT(mainTables.nodecount, 3000u);
}

TEST_F(SearchLimitsTest, TheRootKeepsToTheNamedMoves) {
    position p = evalPos("");
    const char *named[] = {"h2h3", "b1a3"};
    xlimits.onlyCount = 2;
    for (int i = 0; i < 2; i++) xlimits.only[i] = moveOf(&p, named[i]);
    move pv[64];
    searchRoot(&mainThread, &p, 3, pv);
    int n;
    const rootEntry *l = rootList(&n);
    ASSERT_EQ(n, 2);
    EXPECT_NE(l[0].m, l[1].m);
    for (int i = 0; i < 2; i++) EXPECT_TRUE(l[i].m == xlimits.only[0] || l[i].m == xlimits.only[1]);
    // Stopped before its first iteration ends, the driver still answers a named move.
    static position q = evalPos("");
    xlimits.onlyCount = 1;
    xlimits.only[0] = moveOf(&q, "h2h3");
    xlimits.nodes = 1;
    std::string out = drive(&q, 99);
    EXPECT_EQ(out.find("info depth"), std::string::npos) << out;
    EXPECT_NE(out.find("bestmove h2h3\n"), std::string::npos) << out;
}

TEST_F(SearchLimitsTest, LinesKeepTheRootListInTheirOrder) {
    position p = evalPos("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1");
    multiPv = 4;
    move pv[64];
    for (int depth = 3; depth <= 9; depth += 2) {
        SCOPED_TRACE(depth);
        int v = searchRoot(&mainThread, &p, depth, pv);
        int n, k;
        const rootEntry *l = rootList(&n);
        const rootLine *lines = rootLines(&k);
        ASSERT_EQ(k, 4);
        EXPECT_EQ(v, lines[0].score);
        EXPECT_EQ(pv[0], lines[0].pv[0]);
        for (int i = 0; i < k; i++) {
            EXPECT_EQ(l[i].m, lines[i].pv[0]) << i;   // the next iteration starts with them
            if (i) {
                EXPECT_GE(lines[i - 1].score, lines[i].score) << i;
            }
        }
    }
}

TEST_F(SearchLimitsTest, ClearingForgetsEveryTableTheSearchLearnsIn) {
    position p = evalPos("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1");
    move pv[64];
    for (int depth = 3; depth <= 9; depth += 2) searchRoot(&mainThread, &p, depth, pv);
    // Entries held by the table, the pawn table, the eval cache, killers and history.
    auto filled = [] {
        std::vector<int> n(5, 0);
        for (int64_t i = 0; i < int64_t(hashtable.entries) * TT_SLOTS; i++)
            n[0] += hashtable.buckets[i].key != 0;
        for (int i = 0; i < PH_SIZE; i++) n[1] += mainTables.ph[i].key != 0;
        for (int i = 0; i <= EC_MASK; i++) n[2] += mainTables.eca[i].key != 0;
        const searchThread &t = mainThread;
        for (int i = 0; i < 128; i++) n[3] += (t.ka[i] | t.kb[i] | t.oa[i] | t.ob[i]) != 0;
        for (int s = 0; s < 2; s++)
            for (int k = PAWN; k <= KING; k++)
                for (int q = 0; q < 64; q++)
                    n[4] += mainTables.his_s[s][k][q] != 1 || mainTables.his_f[s][k][q] != 1;
        return n;
    };
    for (int n : filled()) EXPECT_GT(n, 0);   // every table took something
    clearSearchMemory();
    EXPECT_EQ(filled(), std::vector<int>(5, 0));
    EXPECT_EQ(hashtable.age, 0);
}

// A search on a record of its own (as a helper thread searches) counts, evaluates and keeps
// its history in its own tables only, and finds what the main thread's record finds.
TEST_F(SearchLimitsTest, ASearchWritesOnlyTheTablesOfItsOwnRecord) {
    position p = evalPos("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1");
    // What a search has left in a record: moves made, pawn-table probes, evaluation-cache
    // and pawn-table entries, and history counters moved off 1.
    auto left = [](const threadTables *own) {
        std::vector<uint64_t> n = {own->nodecount, own->eprobes, 0, 0, 0};
        for (int i = 0; i <= EC_MASK; i++) n[2] += own->eca[i].key != 0;
        for (int i = 0; i < PH_SIZE; i++) n[3] += own->ph[i].key != 0;
        for (int s = 0; s < 2; s++)
            for (int k = PAWN; k <= KING; k++)
                for (int q = 0; q < 64; q++)
                    n[4] += own->his_s[s][k][q] != 1 || own->his_f[s][k][q] != 1;
        return n;
    };
    auto searchOn = [&](searchThread *t) {
        clearSearchMemory();
        mainTables.nodecount = mainTables.eprobes = 0;
        move pv[64];
        for (int depth = 3; depth <= 9; depth += 2) searchRoot(t, &p, depth, pv);
        return pv[0];
    };
    const move mainBest = searchOn(&mainThread);
    const std::vector<uint64_t> mainLeft = left(&mainTables);
    for (uint64_t n : mainLeft) EXPECT_GT(n, 0u);

    auto own = std::make_unique<threadTables>();
    resetHistory(own.get());
    auto t = std::make_unique<searchThread>();
    t->own = own.get();
    t->tics = 1;
    const move ownBest = searchOn(t.get());
    EXPECT_EQ(left(&mainTables), std::vector<uint64_t>({0, 0, 0, 0, 0}));
    EXPECT_EQ(left(own.get()), mainLeft);
    EXPECT_EQ(ownBest, mainBest);
}
