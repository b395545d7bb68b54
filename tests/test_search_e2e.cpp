// The search through the real engine: mates, info lines, stop, ponder, quit, isready,
// timed searches and the bench signature.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"
#include "wine.h"

namespace {

struct searchResult {
    std::vector<std::string> info;   // the "info depth" lines
    std::string bestmove;            // the whole "bestmove" line
    double seconds;                  // from "go" to "bestmove"
};


// Returns the score text ("mate 3", "cp 12") of an info line.
std::string scoreOf(const std::string &line) {
    size_t p = line.find(" score ");
    if (p == std::string::npos) return "";
    p += 7;
    size_t e = line.find(' ', line.find(' ', p) + 1);
    return line.substr(p, e - p);
}

bool startReady(engineProc *e) {
    if (!engineStart(e, YORL64_PATH)) return false;
    engineSend(e, "uci");
    if (!engineWaitFor(e, "uciok", 20)) return false;
    engineSend(e, "isready");
    return engineWaitFor(e, "readyok", 20);
}

// Sends position and go, collects info lines until bestmove.
searchResult search(engineProc *e, const std::string &position, const std::string &go,
                    double timeout = 60) {
    searchResult r{{}, "", 0};
    engineSend(e, position);
    double t0 = e2eNow();
    engineSend(e, go);
    std::string line;
    while (engineReadLine(e, &line, timeout - (e2eNow() - t0))) {
        if (line.compare(0, 11, "info depth ") == 0) r.info.push_back(line);
        if (line.compare(0, 9, "bestmove ") == 0) {
            r.bestmove = line;
            break;
        }
    }
    r.seconds = e2eNow() - t0;
    return r;
}

// Sends the position and a go that does not end by itself, and checks that no
// bestmove comes within quiet seconds.
void startOpenSearch(engineProc *e, const std::string &position, const std::string &go, double quiet) {
    engineSend(e, position);
    engineSend(e, go);
    EXPECT_FALSE(engineWaitFor(e, "bestmove", quiet)) << go;
}

}   // namespace

TEST(EngineSearch, FindsMatesWithTheMatingMove) {
    struct {
        const char *fen, *move, *score;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", "mate 1"},
        {"r1bq2r1/b4pk1/p1pp1p2/1p2pP2/1P2P1PB/3P4/1PPQ2P1/R3K2R w - - 0 1", "d2h6", "mate 2"},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "g2g1", "mate 2"},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "f6a6", "mate 3"},
    };
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    for (auto &c : cases) {
        searchResult r = search(&e, std::string("position fen ") + c.fen, "go depth 8");
        ASSERT_FALSE(r.info.empty()) << c.fen;
        EXPECT_EQ(scoreOf(r.info.back()), c.score) << r.info.back();
        EXPECT_EQ(goField(r.bestmove, "bestmove"), c.move) << r.bestmove;
        // A mate score ends the deepening at once.
        EXPECT_LT(std::stoi(goField(r.info.back(), "depth")), 8) << c.fen;
    }
    // Being mated, with a single legal move: the score counts the opponent's moves, negated.
    searchResult r = search(&e, "position fen 7k/8/6KQ/8/8/8/8/8 b - - 0 1", "go depth 6");
    ASSERT_FALSE(r.info.empty());
    EXPECT_EQ(scoreOf(r.info.back()), "mate -1") << r.info.back();
    EXPECT_EQ(goField(r.bestmove, "bestmove"), "h8g8");
}

TEST(EngineSearch, DepthThreePrintsExactlyThreeInfoLines) {
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    searchResult r = search(&e, "position startpos moves e2e4", "go depth 3");
    ASSERT_EQ(r.info.size(), 3u);
    for (int i = 0; i < 3; i++) {
        const std::string &l = r.info[i];
        EXPECT_EQ(goField(l, "depth"), std::to_string(i + 1)) << l;
        for (const char *w : {" time ", " nodes ", " score ", " nps ", " pv "})
            EXPECT_NE(l.find(w), std::string::npos) << l;
    }
    EXPECT_EQ(r.bestmove.compare(0, 9, "bestmove "), 0);
    // The ponder move is the second move of the last line.
    std::string pv = r.info.back().substr(r.info.back().find(" pv ") + 4);
    std::string first = pv.substr(0, pv.find(' '));
    EXPECT_EQ(goField(r.bestmove, "bestmove"), first);
    EXPECT_EQ(goField(r.bestmove, "ponder"), goField(" " + pv, first));
}

// Every info line of short searches, as they come: which depths report, in which order,
// with what score and how many nodes. In the first White saves itself by forcing a
// stalemate two plies on, scored 0 by the PV search; the zero-window search meets the
// stalemate too, off the main line, where only the node count shows it. In the second the
// lines score alike and keep the order in which they were searched.
TEST(EngineSearch, ShortSearchesPrintExactlyTheseLines) {
    const struct {
        const char *input;
        std::vector<std::string> lines;
    } cases[] = {
        {"position fen k7/p1p5/2P5/8/6q1/7p/7P/1R5K w - - 0 1\ngo depth 10\n",
         {"info depth 1 nodes 127 score cp -1031 pv b1b8 a8b8 ",
          "info depth 2 nodes 142 score cp 0 pv b1b8 a8b8 ",
          "info depth 3 nodes 157 score cp 0 pv b1b8 a8b8 ",
          "info depth 4 nodes 237 score cp 0 pv b1b8 a8b8 ",
          "info depth 5 nodes 240 score cp 0 pv b1b8 a8b8 ",   // the new best move, announced
          "info depth 5 nodes 292 score cp 0 pv b1b8 a8b8 ",
          "info depth 6 nodes 295 score cp 0 pv b1b8 a8b8 ",
          "info depth 6 nodes 379 score cp 0 pv b1b8 a8b8 ",
          "info depth 7 nodes 382 score cp 0 pv b1b8 a8b8 ",
          "info depth 7 nodes 467 score cp 0 pv b1b8 a8b8 ",
          "info depth 8 nodes 470 score cp 0 pv b1b8 a8b8 ",
          "info depth 8 nodes 661 score cp 0 pv b1b8 a8b8 ",
          "info depth 9 nodes 664 score cp 0 pv b1b8 a8b8 ",
          "info depth 9 nodes 784 score cp 0 pv b1b8 a8b8 ",
          "info depth 10 nodes 787 score cp 0 pv b1b8 a8b8 ",
          "info depth 10 nodes 1044 score cp 0 pv b1b8 a8b8 ",
          "bestmove b1b8 ponder a8b8"}},
        {"setoption name MultiPV value 4\nposition fen 8/8/8/4k3/8/8/8/4K3 w - - 0 1\ngo depth 3\n",
         {"info depth 1 multipv 1 nodes 5 score cp -6 pv e1d2 ",
          "info depth 1 multipv 2 nodes 5 score cp -6 pv e1e2 ",
          "info depth 1 multipv 3 nodes 5 score cp -6 pv e1f2 ",
          "info depth 1 multipv 4 nodes 5 score cp -9 pv e1d1 ",
          "info depth 2 multipv 1 nodes 43 score cp -2 pv e1d2 e5d4 ",
          "info depth 2 multipv 2 nodes 43 score cp -2 pv e1e2 e5d4 ",
          "info depth 2 multipv 3 nodes 43 score cp -3 pv e1f2 e5d4 ",
          "info depth 2 multipv 4 nodes 43 score cp -6 pv e1d1 e5d4 ",
          "info depth 3 multipv 1 nodes 166 score cp -6 pv e1d2 e5d4 d2e2 ",
          "info depth 3 multipv 2 nodes 166 score cp -6 pv e1e2 e5e4 e2d2 ",
          "info depth 3 multipv 3 nodes 166 score cp -6 pv e1f2 e5e4 f2e2 ",
          "info depth 3 multipv 4 nodes 166 score cp -6 pv e1d1 e5d4 d1e2 ",
          "bestmove e1d2 ponder e5d4"}},
    };
    static const std::regex times(" (time|nps) [0-9]+");
    for (auto &c : cases) {
        SCOPED_TRACE(c.input);
        engineRun r = runEngine(YORL64_PATH, c.input);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> got;
        for (const std::string &l : r.lines)
            if (l.compare(0, 11, "info depth ") == 0 || l.compare(0, 9, "bestmove ") == 0)
                got.push_back(std::regex_replace(l, times, ""));
        EXPECT_EQ(got, c.lines);
    }
}

// Mate or stalemate on the board: every iteration has nothing to search and says so;
// a mate score ends the deepening at once, a stalemate deepens to the limit.
TEST(EngineSearch, NoLegalMoveAnswersTheNullMove) {
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    const struct { const char *fen, *go, *score; size_t lines; } cases[] = {
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "go depth 4", "mate -1", 1},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 4", "cp 0", 4},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go wtime 1000 btime 1000", "cp 0", 99},
    };
    for (const auto &c : cases) {
        searchResult r = search(&e, std::string("position fen ") + c.fen, c.go);
        EXPECT_EQ(r.bestmove, "bestmove 0000") << c.fen;
        ASSERT_EQ(r.info.size(), c.lines) << c.fen << " " << c.go;
        for (size_t i = 0; i < r.info.size(); i++) {
            const std::string &l = r.info[i];
            // The time may read a millisecond on a busy machine; the rest is fixed.
            EXPECT_EQ(l.substr(0, l.find(" time ")), "info depth " + std::to_string(i + 1));
            EXPECT_EQ(l.substr(l.find(" nodes ")),
                      std::string(" nodes 0 score ") + c.score + " nps 0 pv ") << l;
        }
    }
}

// Searches that wait for a command: nothing ends them by themselves, the command
// ends them, and a mate found meanwhile still waits for it.
TEST(EngineSearch, OpenSearchesEndOnTheirCommand) {
    const char *mate = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
    struct {
        const char *position, *go, *command;
        const char *best;   // the mating move; null: any move, and at once
    } cases[] = {
        {"position startpos", "go infinite", "stop", nullptr},
        {mate, "go infinite", "stop", "d1d8"},
        // Pondering goes on past the budget (0.05 s, hard limit 0.2 s) until the opponent moves.
        {"position startpos moves e2e4 e7e5", "go ponder wtime 2000 btime 2000", "ponderhit", nullptr},
        {mate, "go ponder wtime 60000 btime 60000", "ponderhit", "d1d8"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.go) + " / " + c.command);
        engineProc e;
        ASSERT_TRUE(startReady(&e));
        startOpenSearch(&e, c.position, c.go, 1.0);
        double t0 = e2eNow();
        engineSend(&e, c.command);
        std::string line;
        ASSERT_TRUE(engineWaitFor(&e, "bestmove", 20, &line));
        if (c.best) {
            EXPECT_EQ(goField(line, "bestmove"), c.best) << line;
        } else {
            EXPECT_LT(e2eNow() - t0, 10.0);   // a few polling intervals, slow under sanitizers and load
            EXPECT_EQ(goField(line, "bestmove").size(), 4u) << line;
        }
    }
}

TEST(EngineSearch, QuitDuringASearchExitsAtOnce) {
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    startOpenSearch(&e, "position startpos", "go infinite", 0.5);
    double t0 = e2eNow();
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 20), 0);
    EXPECT_LT(e2eNow() - t0, 10.0);   // a few polling intervals, slow under sanitizers and load
}

TEST(EngineSearch, IsReadyDuringASearchIsAnsweredAtOnce) {
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    startOpenSearch(&e, "position startpos", "go infinite", 0.5);
    double t0 = e2eNow();
    engineSend(&e, "isready");
    std::string line;
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 20, &line));
    EXPECT_LT(e2eNow() - t0, 10.0);   // a few polling intervals, slow under sanitizers and load
    // The search goes on undisturbed by commands that arrive meanwhile.
    engineSend(&e, "position fen 8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_FALSE(engineWaitFor(&e, "bestmove", 0.3));
    engineSend(&e, "stop");
    ASSERT_TRUE(engineWaitFor(&e, "bestmove", 20, &line));
    std::string m = goField(line, "bestmove");
    EXPECT_TRUE(m == "e2e4" || m == "d2d4" || m[1] == '1' || m[1] == '2') << line;
    EXPECT_NE(m.substr(0, 2), "a1") << line;
}

TEST(EngineSearch, TimedSearchesKeepToTheirLimits) {
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    const std::string pos = "position startpos moves d2d4 g8f6 c2c4";
    // movetime: never past the given time (not four times it), apart from polling.
    searchResult r = search(&e, pos, "go movetime 1000");
    ASSERT_FALSE(r.bestmove.empty());
    EXPECT_LT(r.seconds, 3.9);
    EXPECT_GT(r.seconds, 0.3);   // nothing ends it before the first soft limit of 0.65 s
    // Sudden death 2 s: budget 0.05 s, hard limit 0.2 s.
    r = search(&e, pos, "go wtime 2000 btime 2000");
    ASSERT_FALSE(r.bestmove.empty());
    EXPECT_LT(r.seconds, 2.5);
    // Moves to go: 3 s / 25 = 0.12 s budget, hard limit 0.48 s.
    r = search(&e, pos, "go movestogo 20 wtime 3000 btime 3000");
    ASSERT_FALSE(r.bestmove.empty());
    EXPECT_LT(r.seconds, 2.5);
    // A mate found ends a long budget at once.
    r = search(&e, "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go movetime 20000");
    EXPECT_EQ(r.bestmove.substr(0, 13), "bestmove d1d8");
    EXPECT_LT(r.seconds, 5.0);
}

TEST(EngineSearch, RepetitionScoresZero) {
    engineProc e;
    ASSERT_TRUE(startReady(&e));
    // Black is a queen down; its only hope is to repeat the position with the knight.
    const std::string pos =
        "position fen 6k1/5ppp/8/8/8/8/1Q3PPP/n5K1 b - - 0 1 moves a1c2 g1f1 c2a1 f1g1";
    // The knight's return repeats the position four plies back: it scores exactly 0.
    engineSend(&e, pos + " a1c2 g1f1");
    engineSend(&e, "go depth 4");
    std::string line;
    ASSERT_TRUE(engineWaitFor(&e, "bestmove", 30, &line));
    EXPECT_EQ(goField(line, "bestmove"), "c2a1");
    EXPECT_EQ(scoreOf(e.lines[e.lines.size() - 2]), "cp 0") << e.lines[e.lines.size() - 2];
}

// The search's signature: the node counts of fixed runs, the same on both builds. Any
// change to the search, the evaluation or the move generation that moves one of them
// changes the engine's play, and its commit says so with the new numbers.
namespace {

const struct {
    std::vector<std::string> args;
    const char *input;   // "bench" as a command, for runs with settings on the command line
    const char *nodes;
} benchRuns[] = {
    {{"bench"}, "", "8421706"},
    {{"bench", "4"}, "", "103639"},
    {{"bench", "6"}, "", "523531"},
    {{"-razor", "8"}, "bench 8\n", "2062198"},
    {{"-hd1", "6", "-hd2", "20"}, "bench 8\n", "2138777"},
};

// command: the program's path, then any arguments that come before the run's own.
void expectBenchSignatures(const std::vector<std::string> &command) {
    for (const auto &b : benchRuns) {
        std::string what;
        for (const std::string &a : b.args) what += a + " ";
        SCOPED_TRACE(what + b.input);
        std::vector<std::string> args(command.begin() + 1, command.end());
        args.insert(args.end(), b.args.begin(), b.args.end());
        engineRun r = runEngine(command[0], b.input, args, nullptr, 300);
        EXPECT_EQ(r.status, 0);
        ASSERT_FALSE(r.lines.empty());
        std::string last = r.lines.back();
        if (!last.empty() && last.back() == '\r') last.pop_back();   // a Windows program's CR LF
        const std::string head = std::string(b.nodes) + " nodes ";
        EXPECT_EQ(last.substr(0, head.size()), head) << last;
        EXPECT_EQ(last.substr(last.size() - 4), " nps") << last;
    }
}

}  // namespace

TEST(BenchSignature, Yorl64) { expectBenchSignatures({YORL64_PATH}); }

TEST(BenchSignature, Yorl32) {
    if (!YORL32_PATH[0] || access(YORL32_PATH, X_OK) != 0)
        GTEST_SKIP() << "yorl32 not built (apt-get install g++-multilib): its signature is not checked";
    expectBenchSignatures({YORL32_PATH});
}

TEST(BenchSignature, WindowsEngines) {
    SKIP_WITHOUT_WINE();
    for (const winEngine &w : winEngines()) {
        SCOPED_TRACE(w.exe);
        expectBenchSignatures({wine(), w.exe});
    }
}

// The plain code, which runs on any x86, searches the same nodes as the copies built for
// processors that count bits in one instruction.
TEST(BenchSignature, Yorl64PlainCode) {
    setenv("YORL_CPU", "plain", 1);
    expectBenchSignatures({YORL64_PATH});
    unsetenv("YORL_CPU");
}

TEST(BenchSignature, Yorl32PlainCode) {
    if (!YORL32_PATH[0] || access(YORL32_PATH, X_OK) != 0)
        GTEST_SKIP() << "yorl32 not built (apt-get install g++-multilib): its signature is not checked";
    setenv("YORL_CPU", "plain", 1);
    expectBenchSignatures({YORL32_PATH});
    unsetenv("YORL_CPU");
}
