// Several threads on one search ("Threads"): the main thread keeps the protocol, the
// helpers only search, and one thread is the engine exactly as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "testutil.h"

namespace {

const char *const MIDDLEGAME =
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1";
const char *const MATE_IN_2 =
    "position fen r1bq2r1/b4pk1/p1pp1p2/1p2pP2/1P2P1PB/3P4/1PPQ2P1/R3K2R w - - 0 1";   // d2h6

goAnswer ask(engineProc *e, const std::vector<std::string> &lines, double timeout = 60) {
    std::string all;
    for (const std::string &l : lines) all += l + "\n";
    engineWrite(e, all);   // in one write, as GUIs do
    return readGoAnswer(e, timeout);
}

// Whether best is legal in the position of the "position" line and ponder (when given) is
// legal after it.
bool legalLine(const std::string &command, const std::string &best, const std::string &ponder) {
    std::string fen = command.rfind("position fen ", 0) == 0 ? command.substr(13) : "";
    position p = fenPos(fen.c_str()), after{}, reply{};
    if (!algMake(&p, &after, best.c_str()) || fasterInCheck(&after, sideToMove(&p))) return false;
    if (ponder.empty()) return true;
    return algMake(&after, &reply, ponder.c_str()) && !fasterInCheck(&reply, sideToMove(&after));
}

// The node count of each info line.
std::vector<uint64_t> nodesOf(const std::vector<std::string> &info) {
    std::vector<uint64_t> n;
    for (const std::string &l : info) n.push_back(std::stoull(goField(l, "nodes")));
    return n;
}

// Drops the fields that depend on the clock.
std::vector<std::string> withoutTimes(const std::vector<std::string> &lines) {
    static const std::regex times(" (time|nps) [0-9]+");
    std::vector<std::string> out;
    for (const std::string &l : lines) out.push_back(std::regex_replace(l, times, ""));
    return out;
}

// CPU seconds the process has used, user and system.
double cpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string w;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> w; i++) {
        if (i == 14) utime = std::stoull(w);
        if (i == 15) stime = std::stoull(w);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

// Back at one thread after helpers have searched, a search is the one of an engine that
// never had any: the same lines and node counts.
TEST(ThreadsOption, OneThreadAgainSearchesAsAFreshEngine) {
    engineProc plain, e;
    ASSERT_TRUE(engineStart(&plain, YORL64_PATH));
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    goAnswer want = ask(&plain, {"setoption name Clear Hash", MIDDLEGAME, "go depth 9"});
    ask(&e, {"setoption name Threads value 4", "position startpos", "go depth 9"});
    goAnswer got = ask(&e, {"setoption name Threads value 1", "setoption name Clear Hash", MIDDLEGAME,
                          "go depth 9"});
    ASSERT_TRUE(want.done && got.done);
    EXPECT_EQ(withoutTimes(got.info), withoutTimes(want.info));
    EXPECT_EQ(got.bestmove, want.bestmove);
    EXPECT_EQ(got.ponder, want.ponder);
}

// A weaker player's levels are measured at one thread: with helpers at hand it still
// searches alone, node for node as at one thread.
TEST(ThreadsOption, ALimitedStrengthSearchesAlone) {
    auto lines = [](int threads) {
        engineProc e;
        if (!engineStart(&e, YORL64_PATH)) return std::vector<std::string>{};
        goAnswer a = ask(&e, {"setoption name Threads value " + std::to_string(threads),
                            "setoption name UCI_LimitStrength value true",
                            "setoption name UCI_Elo value 1800", MIDDLEGAME, "go depth 12"});
        return withoutTimes(a.info);
    };
    std::vector<std::string> one = lines(1);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(lines(4), one);
}

// The searches of several threads: every depth reported once, the nodes of all threads
// growing from line to line, a legal bestmove and a legal reply to ponder on.
TEST(ThreadsSearch, DepthSearchReportsEveryIterationAndALegalLine) {
    const char *positions[] = {
        "position startpos", MIDDLEGAME,
        "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "position fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    };
    for (int threads : {2, 4}) {
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH));
        engineSend(&e, "setoption name Threads value " + std::to_string(threads));
        for (const char *pos : positions) {
            SCOPED_TRACE(std::string(pos) + " at " + std::to_string(threads) + " threads");
            goAnswer a = ask(&e, {pos, "go depth 10"});
            ASSERT_TRUE(a.done);
            EXPECT_TRUE(legalLine(pos, a.bestmove, a.ponder)) << a.bestmove << " " << a.ponder;
            std::vector<int> depths;
            for (const std::string &l : a.info)
                if (l.find(" pv ") != std::string::npos) depths.push_back(std::stoi(goField(l, "depth")));
            ASSERT_FALSE(depths.empty());
            EXPECT_EQ(depths.back(), 10);
            for (size_t i = 1; i < depths.size(); i++) EXPECT_GE(depths[i], depths[i - 1]);
            std::vector<uint64_t> n = nodesOf(a.info);
            for (size_t i = 1; i < n.size(); i++) EXPECT_GE(n[i], n[i - 1]);
            // The last line's first move is the bestmove.
            std::string last = a.info.back();
            EXPECT_EQ(last.substr(last.find(" pv ") + 4, a.bestmove.size()), a.bestmove) << last;
        }
        engineSend(&e, "quit");
        EXPECT_EQ(engineWait(&e, 30), 0);
    }
}

// The protocol is the main thread's: "isready" and "stop" are answered at once during a
// search of four threads, "quit" ends the process at once, and lines held during the search
// are handled after it.
TEST(ThreadsSearch, StopIsReadyAndQuitActAtOnce) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    engineWrite(&e, "setoption name Threads value 4\nposition startpos\ngo infinite\n");
    std::string line;
    ASSERT_TRUE(engineWaitFor(&e, "info depth 5", 60));
    double t0 = e2eNow();
    engineWrite(&e, "isready\nsetoption name Hash value 8\n");
    // A few polling intervals, slow under sanitizers and load.
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 20));
    EXPECT_LT(e2eNow() - t0, 10.0);
    t0 = e2eNow();
    engineSend(&e, "stop");
    ASSERT_TRUE(engineWaitFor(&e, "bestmove", 20, &line));
    EXPECT_LT(e2eNow() - t0, 10.0);
    EXPECT_TRUE(legalLine("position startpos", goField(line, "bestmove"), goField(line, "ponder"))) << line;
    ASSERT_TRUE(engineWaitFor(&e, "Hash table size is now 8 meg", 20));
    // The table was remade while no helper ran: the next search goes on as usual.
    goAnswer a = ask(&e, {MIDDLEGAME, "go depth 8"});
    ASSERT_TRUE(a.done);
    EXPECT_TRUE(legalLine(MIDDLEGAME, a.bestmove, a.ponder));

    engineWrite(&e, "position startpos\ngo infinite\n");
    ASSERT_TRUE(engineWaitFor(&e, "info depth 4", 60));
    t0 = e2eNow();
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 20), 0);
    EXPECT_LT(e2eNow() - t0, 10.0);
}

// Pondering with helpers: no bestmove before "ponderhit" or "stop", and then one whose
// ponder move answers it.
TEST(ThreadsSearch, PonderingWaitsForPonderhitOrStop) {
    for (const char *end : {"ponderhit", "stop"}) {
        SCOPED_TRACE(end);
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH));
        engineWrite(&e, "setoption name Threads value 3\nposition startpos moves e2e4\n"
                        "go ponder wtime 2000 btime 2000\n");
        std::string line;
        ASSERT_TRUE(engineWaitFor(&e, "info depth 4", 30));
        // Still thinking after half a second.
        const double quiet = e2eNow() + 0.5;
        while (engineReadLine(&e, &line, quiet - e2eNow())) ASSERT_NE(line.rfind("bestmove", 0), 0u) << line;
        engineSend(&e, end);
        ASSERT_TRUE(engineWaitFor(&e, "bestmove", 20, &line));
        EXPECT_TRUE(legalLine("position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -",
                              goField(line, "bestmove"), goField(line, "ponder")))
            << line;
        EXPECT_FALSE(goField(line, "ponder").empty()) << line;
    }
}

// "go nodes" counts the nodes of every thread; "go mate", "searchmoves" and MultiPV work
// as with one thread.
TEST(ThreadsSearch, NodesMateSearchmovesAndLines) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    engineSend(&e, "setoption name Threads value 4");

    goAnswer n = ask(&e, {MIDDLEGAME, "go nodes 300000"});
    ASSERT_TRUE(n.done);
    std::string closing;
    for (const std::string &l : n.other)
        if (l.rfind("info time ", 0) == 0) closing = l;
    ASSERT_FALSE(closing.empty());
    const uint64_t searched = std::stoull(goField(closing, "nodes"));
    EXPECT_GE(searched, 300000u);
    // The threads count each other's nodes every 1024 nodes of the main thread and 256 of
    // each helper, and a helper past the limit waits for the main thread to stop.
    EXPECT_LE(searched, 300000u + 8 * 1024u);

    goAnswer m = ask(&e, {MATE_IN_2, "go mate 2"});
    ASSERT_TRUE(m.done);
    EXPECT_EQ(m.bestmove, "d2h6");
    ASSERT_FALSE(m.info.empty());
    EXPECT_NE(m.info.back().find(" score mate 2 "), std::string::npos) << m.info.back();

    goAnswer s = ask(&e, {"position startpos", "go depth 8 searchmoves a2a3 h2h4"});
    ASSERT_TRUE(s.done);
    EXPECT_TRUE(s.bestmove == "a2a3" || s.bestmove == "h2h4") << s.bestmove;

    goAnswer l = ask(&e, {"setoption name MultiPV value 3", MIDDLEGAME, "go depth 7"});
    ASSERT_TRUE(l.done);
    for (int d = 1; d <= 7; d++)
        for (int k = 1; k <= 3; k++) {
            const std::string head =
                "info depth " + std::to_string(d) + " multipv " + std::to_string(k) + " ";
            int seen = 0;
            for (const std::string &line : l.info) seen += line.rfind(head, 0) == 0;
            EXPECT_EQ(seen, 1) << head;
        }
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

// Everything that remakes or empties the tables comes between searches, while the helpers
// sleep: changing the thread count, the table size, a personality, "Clear Hash",
// "ucinewgame". Each search after it is sound.
TEST(ThreadsSearch, OptionsBetweenSearches) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    const std::vector<std::vector<std::string>> steps = {
        {"setoption name Threads value 4"},
        {"setoption name Threads value 2", "setoption name Hash value 1"},
        {"setoption name Threads value 8", "setoption name Clear Hash"},
        {"ucinewgame", "setoption name personalityFile value " SOURCE_DIR
                       "/tests/data/personality_varied.txt"},
        {"setoption name Hash value 0"},
        {"setoption name Threads value 1", "setoption name Hash value 16"},
        {"setoption name Threads value 3"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step[0]);
        std::vector<std::string> lines = step;
        lines.push_back(MIDDLEGAME);
        lines.push_back("go depth 8");
        goAnswer a = ask(&e, lines);
        ASSERT_TRUE(a.done);
        EXPECT_TRUE(legalLine(MIDDLEGAME, a.bestmove, a.ponder)) << a.bestmove << " " << a.ponder;
        ASSERT_FALSE(a.info.empty());
        EXPECT_EQ(goField(a.info.back(), "depth"), "8");
    }
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

// Between searches the helpers sleep: an idle engine with seven of them uses next to no
// processor time.
TEST(ThreadsSearch, HelpersSleepBetweenSearches) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    goAnswer a = ask(&e, {"setoption name Threads value 8", MIDDLEGAME, "go depth 9"});
    ASSERT_TRUE(a.done);
    const double before = cpuSeconds(e.pid);
    ASSERT_GE(before, 0);
    usleep(1000000);
    const double used = cpuSeconds(e.pid) - before;
    // Eight spinning threads would use eight seconds in that second.
    EXPECT_LT(used, 0.5);
}
