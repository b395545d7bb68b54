// The engine driven as GUIs and scripts drive it: several commands in one write
// while a search runs, a ponder miss answered with "stop", the new position and
// "go" at once, lines held until the bestmove and handled in order after it, and
// the move to ponder on, which must answer the move played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "testutil.h"

namespace {

bool startReady(engineProc *e) {
    if (!engineStart(e, YORL64_PATH)) return false;
    engineSend(e, "uci");
    engineSend(e, "isready");
    return engineWaitFor(e, "readyok", 20);
}

bool isBestmove(const std::string &l) { return l.compare(0, 9, "bestmove ") == 0; }

// Returns word k (from 0) of a line, or "".
std::string wordOf(const std::string &line, size_t k) {
    std::istringstream in(line);
    std::string w;
    for (size_t i = 0; i <= k; i++)
        if (!(in >> w)) return "";
    return w;
}

// Checks a bestmove line against the "position" command of its search: the move is
// legal there, and the move to ponder on, if any, is legal after it.
void expectLegalAnswer(const std::string &positionCommand, const std::string &bestmoveLine) {
    SCOPED_TRACE(positionCommand + " -> " + bestmoveLine);
    position p;
    ASSERT_TRUE(positionOfCommand(positionCommand, &p));
    std::string best = wordOf(bestmoveLine, 1);
    EXPECT_TRUE(legalMoveTexts(&p).count(best)) << "not a legal move there";
    if (wordOf(bestmoveLine, 2) != "ponder") return;
    std::string withBest = positionCommand + (positionCommand.find(" moves") == std::string::npos ? " moves " : " ") + best;
    position after;
    ASSERT_TRUE(positionOfCommand(withBest, &after));
    EXPECT_TRUE(legalMoveTexts(&after).count(wordOf(bestmoveLine, 3))) << "the ponder move is not legal";
}

// White to move, then Black to move: no move of the one is legal in the other.
const char *const WHITE_TO_MOVE = "position startpos moves e2e4 e7e5 g1f3 b8c6";
const char *const BLACK_TO_MOVE = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5";
const char *const BLACK_FEN = "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b - -";

struct firstSearch {
    const char *name, *go;
    bool endsAlone;   // ends without "stop" once it is not pondering
};
const firstSearch firsts[] = {
    {"Infinite", "go infinite", false},
    {"Ponder", "go ponder wtime 30000 btime 30000", true},
    // 1.5 s to think: the burst comes long before.
    {"Clocked", "go wtime 60000 btime 60000", true},
};

struct burst {
    const char *name;
    std::string text;         // written at once
    const char *next;         // the position of the second "go"
    bool stops;               // begins with "stop"
};
const burst bursts[] = {
    {"StopGo", "stop\ngo depth 4\n", WHITE_TO_MOVE, true},
    {"StopPositionGo", std::string("stop\n") + BLACK_TO_MOVE + "\ngo depth 4\n", BLACK_TO_MOVE, true},
    {"PonderhitPositionGo", std::string("ponderhit\n") + BLACK_TO_MOVE + "\ngo depth 4\n", BLACK_TO_MOVE,
     false},
    {"StopSetoptionIsreadyGo", "stop\nsetoption name Hash value 8\nisready\ngo depth 4\n", WHITE_TO_MOVE, true},
};

class Bursts : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Bursts, EveryGoGetsOneLegalAnswerInItsOwnPosition) {
    const firstSearch &f = firsts[std::get<0>(GetParam())];
    const burst &b = bursts[std::get<1>(GetParam())];
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    size_t from = e.lines.size();
    engineWrite(&e, std::string(WHITE_TO_MOVE) + "\n" + f.go + "\n");
    EXPECT_FALSE(engineWaitFor(&e, "bestmove", 0.1));
    // Answered while the search runs, and the search goes on.
    engineSend(&e, "isready");
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 30));
    engineWrite(&e, b.text);
    // Only "stop" ends an infinite search.
    if (!b.stops && !f.endsAlone) {
        EXPECT_FALSE(engineWaitFor(&e, "bestmove", 0.3));
        engineSend(&e, "stop");
    }
    std::vector<size_t> best;
    std::string l;
    while (best.size() < 2 && engineReadLine(&e, &l, 30))
        if (isBestmove(l)) best.push_back(e.lines.size() - 1);
    ASSERT_EQ(best.size(), 2u) << "a go without its bestmove";
    // Nothing more comes for them: every line is handled before the next readyok.
    engineSend(&e, "isready");
    while (engineReadLine(&e, &l, 30) && l != "readyok") EXPECT_FALSE(isBestmove(l)) << l;
    EXPECT_EQ(l, "readyok");

    expectLegalAnswer(WHITE_TO_MOVE, e.lines[best[0]]);
    expectLegalAnswer(b.next, e.lines[best[1]]);
    // What came after the first bestmove is what the burst's lines answer, in their order.
    std::vector<std::string> between;
    for (size_t i = best[0] + 1; i < best[1]; i++)
        if (e.lines[i].compare(0, 11, "info depth ") != 0) between.push_back(e.lines[i]);
    if (b.next == BLACK_TO_MOVE)
        EXPECT_EQ(between, std::vector<std::string>{std::string("info string fen = ") + BLACK_FEN});
    else if (b.text.find("setoption") != std::string::npos)
        EXPECT_EQ(between, (std::vector<std::string>{"Hash table size is now 8 meg", "readyok"}));
    else
        EXPECT_EQ(between, std::vector<std::string>{});
    // Only the one readyok asked for while the search ran came before the first bestmove.
    int ready = 0;
    for (size_t i = from; i < best[0]; i++) ready += e.lines[i] == "readyok";
    EXPECT_EQ(ready, 1);
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Bursts, ::testing::Combine(::testing::Range(0, 3), ::testing::Range(0, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &i) {
                             return std::string(firsts[std::get<0>(i.param)].name) +
                                    bursts[std::get<1>(i.param)].name;
                         });

// More lines than the room for them: each one beyond it is refused at once with
// an "info string", and everything else still acts or is handled after the search.
TEST(HeldLines, BeyondTheRoomLinesAreRefusedAndNothingElseIsLost) {
    struct {
        int lines;
        size_t blanks;   // after the word: a long line
        int kept;
    } cases[] = {{70, 0, 64}, {5, 29000, 4}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.lines);
        engineProc e;
        ASSERT_TRUE(startReady(&e));
        engineWrite(&e, "position startpos\ngo infinite\n");
        std::string burst;
        for (int i = 0; i < c.lines; i++) burst += "eval" + std::string(c.blanks, ' ') + "\n";
        engineWrite(&e, burst + "isready\n");
        ASSERT_TRUE(engineWaitFor(&e, "readyok", 30));
        engineSend(&e, "stop");
        std::string l;
        ASSERT_TRUE(engineWaitFor(&e, "bestmove", 30));
        int refused = 0, evals = 0;
        for (auto &x : e.lines) refused += x == "info string no room to keep eval until the search ends: refused";
        engineSend(&e, "isready");
        while (engineReadLine(&e, &l, 30) && l != "readyok") evals += l.compare(0, 5, "eval ") == 0;
        EXPECT_EQ(refused, c.lines - c.kept);
        EXPECT_EQ(evals, c.kept);
        engineSend(&e, "quit");
        EXPECT_EQ(engineWait(&e, 30), 0);
    }
}

// Every line that waits is read at each look at the input: a "stop" behind many lines acts
// at once, not a look per line later (6 s for these 330 lines), and nothing is lost.
TEST(HeldLines, AStopBehindManyLinesActsAtOnce) {
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    engineWrite(&e, "position startpos\ngo infinite\n");
    std::string l;
    ASSERT_TRUE(engineWaitFor(&e, "info depth ", 30));
    std::string burst;
    for (int i = 0; i < 30; i++) burst += "position startpos moves e2e4\neval\n";
    for (int i = 0; i < 300; i++) burst += "isready\n";
    const double sent = e2eNow();
    engineWrite(&e, burst + "stop\n");
    ASSERT_TRUE(engineWaitFor(&e, "bestmove", 30));
    EXPECT_LT(e2eNow() - sent, 2.0);
    int ready = 0;
    for (auto &x : e.lines) ready += x == "readyok";
    EXPECT_EQ(ready, 1 + 300);
    // The held lines come after the bestmove, in their order.
    engineSend(&e, "isready");
    std::vector<std::string> after;
    while (engineReadLine(&e, &l, 30) && l != "readyok") after.push_back(l.substr(0, 5));
    std::vector<std::string> want;
    for (int i = 0; i < 30; i++) want.insert(want.end(), {"info ", "eval "});
    EXPECT_EQ(after, want);
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

// A script piped in whole: a search reads no further than the next "go", so the lines of
// the searches after it wait in the input, however many there are, and none is refused.
TEST(HeldLines, AScriptPipedInWholeGetsEveryAnswer) {
    std::string script;
    for (int i = 0; i < 40; i++) script += "position startpos moves e2e4\ngo nodes 150000\n";
    engineRun r = runEngine(YORL64_PATH, script);
    EXPECT_EQ(r.status, 0);
    int best = 0, refused = 0;
    for (auto &l : r.lines) {
        best += isBestmove(l);
        refused += l.find("refused") != std::string::npos;
    }
    EXPECT_EQ(best, 40);
    EXPECT_EQ(refused, 0);
}

// The input ends while a search runs: the search ends as it would, then the held
// lines are handled in order before the engine exits.
TEST(HeldLines, AtTheEndOfInputHeldLinesAreStillHandled) {
    for (const char *go : {"go depth 8", "go infinite", "go ponder wtime 60000 btime 60000"}) {
        SCOPED_TRACE(go);
        const std::string next = "position startpos moves e2e4";
        engineRun r = runEngine(YORL64_PATH, std::string(go) + "\n" + next + "\ngo depth 3\n");
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> best;
        for (auto &l : r.lines)
            if (isBestmove(l)) best.push_back(l);
        ASSERT_EQ(best.size(), 2u) << r.out;
        expectLegalAnswer("position startpos", best[0]);
        expectLegalAnswer(next, best[1]);
    }
}

// Returns the moves after "pv" in an info line.
std::vector<std::string> pvOf(const std::string &info) {
    std::vector<std::string> pv;
    size_t at = info.find(" pv ");
    if (at == std::string::npos) return pv;
    std::istringstream in(info.substr(at + 4));
    for (std::string m; in >> m;) pv.push_back(m);
    return pv;
}

// The move to ponder on is the second move of the latest line that started with the
// best move; with no such line it is legal after the best move, or there is none.
void expectPonderAnswersBest(const std::string &positionCommand, const std::vector<std::string> &lines) {
    ASSERT_FALSE(lines.empty());
    const std::string &last = lines.back();
    ASSERT_TRUE(isBestmove(last)) << last;
    expectLegalAnswer(positionCommand, last);
    std::string best = wordOf(last, 1), ponder = wordOf(last, 2) == "ponder" ? wordOf(last, 3) : "";
    std::string reply;
    for (auto &l : lines) {
        std::vector<std::string> pv = pvOf(l);
        if (pv.size() >= 2 && pv[0] == best) reply = pv[1];
    }
    if (!reply.empty()) {
        EXPECT_EQ(ponder, reply) << last;
    }
}

TEST(PonderMove, AnswersTheMovePlayedAfterAFinishedSearch) {
    // The best move repeats the position: it has no line of its own after it.
    const std::string example = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 "
                                "moves e5c6 b6c8 c6e5 c8b6";
    engineRun r = runEngine(YORL64_PATH, example + "\ngo depth 9\n");
    ASSERT_EQ(r.status, 0);
    ASSERT_FALSE(r.lines.empty());
    expectPonderAnswersBest(example, r.lines);
    EXPECT_EQ(wordOf(r.lines.back(), 1), "e5c6") << r.lines.back();
    EXPECT_NE(wordOf(r.lines.back(), 3), "b4c3") << r.lines.back();
}

// Searches cut short at many moments end in iterations that had already announced
// a new best move; the move to ponder on must still answer the move played.
TEST(PonderMove, AnswersTheMovePlayedAfterASearchCutShort) {
    const char *const positions[] = {
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1",
        "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
        "position fen 2r3k1/pp2rppp/3p4/q2P4/1n6/4BP2/PP1Q2PP/R4RK1 b - - 0 1",
    };
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    int announced = 0;
    for (const char *p : positions)
        for (int ms : {20, 45, 70, 110, 160, 230}) {
            SCOPED_TRACE(std::string(p) + " movetime " + std::to_string(ms));
            size_t from = e.lines.size();
            engineSend(&e, p);
            engineSend(&e, "go movetime " + std::to_string(ms));
            ASSERT_TRUE(engineWaitFor(&e, "bestmove", 30));
            std::vector<std::string> lines(e.lines.begin() + long(from), e.lines.end());
            expectPonderAnswersBest(p, lines);
            // Two info lines of one depth: the second came from a root that found a new best move.
            for (size_t i = 1; i < lines.size(); i++)
                announced += wordOf(lines[i], 2) == wordOf(lines[i - 1], 2) && pvOf(lines[i])[0] != pvOf(lines[i - 1])[0];
        }
    EXPECT_GT(announced, 0) << "no search here changed its mind within an iteration";
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

}  // namespace
