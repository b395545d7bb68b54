// What analysis tools and GUIs ask of the engine beyond a clock: "go nodes", "go mate",
// "go searchmoves", several lines at once ("MultiPV") and "Clear Hash".
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "e2e.h"
#include "testutil.h"

namespace {

const char *const MATE_IN_3 = "position fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1";   // f6a6
const char *const MATE_IN_2 =
    "position fen r1bq2r1/b4pk1/p1pp1p2/1p2pP2/1P2P1PB/3P4/1PPQ2P1/R3K2R w - - 0 1";   // d2h6
const char *const MATED_IN_1 = "position fen 7k/8/6KQ/8/8/8/8/8 b - - 0 1";            // h8g8 only
const char *const MIDDLEGAME =
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1";

// The moves after "pv".
std::vector<std::string> pvOf(const std::string &line) {
    std::vector<std::string> moves;
    size_t p = line.find(" pv ");
    if (p == std::string::npos) return moves;
    std::string rest = line.substr(p + 4), m;
    for (size_t i = 0; i <= rest.size(); i++) {
        if (i < rest.size() && rest[i] != ' ') {
            m += rest[i];
        } else if (!m.empty()) {
            moves.push_back(m);
            m.clear();
        }
    }
    return moves;
}

// The score of an info line: "cp 12", "mate -2".
std::string scoreOf(const std::string &line) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(" score ((cp|mate) -?[0-9]+)"))) return "";
    return m[1];
}

std::string withoutTimes(const std::string &line) {
    static const std::regex times(" (time|nps) [0-9]+");
    return std::regex_replace(line, times, "");
}

std::vector<std::string> withoutTimes(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &l : lines) out.push_back(withoutTimes(l));
    return out;
}

// Sends the lines (the last one a go) and reads the search's answer.
goAnswer ask(engineProc *e, const std::vector<std::string> &lines, double timeout = 60) {
    for (const std::string &l : lines) engineSend(e, l);
    return readGoAnswer(e, timeout);
}

// The search of one go by a fresh engine.
goAnswer fresh(const std::string &position, const std::string &go) {
    engineProc e;
    if (!engineStart(&e, YORL64_PATH)) return goAnswer{};
    return ask(&e, {position, go});
}

// The last line of a kind among the other lines, or "".
std::string lastOf(const std::vector<std::string> &lines, const std::string &prefix) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind(prefix, 0) == 0) return *it;
    return "";
}

// Whether the move text is legal in the position of a "position fen" line.
bool legalIn(const std::string &command, const std::string &m) {
    std::string fen = command.rfind("position fen ", 0) == 0 ? command.substr(13) : "";
    position p = fenPos(fen.c_str());
    position child{};
    return algMake(&p, &child, m.c_str()) && !fasterInCheck(&child, sideToMove(&p));
}

}  // namespace

// The node counter is tested at every node entered, so the search stops once it has made the
// moves of the node where it crossed the limit: a few dozen nodes past it at most.
constexpr uint64_t NODE_OVERRUN = 64;

TEST(GoNodes, StopsJustPastTheLimitAndSearchesAsWithoutIt) {
    struct {
        const char *position;
        uint64_t nodes;
    } cases[] = {
        {"position startpos", 5000},
        {MIDDLEGAME, 5000},
        {MIDDLEGAME, 23456},
        {"position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 777},
    };
    for (auto &c : cases) {
        std::string go = "go nodes " + std::to_string(c.nodes);
        SCOPED_TRACE(std::string(c.position) + " / " + go);
        goAnswer a = fresh(c.position, go);
        ASSERT_TRUE(a.done);
        EXPECT_TRUE(legalIn(c.position, a.bestmove)) << a.bestmove;
        // The closing line gives the nodes searched.
        std::string last = lastOf(a.other, "info time ");
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(std::regex_replace(last, std::regex("[0-9]+"), "N"), "info time N nodes N nps N");
        uint64_t searched = std::stoull(goField(last, "nodes"));
        EXPECT_GE(searched, c.nodes);
        EXPECT_LE(searched, c.nodes + NODE_OVERRUN);
        // Up to the stop, the search is the one a depth limit runs.
        ASSERT_FALSE(a.info.empty());
        goAnswer d = fresh(c.position, "go depth " + goField(a.info.back(), "depth"));
        std::vector<std::string> got = withoutTimes(a.info), want = withoutTimes(d.info);
        ASSERT_LE(got.size(), want.size());
        want.resize(got.size());
        EXPECT_EQ(got, want);
    }
}

TEST(GoNodes, WhicheverLimitComesFirstEndsTheSearch) {
    struct {
        const char *go;
        bool byNodes;    // the closing nodes line is printed
        int lastDepth;   // 0: any
    } cases[] = {
        {"go nodes 5000 wtime 600000 btime 600000", true, 0},   // the clock would allow 15 s
        {"go depth 30 nodes 5000", true, 0},
        {"go nodes 100000000 depth 4", false, 4},
        {"go movetime 300 nodes 100000000", false, 0},
        {"go nodes 0", false, 0},   // no limit: a bare go
        // A depth beside a clock caps the iterations of a search on the clock.
        {"go depth 30 movetime 200", false, 0},
        {"go depth 30 wtime 2000 btime 2000", false, 0},
        {"go depth 2 wtime 600000 btime 600000", false, 2},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.go);
        goAnswer a = fresh(MIDDLEGAME, c.go);
        ASSERT_TRUE(a.done);
        EXPECT_LT(a.seconds, 10);   // start-up included, on a loaded machine
        EXPECT_EQ(!lastOf(a.other, "info time ").empty(), c.byNodes);
        if (c.lastDepth) {
            EXPECT_EQ(goField(a.info.back(), "depth"), std::to_string(c.lastDepth));
        }
    }
}

TEST(GoMate, AProvenMateAnswersAtOnce) {
    struct {
        const char *position, *go, *score, *best;
        int lastDepth;   // 0: any
    } cases[] = {
        {MATE_IN_3, "go mate 3", "mate 3", "f6a6", 0},
        {MATE_IN_3, "go mate 5", "mate 3", "f6a6", 0},    // or fewer moves
        {MATE_IN_3, "go mate 2 depth 4", "mate 3", "f6a6", 4},   // a longer mate searches on
        {MATE_IN_3, "go mate 3 wtime 600000 btime 600000", "mate 3", "f6a6", 0},
        {MATE_IN_2, "go mate 2", "mate 2", "d2h6", 0},   // proved only at depth 4
        // Proved by the first move of an iteration whose other moves would take 18 times as long.
        {"position fen 8/8/8/4k3/8/8/8/3QK3 w - - 0 1", "go mate 12", "mate 11", "e1f2", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.go);
        goAnswer a = fresh(c.position, c.go);
        ASSERT_TRUE(a.done);
        EXPECT_LT(a.seconds, 10);   // the search has no clock of its own
        ASSERT_FALSE(a.info.empty());
        EXPECT_EQ(scoreOf(a.info.back()), c.score);
        EXPECT_EQ(a.bestmove, c.best);
        if (c.lastDepth) {
            EXPECT_EQ(goField(a.info.back(), "depth"), std::to_string(c.lastDepth));
        } else {
            // It answers at the depth that first proved the mate, searching no further.
            for (const std::string &l : a.info)
                if (scoreOf(l) == c.score) {
                    EXPECT_EQ(goField(l, "depth"), goField(a.info.back(), "depth")) << l;
                    EXPECT_EQ(goField(l, "nodes"), goField(a.info.back(), "nodes")) << l;
                    break;
                }
        }
    }
}

TEST(GoMate, WithoutItsMateTheSearchWaitsForStop) {
    struct {
        const char *position, *go, *best;
    } cases[] = {
        {MATE_IN_3, "go mate 2", "f6a6"},          // no mate that short
        {MATED_IN_1, "go mate 1", "h8g8"},         // the mate is the opponent's
        {MATE_IN_3, "go infinite mate 3", "f6a6"}, // infinite waits even after the proof
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.go);
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH));
        goAnswer a = ask(&e, {c.position, c.go}, 1.0);
        EXPECT_FALSE(a.done);
        engineSend(&e, "stop");
        a = readGoAnswer(&e, 30);
        ASSERT_TRUE(a.done);
        EXPECT_EQ(a.bestmove, c.best);
    }
    // With its input gone, nobody can stop it: it stops by itself and exits.
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    engineSend(&e, MATE_IN_3);
    engineSend(&e, "go mate 2");
    engineCloseInput(&e);
    EXPECT_TRUE(engineWaitFor(&e, "bestmove f6a6", 30));
    EXPECT_EQ(engineWait(&e, 30), 0);
}

TEST(GoSearchmoves, TheRootSearchesOnlyTheNamedMoves) {
    struct {
        const char *position, *go;
        std::set<std::string> allowed;          // the moves it may answer
        std::vector<std::string> refused;       // the words said to be left out
    } cases[] = {
        {"position startpos", "go searchmoves a2a3 h2h3 depth 6", {"a2a3", "h2h3"}, {}},
        {"position startpos", "go depth 4 searchmoves e2e5 xyz A2A3 a2a3", {"a2a3"},
         {"e2e5", "xyz"}},
        {"position startpos moves e2e4", "go searchmoves e2e4 e7e5 wtime 60000 btime 60000",
         {"e7e5"}, {"e2e4"}},
        // The engine never under-promotes: such a move is left out too.
        {"position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1", "go searchmoves a7a8n a1b1 depth 5", {"a1b1"},
         {"a7a8n"}},
        // A second list adds its moves to the first.
        {"position startpos", "go searchmoves a2a3 depth 5 searchmoves e2e4 zz", {"a2a3", "e2e4"},
         {"zz"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.go);
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH));
        goAnswer a = ask(&e, {c.position, c.go});
        ASSERT_TRUE(a.done);
        EXPECT_EQ(c.allowed.count(a.bestmove), 1u) << a.bestmove;
        for (const std::string &l : a.info) EXPECT_EQ(c.allowed.count(pvOf(l).at(0)), 1u) << l;
        std::vector<std::string> said;
        for (const std::string &l : a.other)
            if (l.rfind("info string searchmoves", 0) == 0) said.push_back(l);
        std::vector<std::string> want;
        for (const std::string &w : c.refused)
            want.push_back("info string searchmoves: " + w + " is not a move here, left out");
        EXPECT_EQ(said, want);
    }
}

TEST(GoSearchmoves, WithNoMoveLeftEveryMoveIsSearched) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    goAnswer a = ask(&e, {"position startpos", "go searchmoves e7e5 depth 5"});
    ASSERT_TRUE(a.done);
    EXPECT_EQ(a.other, (std::vector<std::string>{
                           "info string fen = rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -",
                           "info string searchmoves: e7e5 is not a move here, left out",
                           "info string searchmoves: no move left, all are searched"}));
    goAnswer plain = fresh("position startpos", "go depth 5");
    EXPECT_EQ(withoutTimes(a.info), withoutTimes(plain.info));
    EXPECT_EQ(a.bestmove, plain.bestmove);
    // A list holds for its own go only: the next one searches every move again.
    ask(&e, {"go searchmoves a2a3 depth 3"});
    goAnswer next = ask(&e, {"setoption name Clear Hash", "go depth 5"});
    EXPECT_EQ(withoutTimes(next.info), withoutTimes(plain.info));
}

TEST(MultiPv, PrintsTheBestLinesOfEachDepthBestFirst) {
    struct {
        const char *position;
        int lines, depth;
        int want;     // lines per depth: fewer where there are fewer legal moves
        int depths;   // depths printed: a mate ends the deepening
    } cases[] = {
        {"position startpos", 3, 6, 3, 6},
        {MIDDLEGAME, 5, 5, 5, 5},
        {MATED_IN_1, 3, 4, 1, 1},
        {"position startpos moves e2e4", 64, 3, 20, 3},
        // A mate in the first line leaves the others to deepen; with every line a mate the
        // deepening ends.
        {"position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 4, 3, 4, 3},
        {"position fen 7k/8/6K1/8/8/8/8/RR6 w - - 0 1", 2, 5, 2, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.position) + " MultiPV " + std::to_string(c.lines));
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH));
        goAnswer a = ask(&e, {"setoption name MultiPV value " + std::to_string(c.lines), c.position,
                            "go depth " + std::to_string(c.depth)});
        ASSERT_TRUE(a.done);
        EXPECT_EQ(a.other.at(0), "info string MultiPV set to " + std::to_string(c.lines));
        ASSERT_EQ(a.info.size(), size_t(c.depths * c.want));
        for (int d = 0; d < c.depths; d++) {
            std::set<std::string> firsts;
            int previous = 1 << 30;
            for (int k = 0; k < c.want; k++) {
                const std::string &l = a.info[size_t(d * c.want + k)];
                EXPECT_EQ(l.rfind("info depth " + std::to_string(d + 1) + " multipv " +
                                      std::to_string(k + 1) + " time ", 0),
                          0u)
                    << l;
                firsts.insert(pvOf(l).at(0));
                std::string cp = goField(l, "cp");
                // A line searched with a full window has its whole line; a bound from a
                // zero window would show only the refutation.
                if (!cp.empty()) {
                    EXPECT_GE(pvOf(l).size(), size_t(d + 1)) << l;
                }
                int score = !cp.empty() ? std::stoi(cp) : std::stoi(goField(l, "mate")) > 0 ? 30000 : -30000;
                EXPECT_LE(score, previous) << l;
                previous = score;
            }
            EXPECT_EQ(firsts.size(), size_t(c.want));
        }
        // The answer is the first line of the last depth, and the ponder move replies to it.
        std::vector<std::string> best = pvOf(a.info[a.info.size() - size_t(c.want)]);
        EXPECT_EQ(a.bestmove, best.at(0));
        if (best.size() > 1) {
            EXPECT_EQ(a.ponder, best[1]);
        }
    }
}

TEST(MultiPv, OneLineIsTheOrdinarySearch) {
    goAnswer plain = fresh(MIDDLEGAME, "go depth 7");
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    goAnswer a = ask(&e, {"setoption name MultiPV value 4", "setoption name MultiPV value 1",
                        MIDDLEGAME, "go depth 7"});
    EXPECT_EQ(a.other.at(1), "info string MultiPV set to 1");
    EXPECT_EQ(withoutTimes(a.info), withoutTimes(plain.info));
    EXPECT_EQ(a.bestmove + " " + a.ponder, plain.bestmove + " " + plain.ponder);
    for (const std::string &l : a.info) EXPECT_EQ(l.find("multipv"), std::string::npos) << l;
}

TEST(MultiPv, LinesCombineWithSearchmoves) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    goAnswer a = ask(&e, {"setoption name MultiPV value 3", "position startpos",
                        "go searchmoves g1f3 b1c3 depth 4"});
    ASSERT_EQ(a.info.size(), 8u);
    for (const std::string &l : a.info) {
        std::string m = pvOf(l).at(0);
        EXPECT_TRUE(m == "g1f3" || m == "b1c3") << l;
    }
    // The same list in two parts.
    goAnswer split = ask(&e, {"setoption name Clear Hash", "go searchmoves g1f3 depth 4 searchmoves b1c3"});
    EXPECT_EQ(withoutTimes(split.info), withoutTimes(a.info));
}

TEST(EngineOptions, ReplyToTheirSettings) {
    struct {
        const char *command, *reply;
    } cases[] = {
        {"setoption name MultiPV value 7", "info string MultiPV set to 7"},
        {"setoption name multipv value 0", "info string MultiPV set to 1"},
        {"setoption name MultiPV value 65", "info string MultiPV set to 64"},
        {"setoption name MultiPV value two", "info string MultiPV value \"two\" is not a number"},
        {"setoption name Threads value 4", "info string Threads set to 4"},
        {"setoption name threads value 0", "info string Threads set to 1"},
        {"setoption name Threads value 65", "info string Threads set to 64"},
        {"setoption name Threads value -3", "info string Threads set to 1"},
        {"setoption name Threads value four", "info string Threads value \"four\" is not a number"},
        {"setoption name Clear Hash", "info string hash tables and history cleared"},
        {"setoption name clear hash value now", "info string hash tables and history cleared"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.command);
        engineRun r = runEngine(YORL64_PATH, std::string(c.command) + "\nisready\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.lines, (std::vector<std::string>{c.reply, "readyok"}));
    }
}

TEST(ClearHash, TheNextSearchCountsAsInAFreshEngine) {
    goAnswer plain = fresh(MIDDLEGAME, "go depth 8");
    ASSERT_TRUE(plain.done);
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    ask(&e, {"position startpos moves d2d4 d7d5", "go depth 8"});
    goAnswer warm = ask(&e, {MIDDLEGAME, "go depth 8"});
    // What the last searches left in the tables changes the count...
    EXPECT_NE(goField(warm.info.back(), "nodes"), goField(plain.info.back(), "nodes"));
    goAnswer cleared = ask(&e, {"setoption name Clear Hash", "go depth 8"});
    // ...and after clearing it is the fresh engine's to the node.
    EXPECT_EQ(withoutTimes(cleared.info), withoutTimes(plain.info));
    EXPECT_EQ(cleared.bestmove, plain.bestmove);
}

TEST(ExtraLimits, LeaveBenchAlone) {
    std::string bench = runEngine(YORL64_PATH, "bench 4\n").lines.back();
    engineRun r = runEngine(YORL64_PATH,
                            "setoption name MultiPV value 3\nposition startpos\n"
                            "go nodes 300 mate 2 searchmoves a2a3\nbench 4\n");
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back().substr(0, r.lines.back().find(' ')), bench.substr(0, bench.find(' ')));
}

TEST(ExtraLimits, BothBuildsAnswerAlike) {
    const char *script =
        "setoption name MultiPV value 3\nposition startpos moves e2e4\ngo depth 6\n"
        "setoption name MultiPV value 1\ngo nodes 5000 searchmoves c7c5 e7e5\n";
    std::vector<std::string> first;
    for (const engineBuild &b : engineBuilds()) {
        SCOPED_TRACE(b.path);
        engineRun r = runEngine(b.path, script);
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> lines = withoutTimes(r.lines);
        if (first.empty()) first = lines;
        EXPECT_EQ(lines, first);
    }
}

TEST(GoNodes, PonderingCountsOnlyFromPonderhit) {
    for (const char *then : {"ponderhit", "stop"}) {
        SCOPED_TRACE(then);
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH));
        // Started and ready first, so that a slow start-up on a loaded machine does not
        // eat the pondering time.
        engineSend(&e, "isready");
        ASSERT_TRUE(engineWaitFor(&e, "readyok", 30));
        // Far more than 5000 nodes go by while it ponders, and no answer comes.
        goAnswer a = ask(&e, {"position startpos moves e2e4", "go ponder nodes 5000"}, 2);
        EXPECT_FALSE(a.done);
        ASSERT_FALSE(a.info.empty());
        EXPECT_GT(std::stoull(goField(a.info.back(), "nodes")), 5000u);
        // Then the limit is long past: the answer comes at once, either way.
        engineSend(&e, then);
        goAnswer b = readGoAnswer(&e, 30);
        ASSERT_TRUE(b.done);
        EXPECT_LT(b.seconds, 5);
        const char *after = "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
        EXPECT_TRUE(legalIn(after, b.bestmove)) << b.bestmove;
    }
}
