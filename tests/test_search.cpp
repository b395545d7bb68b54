// The searches called directly: root list and easy move, null move and its verification,
// quiescence verdicts, the excluded move, repetitions and a search stopped at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "general.h"
#include "testutil.h"
#include "transposition.h"

namespace {

class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        initEngineTables();
        if (!hashtable.buckets) ttabMakeHashTable(&hashtable, 8);
        ttabClear(&hashtable);
        // Far from the next poll, which would read the test's own standard input.
        mainThread.tics = 1;
        abortflag = 0;
        ponderMode = 0;
        exactTime = 0;
        goaltime = seconds(0) + 1e9;
        memset(mainThread.ka, 0, sizeof mainThread.ka);
        memset(mainThread.kb, 0, sizeof mainThread.kb);
        memset(mainThread.oa, 0, sizeof mainThread.oa);
        memset(mainThread.ob, 0, sizeof mainThread.ob);
        resetHistory(&mainTables);
        mainThread.stats = searchCounts{};
    }
    static std::string text(move m) {
        char buf[16];
        alg(m, buf);
        return buf;
    }
};

TEST_F(SearchTest, FirstIterationRanksEveryLegalMove) {
    position p = evalPos("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    move pv[64];
    int v = searchRoot(&mainThread, &p, 3, pv);
    int n;
    const rootEntry *l = rootList(&n);
    EXPECT_EQ(uint64_t(n), perft(&p, 1));   // no promotions here, so no move is missing
    for (int i = 1; i < n; i++) EXPECT_GE(l[i - 1].score, l[i].score) << i;
    EXPECT_EQ(l[0].m, pv[0]);
    EXPECT_EQ(l[0].score, v);
    // Later iterations move their best move to the front and keep the rest in order.
    move before[256];
    for (int i = 0; i < n; i++) before[i] = l[i].m;
    searchRoot(&mainThread, &p, 5, pv);
    EXPECT_EQ(l[0].m, pv[0]);
    for (int i = 1, j = 0; i < n; i++, j++) {
        if (before[j] == pv[0]) j++;
        EXPECT_EQ(l[i].m, before[j]) << i;
    }
}

TEST_F(SearchTest, EasyMoveNeedsALeadOfMoreThanAPawnAndAHalf) {
    move pv[64];
    position p = evalPos("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");   // the rook takes a loose queen
    searchRoot(&mainThread, &p, 3, pv);
    EXPECT_EQ(text(mainThread.easyMove), "d2d5");
    p = evalPos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    searchRoot(&mainThread, &p, 3, pv);
    EXPECT_EQ(mainThread.easyMove, 0);
    // A lone legal move is easy: no leftover entry of an earlier search is compared with it.
    p = evalPos("7k/8/6KQ/8/8/8/8/8 b - - 0 1");
    int v = searchRoot(&mainThread, &p, 3, pv);
    int n;
    rootList(&n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(text(mainThread.easyMove), "h8g8");
    EXPECT_EQ(v, -31998);   // mated after the king's step
}

TEST_F(SearchTest, RootWithoutLegalMoves) {
    move pv[64];
    position mated = evalPos("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
    EXPECT_EQ(searchRoot(&mainThread, &mated, 3, pv), -32000);
    EXPECT_EQ(pv[0], 0);
    position stale = evalPos("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(searchRoot(&mainThread, &stale, 3, pv), 0);
    EXPECT_EQ(pv[0], 0);
}

TEST_F(SearchTest, NullMoveIsVerifiedFromDepthTwelve) {
    position p = evalPos("4k3/8/8/8/8/8/PPP5/1K1R4 w - - 0 1");   // a rook up
    move pv[64];
    EXPECT_EQ(searchNonPv(&mainThread, &p, 0, 11, 1, pv, 0), 0);   // the fail-high returns beta itself
    EXPECT_GE(mainThread.stats.nullTries, 1u);
    EXPECT_EQ(mainThread.stats.nullVerifies, 0u);
    ttabClear(&hashtable);
    mainThread.stats = searchCounts{};
    EXPECT_EQ(searchNonPv(&mainThread, &p, 0, 12, 1, pv, 0), 0);
    EXPECT_EQ(mainThread.stats.nullVerifies, 1u);
}

TEST_F(SearchTest, NoNullMoveWithoutPiecesOrAtMateBounds) {
    move pv[64];
    position p = evalPos("8/8/4k3/8/8/2N5/PP6/1K6 w - - 0 1");   // knights and pawns only
    searchNonPv(&mainThread, &p, -100, 8, 1, pv, 0);
    EXPECT_EQ(mainThread.stats.nullTries, 0u);
    position r = evalPos("4k3/8/8/8/8/8/PPP5/1K1R4 w - - 0 1");
    searchNonPv(&mainThread, &r, -31900, 8, 1, pv, 0);
    EXPECT_EQ(mainThread.stats.nullTries, 0u);
    // A lone king against a rook may pass: the rook counts for both sides.
    position k = evalPos("4k3/8/8/8/8/8/8/1K1R4 b - - 0 1");
    searchNonPv(&mainThread, &k, -2000, 8, 1, pv, 0);
    EXPECT_GE(mainThread.stats.nullTries, 1u);
}

TEST_F(SearchTest, QuiescenceVerdicts) {
    move pv[64];
    position mated = evalPos("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
    EXPECT_EQ(searchQuies(&mainThread, &mated, -32001, 32001, 0, 3, pv), mated_in(3));
    // Stalemate is not seen here: the static score stands.
    position stale = evalPos("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(searchQuies(&mainThread, &stale, -32001, 32001, 0, 3, pv), eval(&stale));
    // Past the quiescence floor the static score is returned even with captures on the board.
    position caps = evalPos("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    EXPECT_EQ(searchQuies(&mainThread, &caps, -32001, 32001, -26, 3, pv), eval(&caps));
    EXPECT_LT(eval(&caps), 0);
    EXPECT_GT(searchQuies(&mainThread, &caps, -32001, 32001, 0, 3, pv), 0);
    EXPECT_EQ(text(pv[0]), "d2d5");
}

TEST_F(SearchTest, ExcludedMoveIsNeitherSearchedNorStored) {
    move pv[64];
    position p = evalPos("7k/8/6KQ/8/8/8/8/8 b - - 0 1");   // in check, one legal move
    EXPECT_EQ(searchNonPv(&mainThread, &p, 0, 6, 2, pv, newMove(H8, G8, 0)), mated_in(2));
    EXPECT_EQ(probeTable(&hashtable, p.key), nullptr);
    EXPECT_LT(searchNonPv(&mainThread, &p, 0, 6, 2, pv, 0), 0);
    EXPECT_NE(probeTable(&hashtable, p.key), nullptr);
}

TEST_F(SearchTest, RepeatingRootMoveScoresZero) {
    static position game[8];
    game[0] = evalPos("");
    const char *moves[] = {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 6; i++) ASSERT_TRUE(algMake(&game[i], &game[i + 1], moves[i]));
    position root = game[6];
    root.sc = getSC(&root);
    root.stage = getSTAGE(&root);
    move pv[64];
    searchRoot(&mainThread, &root, 3, pv);
    int n;
    const rootEntry *l = rootList(&n);
    bool seen = false;
    for (int i = 0; i < n; i++)
        if (text(l[i].m) == "g1f3") {
            EXPECT_EQ(l[i].score, 0);
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST_F(SearchTest, StopBeforeTheFirstIterationReportsAFirstLegalMove) {
    // Feed "stop" through standard input and poll at the very first node.
    int saved = dup(0), fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], 0);
    ASSERT_EQ(write(fds[1], "stop\n", 5), 5);
    strcpy(bestMove, "e2e4");   // what an earlier search left behind
    mainThread.tics = 0xffff;
    position p = evalPos("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    testing::internal::CaptureStdout();
    uciBeginSearch(&p, 100.0, 99);
    std::string out = testing::internal::GetCapturedStdout();
    dup2(saved, 0);
    close(saved);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(out.find("info depth"), std::string::npos) << out;
    ASSERT_NE(out.find("bestmove "), std::string::npos) << out;
    std::string m = out.substr(out.find("bestmove ") + 9, 4);
    position child;
    EXPECT_TRUE(algMake(&p, &child, m.c_str())) << out;
    EXPECT_EQ(out.find(" ponder "), std::string::npos) << out;
}

}   // namespace

namespace {

TEST_F(SearchTest, NodesBeyondTheHeightLimitTouchNoKiller) {
    move pv[64];
    // In check with evasions, deep enough to run past the killer tables without the limit.
    position p = evalPos("7k/8/6KQ/8/8/8/8/8 b - - 0 1");
    for (int h : {MAX_PLY, MAX_PLY + 5, 127, 200}) {
        EXPECT_EQ(searchNonPv(&mainThread, &p, 0, 20, h, pv, 0), eval(&p)) << h;
        EXPECT_EQ(searchPv(&mainThread, &p, -100, 100, 20, h, pv), eval(&p)) << h;
        EXPECT_EQ(searchQuies(&mainThread, &p, -100, 100, -4, h, pv), eval(&p)) << h;
        EXPECT_EQ(pv[0], 0);
    }
    // Just below the limit the node still searches (and may store killers inside the tables).
    EXPECT_LT(searchNonPv(&mainThread, &p, 0, 6, MAX_PLY - 1, pv, 0), 0);
}

}   // namespace

namespace {

// Each search keeps its own store rules: which windows store, at which depth, with which bound.
TEST_F(SearchTest, StoresFollowTheWindowAndTheBound) {
    move pv[64];
    struct Case {
        const char *what;
        int alpha, beta, qdepth;
        bool stored;
        int depth, bound;
        const char *move;
    };
    // The rook may take a loose queen: worth far more than 1, far less than 2000.
    position q = evalPos("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    const Case quies[] = {
        {"fail high", 0, 1, 0, true, 0, 2, "d2d5"},
        {"fail low", 1999, 2000, 0, true, 0, 1, nullptr},
        {"deeper ply", 0, 1, -4, true, -2, 2, "d2d5"},
        {"pv window", -100, 100, 0, false, 0, 0, nullptr},
    };
    for (const Case &c : quies) {
        ttabClear(&hashtable);
        searchQuies(&mainThread, &q, c.alpha, c.beta, c.qdepth, 3, pv);
        const ttEntry *e = probeTable(&hashtable, q.key);
        ASSERT_EQ(e != nullptr, c.stored) << c.what;
        if (!e) continue;
        EXPECT_EQ(e->depth, c.depth) << c.what;
        EXPECT_EQ(e->bound, c.bound) << c.what;
        if (c.move)
            EXPECT_EQ(text(e->move), c.move) << c.what;
        else
            EXPECT_EQ(e->move, 0) << c.what;
    }

    // A futile node with neither a capture nor a check stands on its static score, stored
    // as an upper bound at the node's depth.
    position f = evalPos("4k3/8/8/8/8/8/P7/K7 w - - 0 1");
    ttabClear(&hashtable);
    const int stat = eval(&f);
    EXPECT_EQ(searchNonPv(&mainThread, &f, stat + 500, 3, 1, pv, 0), stat);
    const ttEntry *e = probeTable(&hashtable, f.key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->depth, 3);
    EXPECT_EQ(e->bound, 1);
    EXPECT_EQ(e->score, stat);

    // PV nodes: a best score equal to alpha is an upper bound, equal to beta a lower bound.
    position m = evalPos("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");   // Ra8 mates
    const Case pvCases[] = {
        {"equals alpha", 31999, 32001, 0, true, 4, 1, nullptr},
        {"equals beta", -32001, 31999, 0, true, 4, 2, "a1a8"},
        {"inside", 31998, 32000, 0, true, 4, 3, "a1a8"},
    };
    for (const Case &c : pvCases) {
        ttabClear(&hashtable);
        EXPECT_EQ(searchPv(&mainThread, &m, c.alpha, c.beta, 4, 0, pv), 31999) << c.what;
        e = probeTable(&hashtable, m.key);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->depth, c.depth) << c.what;
        EXPECT_EQ(e->bound, c.bound) << c.what;
        EXPECT_EQ(e->score, 31999) << c.what;
        if (c.move)
            EXPECT_EQ(text(e->move), c.move) << c.what;
        else
            EXPECT_EQ(e->move, 0) << c.what;
    }
}

TEST_F(SearchTest, PvNodeTakesOnlyTheMoveOfAnExactEntry) {
    move pv[64];
    position m = evalPos("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    ttabClear(&hashtable);
    ttabPut(&hashtable, m.key, 40, 1234, 3, newMove(G1, F1, 0));
    EXPECT_EQ(searchPv(&mainThread, &m, -32001, 32001, 4, 0, pv), 31999);
    EXPECT_EQ(text(pv[0]), "a1a8");
    // The zero-window search takes the same entry as its answer.
    ttabPut(&hashtable, m.key, 40, 1234, 3, newMove(G1, F1, 0));
    EXPECT_EQ(searchNonPv(&mainThread, &m, 1000, 4, 0, pv, 0), 1234);
}

TEST_F(SearchTest, HopelessCapturesArePrunedBeforeTheyAreMade) {
    move pv[64];
    // Only an en-passant capture, onto an empty square: nothing it wins can reach alpha.
    position p = evalPos("k6q/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const int stat = eval(&p);
    uint64_t nodes = mainTables.nodecount;
    uint32_t entries = mainThread.tics;
    EXPECT_EQ(searchQuies(&mainThread, &p, stat + 100, stat + 101, 0, 1, pv), stat);
    EXPECT_EQ(mainTables.nodecount - nodes, 1u);   // counted as a node, never entered
    EXPECT_EQ(mainThread.tics - entries, 1u);
    // Within reach of alpha the capture is made and its child searched.
    ttabClear(&hashtable);
    nodes = mainTables.nodecount;
    entries = mainThread.tics;
    searchQuies(&mainThread, &p, stat + 40, stat + 41, 0, 1, pv);
    EXPECT_EQ(mainThread.tics - entries, 2u);
    EXPECT_EQ(mainTables.nodecount - nodes, 1u);
}

// The move to ponder on answers the best move. Each case reports lines as the
// driver and the root do (a finished iteration, or a new best move announced by
// an iteration that was then cut short), then asks for the reply to one move.
TEST_F(SearchTest, PonderMoveAnswersTheBestMove) {
    const char *kiwi = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const char *check = "4k3/7p/8/8/8/8/8/R3K3 w Q - 0 1";
    struct {
        const char *fen;
        std::vector<std::vector<const char *>> lines;   // reported in this order
        const char *best;
        const char *stored;   // the table's move for the position after best, or null
        const char *ponder;   // "" for none
    } cases[] = {
        // A finished iteration on e2a6, then a cut-short one that turned to e5c6.
        {kiwi, {{"e2a6", "b4c3", "d2c3"}, {"e5c6", "d7c6"}}, "e5c6", nullptr, "d7c6"},
        // ... whose line was the move alone: an older line on e5c6 still answers it,
        {kiwi, {{"e5c6", "e7d8"}, {"e2a6", "b4c3"}, {"e5c6"}}, "e5c6", nullptr, "e7d8"},
        // and without one the reply of e2a6 never does.
        {kiwi, {{"e2a6", "b4c3"}, {"e5c6"}}, "e5c6", nullptr, ""},
        {kiwi, {{"e2a6", "b4c3"}, {"e5c6"}}, "e5c6", "d7c6", "d7c6"},
        // The latest line on a move wins over older ones.
        {kiwi, {{"e2a6", "b4c3"}, {"e2a6", "e6d5"}}, "e2a6", "h3g2", "e6d5"},
        {kiwi, {{"e2a6", "b4c3"}, {"e5c6", "d7c6"}}, "e2a6", nullptr, "b4c3"},
        // The table's move counts only where it is legal: a White move, a Black one that
        // ignores the check, and one that answers it.
        {check, {}, "a1a8", "e1e2", ""},
        {check, {}, "a1a8", "h7h6", ""},
        {check, {}, "a1a8", "e8e7", "e8e7"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.best) + " after " + c.fen);
        position root = evalPos(c.fen);
        ttabClear(&hashtable);
        forgetReplies();
        char textBuf[64 * 8];
        for (auto &l : c.lines) {
            position at[8];
            at[0] = root;
            move pv[64] = {0};
            for (size_t i = 0; i < l.size(); i++) {
                ASSERT_TRUE(algMake(&at[i], &at[i + 1], l[i])) << l[i];
                pv[i] = at[i + 1].lastMove;
            }
            getUciPv(pv, textBuf);
        }
        position after, reply;
        ASSERT_TRUE(algMake(&root, &after, c.best));
        if (c.stored) {
            ASSERT_TRUE(algMake(&after, &reply, c.stored) || algMake(&root, &reply, c.stored));
            ttabPut(&hashtable, after.key, 6, 0, 3, reply.lastMove);
        }
        move m = ponderMove(&after);
        EXPECT_EQ(m ? text(m) : "", c.ponder);
    }
    // Lines of an earlier search are forgotten when the next one starts.
    position root = evalPos(kiwi), after, reply;
    ASSERT_TRUE(algMake(&root, &after, "e2a6"));
    ASSERT_TRUE(algMake(&after, &reply, "b4c3"));
    move pv[64] = {after.lastMove, reply.lastMove, 0};
    char textBuf[64 * 8];
    getUciPv(pv, textBuf);
    EXPECT_EQ(text(ponderMove(&after)), "b4c3");
    ttabClear(&hashtable);
    forgetReplies();
    EXPECT_EQ(ponderMove(&after), 0);
}

// A GUI starts the engine's clock when it sends "ponderhit" or "stop" to a pondering
// search, so the input is read every 4096 nodes then rather than every 65536; the
// search itself is the same.
int inputPolls;
TEST_F(SearchTest, PonderingReadsTheInputSixteenTimesAsOften) {
    void (*handler)() = pollInput;
    pollInput = [] { inputPolls++; };
    uint64_t nodes[2];
    for (int pondering : {0, 1}) {
        SCOPED_TRACE(pondering);
        ponderMode = pondering;
        mainThread.tics = 0;
        inputPolls = 0;
        ttabClear(&hashtable);
        resetHistory(&mainTables);
        memset(mainThread.ka, 0, sizeof mainThread.ka);
        memset(mainThread.kb, 0, sizeof mainThread.kb);
        memset(mainThread.oa, 0, sizeof mainThread.oa);
        memset(mainThread.ob, 0, sizeof mainThread.ob);
        position p = evalPos("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
        move pv[64];
        uint64_t before = mainTables.nodecount;
        searchPv(&mainThread, &p, -32001, 32001, 17, 0, pv);
        nodes[pondering] = mainTables.nodecount - before;
        ASSERT_GT(mainThread.tics, 2u * 65536);
        EXPECT_EQ(uint32_t(inputPolls), mainThread.tics / (pondering ? 4096 : 65536));
    }
    EXPECT_EQ(nodes[0], nodes[1]);
    pollInput = handler;
    ponderMode = 0;
}

}   // namespace
